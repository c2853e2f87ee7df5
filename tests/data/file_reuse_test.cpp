// Lookups keep the files they read, but every lookup that reads a prefecture file still opens
// it and must see whatever the disk holds then: a changed, removed, replaced or locked file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data/office/SearchProgram.h"
#include "platform/Exceptions.h"
#include "test_support.h"

using testing_support::kDialogTail;
using testing_support::ProgramFolder;
using testing_support::ReadFile;
using testing_support::Record;
using testing_support::Sjis;
using testing_support::Utf8;
using testing_support::WriteFile;

namespace {

class FileReuseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.WriteSourceRecords({
            Record("一", "東京都", "千代田区", "丸の内", "１", "1000005"),
            Record("二", "東京都", "港区", "芝", "", "1050001"),
            Record("三", "神奈川県", "横浜市", "本町", "", "1000005"),
        });
        program.emplace(folder.reporter(), nullptr);
        program->BuildPrefectureFiles();
        tokyo = folder.PrefectureFile("東京都");
    }

    // Sets the modification time of a file to a fixed second, far from now.
    static void SetModified(const std::string& path, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    std::string OpenErrorText(const std::string& path, const std::string& reason) const {
        return "ファイル " + path + " は開けません。 " + reason + " \n\n例外（EFOpenError" +
               kDialogTail;
    }

    ProgramFolder folder;
    std::optional<SearchProgram> program;
    std::string tokyo;
};

TEST_F(FileReuseTest, AFileChangedBetweenTwoLookupsIsReadAgain) {
    const struct {
        const char* name;
        std::string content;  // the new file, UTF-8
        bool sameSize;        // then only the modification time tells the change
        const char* cities;
        const char* entries;  // of 千代田区
        const char* code;     // of 1000005
    } cases[] = {
        {"same size", "1000005,千代田区,丸の内２　一\r\n1050001,港区,芝　二\r\n", true,
         "千代田区\n港区\n", "丸の内２　一\n",
         "東京都千代田区丸の内２　一\r\n神奈川県横浜市本町　三"},
        {"longer", "1000005,千代田区,丸の内１　一\r\n1000009,新宿区,西新宿　四\r\n", false,
         "千代田区\n新宿区\n", "丸の内１　一\n",
         "東京都千代田区丸の内１　一\r\n神奈川県横浜市本町　三"},
        {"emptied", "", false, "", "", "神奈川県横浜市本町　三"},
    };
    time_t second = 1000000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(program->ListCities(Sjis("東京都")), program->ListCities(Sjis("東京都")));
        const std::string before = ReadFile(tokyo);
        WriteFile(tokyo, Sjis(c.content));
        if (c.sameSize) {
            ASSERT_EQ(ReadFile(tokyo).size(), before.size());
        }
        SetModified(tokyo, second += 10);
        EXPECT_EQ(Utf8(program->ListCities(Sjis("東京都"))), c.cities);
        EXPECT_EQ(Utf8(program->ListEntries(Sjis("千代田区"))), c.entries);
        EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")), c.code);
        // The code search read Tokyo's file again on the way: unchanged, it gives the same.
        program->ListCities(Sjis("東京都"));
        EXPECT_EQ(Utf8(program->ListEntries(Sjis("千代田区"))), c.entries);
    }
    EXPECT_TRUE(folder.boxes().empty());
}

// The program's own files are read without noting when: a lookup after each change would
// otherwise write the file's inode as well.
TEST_F(FileReuseTest, AReadLeavesTheFilesAccessTime) {
    SetModified(tokyo, 1000000000);  // read before its change: the time would be noted
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    struct stat st {};
    ASSERT_EQ(::stat(tokyo.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_TRUE(folder.boxes().empty());
}

TEST_F(FileReuseTest, ARemovedFileFailsAsAtFirstWithTheFileHeldBefore) {
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    ASSERT_EQ(std::remove(tokyo.c_str()), 0);

    // The cities of the file held before the call, which is the very file removed.
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(folder.boxes()[0].text, OpenErrorText(tokyo, "指定されたファイルが見つかりません。"));
    EXPECT_EQ(folder.boxes()[0].caption, "例外 - Sorvinda");
    EXPECT_TRUE(folder.app().Terminated());
    EXPECT_EQ(program->FindPostalCode(Sjis("港区"), Sjis("芝　二")), "1050001");

    // The code search stops at the missing file, keeping the hits before it.
    EXPECT_EQ(program->FindByPostalCode("1000005"), SearchProgram::NoMatch());
    ASSERT_EQ(folder.boxes().size(), 2u);
    EXPECT_EQ(folder.boxes()[1].text, OpenErrorText(tokyo, "指定されたファイルが見つかりません。"));

    // Put back, it is read again even though an earlier read of it is still held.
    WriteFile(tokyo, Sjis("1000005,中央区,銀座　五\r\n"));
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("中央区\n"));
    EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")),
              "東京都中央区銀座　五\r\n神奈川県横浜市本町　三");
    EXPECT_EQ(folder.boxes().size(), 2u);
}

TEST_F(FileReuseTest, AFileReplacedByAnotherOfTheSameSizeAndTimeIsReadAgain) {
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    const std::string before = ReadFile(tokyo);
    struct stat old {};
    ASSERT_EQ(::stat(tokyo.c_str(), &old), 0);
    // Written beside it and renamed over it: another inode, same size, same time.
    const std::string fresh = folder.DataPath("prefectures/fresh.tmp");
    WriteFile(fresh, Sjis("1000005,千代田区,丸の内１　一\r\n1050001,北区,芝　二\r\n"));
    ASSERT_EQ(ReadFile(fresh).size(), before.size());
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, fresh.c_str(), times, 0), 0);
    ASSERT_EQ(std::rename(fresh.c_str(), tokyo.c_str()), 0);

    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n北区\n"));
    EXPECT_EQ(program->FindPostalCode(Sjis("北区"), Sjis("芝　二")), "1050001");
    EXPECT_EQ(Utf8(program->FindByPostalCode("1050001")), "東京都北区芝　二");
    EXPECT_TRUE(folder.boxes().empty());
}

TEST_F(FileReuseTest, AFileLockedByAWriterFailsEvenWhenUnchanged) {
    EXPECT_EQ(program->ListCities(Sjis("神奈川県")), Sjis("横浜市\n"));
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    const int writer = ::open(tokyo.c_str(), O_RDWR);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    program->ListCities(Sjis("神奈川県"));
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("横浜市\n"));  // the file held before
    EXPECT_EQ(program->FindByPostalCode("1000005"), SearchProgram::NoMatch());
    ::close(writer);
    ASSERT_EQ(folder.boxes().size(), 2u);
    const std::string locked = "プロセスはファイルにアクセスできません。別のプロセスが使用中です。";
    EXPECT_EQ(folder.boxes()[0].text, OpenErrorText(tokyo, locked));
    EXPECT_EQ(folder.boxes()[1].text, OpenErrorText(tokyo, locked));
}

// Queries that all wait together are answered as of one moment: one check of each file serves
// them, and what changes meanwhile is seen by the next snapshot or by lookups outside one.
TEST_F(FileReuseTest, ASnapshotChecksEachFileOnceAndTheNextSnapshotSeesChanges) {
    const std::string kanagawa = folder.PrefectureFile("神奈川県");
    {
        SearchProgram::Snapshot snapshot(*program);
        {
            SearchProgram::Snapshot inner(*program);  // part of the snapshot around it
            EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
        }
        EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")),
                  "東京都千代田区丸の内１　一\r\n神奈川県横浜市本町　三");
        WriteFile(tokyo, Sjis("1000005,中央区,銀座　五\r\n"));
        SetModified(tokyo, 1000000000);
        ASSERT_EQ(std::remove(kanagawa.c_str()), 0);
        EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
        EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")),
                  "東京都千代田区丸の内１　一\r\n神奈川県横浜市本町　三");
    }
    EXPECT_TRUE(folder.boxes().empty());
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("中央区\n"));
    // The hits before the missing file stay.
    EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")), "東京都中央区銀座　五");
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(folder.boxes()[0].text,
              OpenErrorText(kanagawa, "指定されたファイルが見つかりません。"));

    // A file that failed its check in a snapshot is checked again at its next use.
    SearchProgram::Snapshot snapshot(*program);
    const int writer = ::open(tokyo.c_str(), O_RDWR);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    program->ListCities(Sjis("東京都"));
    ASSERT_EQ(folder.boxes().size(), 2u);
    ::close(writer);
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("中央区\n"));
    WriteFile(kanagawa, Sjis("1000005,川崎市,砂子　六\r\n"));
    EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")),
              "東京都中央区銀座　五\r\n神奈川県川崎市砂子　六");
    EXPECT_EQ(folder.boxes().size(), 2u);
}

// Asked often enough, a file's lookups go through an index; the answers stay those of a walk.
TEST_F(FileReuseTest, RepeatedLookupsKeepGivingTheAnswersOfAWalk) {
    WriteFile(tokyo, Sjis("1000005,千代田区,丸の内　一\r\n"
                          "1000007,港区,丸の内　一\r\n"
                          "1000005,千代田区,丸の内　二\r\n"
                          "1000007,千代田区,丸の内　一\r\n"
                          "1000006,港区,芝　三\r\n"));
    const struct {
        const char* city;
        const char* entry;
        const char* code;
    } finds[] = {
        {"千代田区", "丸の内　一", "1000005"}, {"港区", "丸の内　一", "1000007"},
        {"千代田区", "丸の内　二", "1000005"}, {"港区", "芝　三", "1000006"},
        {"港区", "丸の内　二", "該当なし！"},  {"新宿区", "丸の内　一", "該当なし！"},
    };
    const struct {
        const char* code;
        const char* hits;
    } codes[] = {
        {"1000005",
         "東京都千代田区丸の内　一\r\n東京都千代田区丸の内　二\r\n神奈川県横浜市本町　三"},
        {"1000007", "東京都港区丸の内　一\r\n東京都千代田区丸の内　一"},
        {"1000006", "東京都港区芝　三"},
        {"1000008", "該当なし！"},
        {"1000001", "該当なし！"},
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Utf8(program->ListCities(Sjis("東京都"))), "千代田区\n港区\n");
        ASSERT_EQ(Utf8(program->ListEntries(Sjis("千代田区"))),
                  "丸の内　一\n丸の内　二\n丸の内　一\n");
        for (const auto& f : finds) {
            ASSERT_EQ(Utf8(program->FindPostalCode(Sjis(f.city), Sjis(f.entry))), f.code)
                << f.entry;
        }
        program->ListCities(Sjis("東京都"));
        for (const auto& c : codes) ASSERT_EQ(Utf8(program->FindByPostalCode(c.code)), c.hits);
    }
}

// A line with too few fields fails where a walk of the file reaches it, however often the file
// was asked before.
TEST_F(FileReuseTest, AShortLineFailsWhereTheWalkReachesIt) {
    WriteFile(tokyo,
              Sjis("1000005,千代田区,丸の内　一\r\n1000006,港区\r\n1000005,港区,芝　二\r\n"));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Utf8(program->ListCities(Sjis("東京都"))), "千代田区\n港区\n");
        EXPECT_EQ(Utf8(program->ListEntries(Sjis("千代田区"))), "丸の内　一\n");
        EXPECT_EQ(program->FindPostalCode(Sjis("千代田区"), Sjis("丸の内　一")), "1000005");
        EXPECT_THROW(program->ListEntries(Sjis("港区")), platform::EStringListError);
        EXPECT_THROW(program->FindPostalCode(Sjis("港区"), Sjis("芝　二")),
                     platform::EStringListError);
        // The code search shows the failure in its dialog and keeps what it gathered, up to
        // the prefecture and city of the hit begun on the short line.
        program->ListCities(Sjis("東京都"));
        EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")),
                  "東京都千代田区丸の内　一\r\n東京都港区芝　二\r\n神奈川県横浜市本町　三");
        EXPECT_EQ(Utf8(program->FindByPostalCode("1000006")), "東京都港区");
    }
    ASSERT_EQ(folder.boxes().size(), 12u);
    EXPECT_EQ(folder.boxes()[0].text,
              "リスト インデックスが範囲外です(2)。TStringList オブジェクトの範囲は 0..1 "
              "です。\n\n例外（EStringListError" +
                  kDialogTail);
}

}  // namespace

namespace {

// A reader over the built files answers as the builder does, keeps its own copies, sees a
// file changed or removed since, and leaves the files to the builder.
TEST_F(FileReuseTest, AReaderAnswersFromTheBuiltFilesAndLeavesThemToTheBuilder) {
    {
        const std::unique_ptr<SearchProgram> reader = SearchProgram::ReaderOf(*program);
        EXPECT_EQ(reader->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
        EXPECT_EQ(reader->FindPostalCode(Sjis("港区"), Sjis("芝　二")), "1050001");
        EXPECT_EQ(Utf8(reader->FindByPostalCode("1000005")),
                  "東京都千代田区丸の内１　一\r\n神奈川県横浜市本町　三");
        WriteFile(tokyo, Sjis("1000005,千代田区,丸の内２　一\r\n"));
        SetModified(tokyo, 1000000000);
        EXPECT_EQ(reader->ListCities(Sjis("東京都")), Sjis("千代田区\n"));
        EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n"));
        ASSERT_EQ(std::remove(folder.PrefectureFile("神奈川県").c_str()), 0);
        // The hits found before the missing file, as the builder gives them.
        EXPECT_EQ(Utf8(reader->FindByPostalCode("1000005")), "東京都千代田区丸の内２　一");
        ASSERT_EQ(folder.boxes().size(), 1u);
        EXPECT_NE(folder.boxes()[0].text.find("EFOpenError"), std::string::npos);
    }
    // The reader is gone; what the builder wrote is still there for it.
    EXPECT_TRUE(testing_support::Exists(tokyo));
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n"));
}

}  // namespace
