/*
 * Drives SearchProgram against a ProgramFolder: a test writes the source list, constructs the
 * program, which opens that list, and calls BuildPrefectureFiles to split it into one file per
 * prefecture and a range index. The lookups that follow share state: ListCities loads the file of
 * a prefecture, ListEntries and FindPostalCode read whatever is loaded, and FindByPostalCode goes
 * through the files whose range holds the code. Expected failures show up as message boxes
 * recorded by the folder, often with the application marked as terminated. Destroying the program
 * removes the files it wrote, so tests about what stays behind end its life in an inner scope
 * first.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/office/SearchProgram.h"
#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::kDialogTail;
using testing_support::Lines;
using testing_support::ListDir;
using testing_support::ProgramFolder;
using testing_support::ReadFile;
using testing_support::Record;
using testing_support::Sjis;
using testing_support::Utf8;
using testing_support::WriteFile;

namespace {

// Gives a test its own folder. As a member of the fixture it outlives a SearchProgram declared in
// the test body, whose destructor still has files to remove there.
class SearchProgramTest : public ::testing::Test {
  protected:
    ProgramFolder folder;
};

// Two prefectures in one run each; 北海道 holds the code 0600002 twice.
std::vector<std::string> SmallList() {
    // The order matters: four records of 北海道, then one of 青森県. The first save therefore falls on
    // the fifth record, and after a full build the single line of 青森県 is what stays loaded.
    return {
        Record("株式会社　甲", "北海道", "札幌市中央区", "北一条西", "１丁目", "0600005"),
        Record("乙商事", "北海道", "札幌市中央区", "大通西", "２丁目", "0600002"),
        Record("丙銀行", "北海道", "函館市", "若松町", "", "0400001"),
        Record("丁組合", "北海道", "函館市", "若松町", "", "0600002"),
        Record("戊社", "青森県", "青森市", "新町", "１－１", "0300001"),
    };
}

TEST_F(SearchProgramTest, BuildWritesOneFilePerPrefectureAndTheRangeIndex) {
    folder.WriteSourceRecords(SmallList());
    SearchProgram program(folder.reporter(), nullptr);
    // Names come back in order of first appearance, a line feed after each. Results and file
    // contents are Shift_JIS, while dialog texts and file names are compared as UTF-8.
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    EXPECT_TRUE(folder.boxes().empty());
    EXPECT_FALSE(folder.app().Terminated());

    // A line holds code, city and entry. The entry joins town and block without a gap, then a
    // full-width blank and the business: 大通西 + ２丁目 + blank + 乙商事. An empty block adds nothing, as
    // with 若松町.
    EXPECT_EQ(ReadFile(folder.PrefectureFile("北海道")),
              Sjis("0600005,札幌市中央区,北一条西１丁目　株式会社　甲\r\n"
                   "0600002,札幌市中央区,大通西２丁目　乙商事\r\n"
                   "0400001,函館市,若松町　丙銀行\r\n"
                   "0600002,函館市,若松町　丁組合\r\n"));
    EXPECT_EQ(ReadFile(folder.PrefectureFile("青森県")),
              Sjis("0300001,青森市,新町１－１　戊社\r\n"));
    // The first record of a prefecture counts for its own range only; one record: min == max.
    EXPECT_EQ(
        Lines(program.RangeIndex()),
        (std::vector<std::string>{Sjis("0400001,0600005,北海道"), Sjis("0300001,0300001,青森県")}));
    EXPECT_EQ(program.PrefectureLines().Count(), 1);  // the last prefecture stays loaded
}

TEST(SearchProgram, DestructionRemovesOnlyWhatTheRunWrote) {
    // A leftover of a killed run is rewritten and removed; anything else stays as it was.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before;  // files in the folder
        std::vector<std::string> after;                           // nullopt: folder gone
        bool folderStays;
    } cases[] = {
        {"no folder", {}, {}, false},
        {"leftovers only", {{"青森県.dat", "stale"}, {"北海道.dat", "stale"}}, {}, false},
        {"leftover and a foreign file",
         {{"青森県.dat", "stale"}, {"other.txt", "left over"}},
         {"other.txt"},
         true},
        {"a leftover this list does not rewrite",
         {{"青森県.dat", "stale"}, {"沖縄県.dat", "old"}},
         {"沖縄県.dat"},
         true},
        {"an empty folder", {{}}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder crafted;
        // An empty `before` means no folder at all. The last case holds one pair of empty strings
        // instead, so the folder is made here and the loop below puts no file in it.
        if (!c.before.empty()) ::mkdir(crafted.DataPath("prefectures").c_str(), 0755);
        for (const auto& [name, bytes] : c.before) {
            if (!name.empty()) WriteFile(crafted.DataPath("prefectures/" + name), bytes);
        }
        crafted.WriteSourceRecords(SmallList());
        {
            // The inner scope ends the program's life before the checks on what is left; the
            // rewritten file can only be read inside it.
            SearchProgram program(crafted.reporter(), nullptr);
            program.BuildPrefectureFiles();
            EXPECT_EQ(ReadFile(crafted.PrefectureFile("青森県")),
                      Sjis("0300001,青森市,新町１－１　戊社\r\n"));
        }
        EXPECT_TRUE(crafted.boxes().empty());
        // The folder goes along with its last file, even when it was there before the run with
        // nothing but rewritten leftovers. One that existed empty stays, and so does one still
        // holding a file the run did not write.
        EXPECT_EQ(Exists(crafted.DataPath("prefectures")), c.folderStays);
        EXPECT_EQ(ListDir(crafted.DataPath("prefectures")), c.after);
        for (const auto& [name, bytes] : c.before) {
            if (std::count(c.after.begin(), c.after.end(), name) != 0) {
                // Surviving files must keep their bytes too, not just their names.
                EXPECT_EQ(ReadFile(crafted.DataPath("prefectures/" + name)), bytes) << name;
            }
        }
        EXPECT_TRUE(Exists(crafted.DataPath("JIGYOSYO.CSV")));
    }
}

TEST_F(SearchProgramTest, MissingSourceShowsDialogAndBuildsFromNothing) {
    SearchProgram program(folder.reporter(), nullptr);
    // The box is there before any build, because the constructor is what opens the source.
    ASSERT_EQ(folder.boxes().size(), 1u);
    const auto& box = folder.boxes()[0];
    EXPECT_EQ(box.caption, "例外 - Sorvinda");
    EXPECT_EQ(box.text,
              "ファイル " + folder.DataPath("JIGYOSYO.CSV") +
                  " は開けません。 指定されたファイルが見つかりません。 \n\n例外（EFOpenError" +
                  kDialogTail);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.flags, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_TRUE(folder.app().Terminated());

    // With no records the build still saves once, under the empty prefecture name. That gives an
    // empty file called .dat and one index line whose minimum, maximum and name are all empty.
    EXPECT_EQ(program.BuildPrefectureFiles(), "");
    EXPECT_EQ(ReadFile(folder.DataPath("prefectures/.dat")), "");
    EXPECT_EQ(Lines(program.RangeIndex()), std::vector<std::string>{",,"});
}

TEST_F(SearchProgramTest, EmptySourceBuildsNothing) {
    folder.WriteSource("");
    SearchProgram program(folder.reporter(), nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), "");
    // An empty source that exists is no error: the index is the same as for a missing one, but no
    // dialog appears.
    EXPECT_TRUE(folder.boxes().empty());
    EXPECT_EQ(Lines(program.RangeIndex()), std::vector<std::string>{",,"});
    // The lone index entry with empty bounds must not turn into a hit for an ordinary code.
    EXPECT_EQ(program.FindByPostalCode("1000001"), SearchProgram::NoMatch());
}

TEST_F(SearchProgramTest, SourceLockedByAWriterCannotBeOpened) {
    folder.WriteSourceRecords(SmallList());
    // The lock belongs to this open file and goes when it is closed. It has to last only through
    // the constructor, which makes the one attempt to open the source.
    const int writer = ::open(folder.DataPath("JIGYOSYO.CSV").c_str(), O_RDWR);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    SearchProgram program(folder.reporter(), nullptr);
    ::close(writer);
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(
        folder.boxes()[0].text,
        "ファイル " + folder.DataPath("JIGYOSYO.CSV") +
            " は開けません。 プロセスはファイルにアクセスできません。別のプロセスが使用中です。 "
            "\n\n例外（EFOpenError" +
            kDialogTail);
    // The lock is gone by now, yet the build finds nothing: the source is not opened a second
    // time.
    EXPECT_EQ(program.BuildPrefectureFiles(), "");
}

TEST_F(SearchProgramTest, ShortRecordStopsTheBuildKeepingWhatWasGathered) {
    auto records = SmallList();
    // Goes in before the only 青森県 record and has five fields, 0 to 4. The prefecture in field 3
    // can be read, the code in field 7 cannot, hence the index 7 and the range 0..4 in the
    // message.
    records.insert(records.begin() + 4, Sjis("01101,\"カナ\",\"己\",\"青森県\",\"青森市\""));
    folder.WriteSourceRecords(records);
    SearchProgram program(folder.reporter(), nullptr);
    // 青森県 is listed although its record failed: the name is noted before the code is read.
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(
        folder.boxes()[0].text,
        "リスト インデックスが範囲外です(7)。TStringList オブジェクトの範囲は 0..4 です。\n\n例外（"
        "EStringListError" +
            kDialogTail);
    EXPECT_TRUE(folder.app().Terminated());
    // The file of 北海道 was saved when the prefecture changed, before the bad field was reached, so
    // it survives the stop.
    EXPECT_TRUE(Exists(folder.PrefectureFile("北海道")));
    EXPECT_FALSE(Exists(folder.PrefectureFile("青森県")));  // in progress: not written
    // 青森県 has its index line but no code was ever taken in, so both bounds are empty.
    EXPECT_EQ(Lines(program.RangeIndex()),
              (std::vector<std::string>{Sjis("0400001,0600005,北海道"), Sjis(",,青森県")}));
}

TEST_F(SearchProgramTest, EmptyLineInTheSourceIsAnIndexError) {
    // The blank line sits between two good records and parses to a list of no fields. The
    // prefecture, field 3, is the first one asked for, so the index in the message is 3 and not 7
    // as for a short record.
    folder.WriteSource(SmallList()[0] + "\r\n\r\n" + SmallList()[4] + "\r\n");
    SearchProgram program(folder.reporter(), nullptr);
    program.BuildPrefectureFiles();
    ASSERT_EQ(folder.boxes().size(), 1u);
    // Sixty bytes of UTF-8 reach as far as "TStringL": 46 for the opening words, 3 for "(3)", 3
    // for the full stop and 8 more. The comparison covers the index but not the range after it.
    EXPECT_EQ(
        folder.boxes()[0].text.substr(0, 60),
        std::string(
            "リスト インデックスが範囲外です(3)。TStringList オブジェクトの範囲は 0..-1 です。")
            .substr(0, 60));
}

TEST_F(SearchProgramTest, ReadOnlyDataFolderGivesCreateError) {
    // Without this the build would succeed for root and the expected box would never come.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    folder.WriteSourceRecords(SmallList());
    ::chmod(folder.DataPath("").c_str(), 0555);
    // Mode 0555 leaves the source readable but lets nothing new be created beside it, so the
    // working folder cannot be made. The mode is put back before the first ASSERT, which may leave
    // the test early.
    SearchProgram program(folder.reporter(), nullptr);
    program.BuildPrefectureFiles();
    ::chmod(folder.DataPath("").c_str(), 0755);
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_NE(folder.boxes()[0].text.find("EFCreateError"), std::string::npos);
}

TEST_F(SearchProgramTest, MissingPrefectureFolderGivesCreateError) {
    // A plain file where the folder should be: creation fails, the first save reports it.
    folder.WriteSourceRecords(SmallList());
    // Takes the name the program needs for its folder, so no prefecture file can be created below
    // it.
    WriteFile(folder.DataPath("prefectures"), "not a folder");
    SearchProgram program(folder.reporter(), nullptr);
    // The save of 北海道 runs when 青森県 turns up and fails before the new name is noted, which is why
    // only one name is returned.
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n"));  // stopped at the first save
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(folder.boxes()[0].text.find("ファイル \"" + folder.PrefectureFile("北海道") +
                                          "\" を作成できません。"),
              0u);
    EXPECT_NE(folder.boxes()[0].text.find("例外（EFCreateError）"), std::string::npos);
}

TEST_F(SearchProgramTest, PrefectureInSeveralRunsGetsOneFileOneRangeOneName) {
    // 北海道 appears, is interrupted by 青森県 and comes back, so the build must pick up its earlier
    // lines and range again instead of starting anew.
    folder.WriteSourceRecords({
        Record("甲", "北海道", "札幌市", "北", "", "0600001"),
        Record("乙", "青森県", "青森市", "新町", "", "0300001"),
        Record("丙", "北海道", "函館市", "若松", "", "0400001"),
        Record("丁", "北海道", "函館市", "若松", "", "0600001"),
    });
    SearchProgram program(folder.reporter(), nullptr);
    // The second run of 北海道 adds no second name, and the order stays that of first appearance.
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    EXPECT_EQ(
        ReadFile(folder.PrefectureFile("北海道")),
        Sjis("0600001,札幌市,北　甲\r\n0400001,函館市,若松　丙\r\n0600001,函館市,若松　丁\r\n"));
    // The range spans both runs: 0600001 from the first, lowered to 0400001 by the second.
    EXPECT_EQ(
        Lines(program.RangeIndex()),
        (std::vector<std::string>{Sjis("0400001,0600001,北海道"), Sjis("0300001,0300001,青森県")}));
    EXPECT_EQ(program.ListCities(Sjis("北海道")), Sjis("札幌市\n函館市\n"));
    // Hits are prefecture, city and entry run together, joined by CR LF with none after the last.
    // The lists of cities and entries end each line with a line feed instead.
    EXPECT_EQ(Utf8(program.FindByPostalCode("0600001")),
              "北海道札幌市北　甲\r\n北海道函館市若松　丁");
}

TEST_F(SearchProgramTest, InterruptedCityIsListedOnceWithAllItsEntries) {
    // 港区 splits the records of 千代田区, so comparing a city with the one just before it would list
    // 千代田区 twice.
    folder.WriteSourceRecords({
        Record("一", "東京都", "千代田区", "丸の内", "", "1000001"),
        Record("二", "東京都", "千代田区", "大手町", "", "1000002"),
        Record("三", "東京都", "港区", "芝", "", "1050001"),
        Record("四", "東京都", "千代田区", "丸の内", "", "1000003"),
    });
    SearchProgram program(folder.reporter(), nullptr);
    program.BuildPrefectureFiles();
    EXPECT_EQ(program.ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    // Entries are gathered from the whole loaded file, not just from the first stretch of the
    // city, and keep file order.
    EXPECT_EQ(program.ListEntries(Sjis("千代田区")), Sjis("丸の内　一\n大手町　二\n丸の内　四\n"));
    EXPECT_EQ(program.FindPostalCode(Sjis("千代田区"), Sjis("丸の内　四")), "1000003");
}

TEST_F(SearchProgramTest, FieldsWithCommasBlanksAndQuotesComeBackWhole) {
    folder.WriteSourceRecords({
        Record("A, B \"C\"", "大阪府", "大阪市 北区", "梅田", "1-1", "5300001"),
        Record("見本", "大阪府", "吹田市", "江坂", "", "5640001"),
    });
    SearchProgram program(folder.reporter(), nullptr);
    program.BuildPrefectureFiles();
    // A field with a blank, comma or quote is written in quotes, with inner quotes doubled: "C"
    // becomes ""C"", and the closing quote makes three in a row. Plain fields such as 吹田市 stay
    // bare.
    EXPECT_EQ(ReadFile(folder.PrefectureFile("大阪府")),
              Sjis("5300001,\"大阪市 北区\",\"梅田1-1　A, B "
                   "\"\"C\"\"\"\r\n5640001,吹田市,江坂　見本\r\n"));
    // The lookups must undo that quoting exactly. A city cut at its blank or an entry cut at its
    // comma would no longer match the text handed back to FindPostalCode.
    EXPECT_EQ(program.ListCities(Sjis("大阪府")), Sjis("大阪市 北区\n吹田市\n"));
    EXPECT_EQ(program.ListEntries(Sjis("大阪市 北区")), Sjis("梅田1-1　A, B \"C\"\n"));
    EXPECT_EQ(program.FindPostalCode(Sjis("大阪市 北区"), Sjis("梅田1-1　A, B \"C\"")), "5300001");
    EXPECT_EQ(program.FindByPostalCode("5300001"), Sjis("大阪府大阪市 北区梅田1-1　A, B \"C\""));
}

TEST(SearchProgram, CraftedPrefectureNamesNeverWriteOutsideTheFolder) {
    // From data/prefectures, "../../escaped" would land beside the data folder, "a/b" in a
    // subfolder, and the last two name folders themselves.
    for (const std::string& name : std::vector<std::string>{"../../escaped", "a/b", ".", ".."}) {
        SCOPED_TRACE(name);
        ProgramFolder crafted;
        crafted.WriteSourceRecords(
            {Record("甲", "北海道", "札幌市", "北", "", "0600001"),
             testfiles::RecordSjis(Sjis("乙"), name, Sjis("市"), Sjis("町"), "", "0600002"),
             Record("丙", "青森県", "青森市", "新町", "", "0300001")});
        {
            SearchProgram program(crafted.reporter(), nullptr);
            // The bad name is noted when its record is read, but its file is due only when 青森県
            // follows. The build stops at that save, so 青森県 is never listed.
            EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n") + name + "\n");
            ASSERT_EQ(crafted.boxes().size(), 1u);
            EXPECT_NE(crafted.boxes()[0].text.find("例外（EFCreateError）"), std::string::npos);
            EXPECT_TRUE(crafted.app().Terminated());
            std::vector<std::string> written = ListDir(crafted.DataPath("prefectures"));
            EXPECT_EQ(written, std::vector<std::string>{"北海道.dat"});
        }
        // Checked after destruction: nothing was created next to the data folder, and inside it
        // the working folder is gone and only the source is left.
        std::vector<std::string> top = ListDir(crafted.path());
        EXPECT_EQ(top, std::vector<std::string>{"data"});
        EXPECT_EQ(ListDir(crafted.DataPath("")), std::vector<std::string>{"JIGYOSYO.CSV"});
    }
}

TEST_F(SearchProgramTest, SourceWithUtf8MarkReadsAsShiftJis) {
    // With the mark in front, the UTF-8 text is turned into Shift_JIS on reading, so names and
    // files must equal those of the same list written in Shift_JIS.
    std::string utf8 = "\xEF\xBB\xBF";
    for (const auto& r : SmallList()) utf8 += Utf8(r) + "\r\n";
    folder.WriteSource(utf8);
    SearchProgram program(folder.reporter(), nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    EXPECT_EQ(ReadFile(folder.PrefectureFile("青森県")),
              Sjis("0300001,青森市,新町１－１　戊社\r\n"));
}

TEST_F(SearchProgramTest, InvalidBytesAndLongLinesDoNotBreakTheBuild) {
    // Long lines are fine as long as no field passes the limit.
    std::string longBusiness(SearchProgram::kMaxFieldBytes, 'x');
    // The business is a lone lead byte directly before the closing quote. Taking the quote as its
    // second half would swallow the separator and shift the fields after it.
    const std::string invalid = Sjis("01101,\"k\",\"") + "\x81" +
                                Sjis("\",\"北海道\",\"札幌市\",\"") + "\xFF\xFE" +
                                Sjis("\",\"\",\"0600009\"");
    folder.WriteSource(SmallList()[0] + "\r\n" + invalid + "\r\n" +
                       Record(longBusiness, "青森県", "青森市", "新町", longBusiness, "0300001") +
                       "\r\n");
    SearchProgram program(folder.reporter(), nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    EXPECT_TRUE(folder.boxes().empty());
    // The limit holds for a source field, not for the entry joined from several: block and
    // business at 4096 bytes each, 6 for 新町 and the full-width blank, and 1 for the line feed give
    // 8199.
    EXPECT_EQ(program.ListEntries(Sjis("青森市")).size(),
              2 * longBusiness.size() + Sjis("新町　").size() + 1);
    // 青森県 was the last prefecture built and is still loaded; the next search needs the file of
    // 北海道.
    program.ListCities(Sjis("北海道"));
    // Invalid bytes are matched as they stand: the town FF FE, no block, the full-width blank 81
    // 40, then the business 81.
    EXPECT_EQ(program.FindPostalCode(Sjis("札幌市"), "\xFF\xFE\x81\x40\x81"), "0600009");
}

TEST(SearchProgram, UnusableWorkingFolderIsACreateErrorAndNothingIsWritten) {
    // Whatever stands where the folder should be is left exactly as it was.
    const struct {
        const char* name;
        // The cases capture nothing, so a plain function pointer holds them; the folder and the
        // link's target come in as arguments.
        void (*make)(const ProgramFolder&, const std::string& victim);
        int cause;  // the reason shown is the desktop's wording of this error
        bool needsRoot;
    } cases[] = {
        {"link to another folder",
         [](const ProgramFolder& f, const std::string& victim) {
             ::symlink(victim.c_str(), f.DataPath("prefectures").c_str());
         },
         EACCES, false},
        {"regular file",
         [](const ProgramFolder& f, const std::string&) {
             WriteFile(f.DataPath("prefectures"), "notes");
         },
         ENOTDIR, false},
        {"folder others may write to",
         [](const ProgramFolder& f, const std::string&) {
             ::mkdir(f.DataPath("prefectures").c_str(), 0755);
             ::chmod(f.DataPath("prefectures").c_str(), 0777);
         },
         EPERM, false},
        {"another user's folder",
         [](const ProgramFolder& f, const std::string&) {
             ::mkdir(f.DataPath("prefectures").c_str(), 0755);
             // If the owner could not be changed, the folder would be the run's own with mode
             // 0755, which is accepted, and the case would test something else.
             if (::chown(f.DataPath("prefectures").c_str(), 4321, 4321) != 0) std::abort();
         },
         EPERM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            // Skips this case only; GTEST_SKIP would return from the test and drop the cases after
            // it too.
            std::printf("skipped '%s': only root can give a folder to another user\n", c.name);
            continue;
        }
        ProgramFolder crafted;
        const std::string victim = crafted.path() + "/victim";
        ::mkdir(victim.c_str(), 0700);
        // Bears the very name the run writes, so following the link would show up as changed
        // contents or, after destruction, as a missing file.
        WriteFile(victim + "/" + "北海道.dat", "precious");
        c.make(crafted, victim);
        struct stat before {};
        // lstat describes the link itself, where stat would describe the folder it points to and
        // miss a replaced link.
        ASSERT_EQ(::lstat(crafted.DataPath("prefectures").c_str(), &before), 0);
        crafted.WriteSourceRecords(SmallList());
        {
            SearchProgram program(crafted.reporter(), nullptr);
            // A failed folder raises no box of its own. The first save reports it, with the reason
            // for refusing the folder, and ends the build with one name noted.
            EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n"));
            ASSERT_EQ(crafted.boxes().size(), 1u);
            EXPECT_EQ(crafted.boxes()[0].text, "ファイル \"" + crafted.PrefectureFile("北海道") +
                                                   "\" を作成できません。" +
                                                   platform::SystemErrorText(c.cause) +
                                                   "\n\n例外（EFCreateError" + kDialogTail);
            EXPECT_TRUE(crafted.app().Terminated());
        }
        EXPECT_EQ(ListDir(victim), std::vector<std::string>{"北海道.dat"});
        EXPECT_EQ(ReadFile(victim + "/北海道.dat"), "precious");
        struct stat after {};
        ASSERT_EQ(::lstat(crafted.DataPath("prefectures").c_str(), &after), 0);
        // Same inode, mode and owner: the entry was neither removed and made again nor given other
        // permissions to make it usable.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        // The two folder cases must also have stayed empty; the link case is covered by the victim
        // checks above.
        if (S_ISDIR(after.st_mode)) {
            EXPECT_TRUE(ListDir(crafted.DataPath("prefectures")).empty());
        }
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(ReadFile(crafted.DataPath("prefectures")), "notes");
        }
    }
}

TEST(SearchProgram, LinksAndHardLinksInsideTheFolderAreNeverWrittenThrough) {
    ProgramFolder crafted;
    const std::string outside = crafted.path() + "/outside.txt";
    WriteFile(outside, "precious");
    ::mkdir(crafted.DataPath("prefectures").c_str(), 0755);
    // A hard link of a leftover name: replaced, never truncated.
    ASSERT_EQ(::link(outside.c_str(), crafted.PrefectureFile("北海道").c_str()), 0);
    // A link of a prefecture name: refused, left where it is.
    ASSERT_EQ(::symlink(outside.c_str(), crafted.PrefectureFile("青森県").c_str()), 0);
    crafted.WriteSourceRecords(SmallList());
    {
        SearchProgram program(crafted.reporter(), nullptr);
        // Both names are listed because 青森県 is the last prefecture: its save, the one that fails,
        // comes after all records are read.
        EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
        ASSERT_EQ(crafted.boxes().size(), 1u);
        EXPECT_EQ(crafted.boxes()[0].text.find("ファイル \"" + crafted.PrefectureFile("青森県") +
                                               "\" を作成できません。"),
                  0u);
        // The failed save does not spoil what was written before it; 北海道 can still be loaded.
        EXPECT_EQ(program.ListCities(Sjis("北海道")), Sjis("札幌市中央区\n函館市\n"));
    }
    // Opening the hard-linked name for writing would have emptied this file, as both names share
    // one inode. Its bytes show that the name was given a new file.
    EXPECT_EQ(ReadFile(outside), "precious");
    // The run's own 北海道.dat is removed at destruction. The refused link was never the run's, so it
    // stays and keeps the folder in place.
    EXPECT_EQ(ListDir(crafted.DataPath("prefectures")), std::vector<std::string>{"青森県.dat"});
}

TEST(SearchProgram, AFileTheRunDidNotWriteIsNoAnswer) {
    // A killed run's file of a prefecture the list no longer has is as missing.
    ProgramFolder crafted;
    ::mkdir(crafted.DataPath("prefectures").c_str(), 0755);
    // Well formed and under the right name, so only the fact that this run did not write it can
    // keep it from being an answer.
    WriteFile(crafted.PrefectureFile("沖縄県"), Sjis("9000001,那覇市,泉崎　古い\r\n"));
    crafted.WriteSourceRecords(SmallList());
    SearchProgram program(crafted.reporter(), nullptr);
    program.BuildPrefectureFiles();
    EXPECT_EQ(program.ListCities(Sjis("沖縄県")), Sjis("青森市\n"));  // the file loaded before
    ASSERT_EQ(crafted.boxes().size(), 1u);
    EXPECT_EQ(crafted.boxes()[0].text,
              "ファイル " + crafted.PrefectureFile("沖縄県") +
                  " は開けません。 指定されたファイルが見つかりません。 \n\n例外（EFOpenError" +
                  kDialogTail);
}

TEST(SearchProgram, PrefectureFilesAreReadBackWithoutLookingForAByteOrderMark) {
    // The first record's code starts like a byte-order mark.
    for (const std::string mark : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(testing::PrintToString(mark));
        ProgramFolder crafted;
        // The code is the first field of a prefecture file, so the file begins with these bytes.
        // Treating them as a mark would drop them from the code and decode the rest wrongly.
        crafted.WriteSource(
            testfiles::RecordSjis("A", Sjis("東京都"), Sjis("千代田区"), "T", "1", mark) + "\r\n" +
            Record("B", "東京都", "千代田区", "U", "2", "1000002") + "\r\n");
        SearchProgram program(crafted.reporter(), nullptr);
        EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("東京都\n"));
        EXPECT_EQ(program.ListCities(Sjis("東京都")), Sjis("千代田区\n"));
        // The code must come back byte for byte, mark included.
        EXPECT_EQ(program.FindPostalCode(Sjis("千代田区"), Sjis("T1　A")), mark);
        EXPECT_EQ(Utf8(program.FindByPostalCode("1000002")), "東京都千代田区U2　B");
        EXPECT_EQ(program.PrefectureLines().Encoding(), TextEncoding::ansi);
        EXPECT_TRUE(crafted.boxes().empty());
    }
}

TEST(SearchProgram, PrefectureFileNamesAreExactAndReversible) {
    // A character that returns from Unicode as the same bytes keeps its readable form; other bytes
    // become %XX one by one. The percent sign is escaped as well, or a name holding "%41" as text
    // could collide with an escape. No value means the name cannot be a file.
    const struct {
        std::string name;
        std::optional<std::string> file;
    } cases[] = {
        {Sjis("東京都"), "東京都.dat"},
        {"", ".dat"},
        {Sjis("ｶﾅ県"), "ｶﾅ県.dat"},
        {"\x81\xE0", "≒.dat"},       // comes back from Unicode as itself
        {"\x87\x90", "%87%90.dat"},  // the same text, other bytes
        {"\xFA\x5C", "纊.dat"},
        {Sjis("東") + "\xED\x40", "東%ED%40.dat"},
        {"%", "%25.dat"},
        {"a%41", "a%2541.dat"},
        {"\xFF" + Sjis("県"), "%FF県.dat"},
        {Sjis("県") + "\x81", "県%81.dat"},  // a lead byte at the end
        {"..", std::nullopt},
        {"a/b", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchProgram::PrefectureFileName(c.name), c.file)
            << testing::PrintToString(c.name);
    }
    // Every name of one or two bytes gets a file name of its own.
    std::set<std::string> files;
    size_t names = 0;
    for (int a = 0; a < 256; ++a) {
        // Here -1 stands for no second byte, so the loops try 256 names of one byte and 65536 of
        // two.
        for (int b = -1; b < 256; ++b) {
            std::string name(1, static_cast<char>(a));
            if (b >= 0) name.push_back(static_cast<char>(b));
            if (const auto file = SearchProgram::PrefectureFileName(name)) {
                ++names;
                files.insert(*file);
            }
        }
    }
    // Refused names are not counted. If two accepted names shared a file name, the set would be
    // smaller than the count.
    EXPECT_EQ(files.size(), names);
}

TEST(SearchProgram, NamesWithTheSameUnicodeTextKeepTheirOwnOffices) {
    // The first two names read the same in Unicode, as do the last two, yet their bytes differ.
    // Comparing or naming files by decoded text would merge their offices.
    const std::string nec = Sjis("県") + "\x87\x90", jis = Sjis("県") + "\x81\xE0";
    const std::string ibm = Sjis("県") + "\xFA\x5C", necIbm = Sjis("県") + "\xED\x40";
    ProgramFolder crafted;
    std::string source;
    const std::pair<std::string, const char*> offices[] = {
        {nec, "1000040"}, {jis, "1000041"}, {ibm, "1000042"}, {necIbm, "1000043"}};
    for (const auto& [name, code] : offices) {
        source += testfiles::RecordSjis("x", name, Sjis("市"), Sjis("町"), "", code) + "\r\n";
    }
    crafted.WriteSource(source);
    SearchProgram program(crafted.reporter(), nullptr);
    // Names are told apart by their bytes, so four are listed and not two.
    EXPECT_EQ(program.BuildPrefectureFiles(), nec + "\n" + jis + "\n" + ibm + "\n" + necIbm + "\n");
    for (const auto& [name, code] : offices) {
        EXPECT_EQ(program.FindByPostalCode(code), name + Sjis("市町　x")) << code;
        // Loads the file of this very name. All four have the same city and entry, so the code
        // alone shows whether the right file was opened.
        program.ListCities(name);
        EXPECT_EQ(program.FindPostalCode(Sjis("市"), Sjis("町　x")), code);
    }
    EXPECT_EQ(ListDir(crafted.DataPath("prefectures")).size(), 4u);
    EXPECT_TRUE(crafted.boxes().empty());
}

TEST(SearchProgram, OverlongFieldIsABadListNamingItsLine) {
    // One byte over the limit; the test with long lines above covers the limit itself.
    const std::string big(SearchProgram::kMaxFieldBytes + 1, 'x');
    const std::vector<std::string> lines = {
        Record(big, "青森県", "青森市", "新町", "", "0300001"),  // business name
        Record("x", "青森県", big, "新町", "", "0300001"),       // city
        Record("x", "青森県", "青森市", "新町", "", "0300001") + ",\"" + big +
            "\"",  // a 14th field
    };
    for (const std::string& bad : lines) {
        ProgramFolder crafted;
        const auto small = SmallList();
        crafted.WriteSource(small[0] + "\r\n" + small[1] + "\r\n" + bad + "\r\n" + small[4] +
                            "\r\n");
        SearchProgram program(crafted.reporter(), nullptr);
        // Unlike a record with too few fields, the line is refused as a whole before its
        // prefecture is noted, so 青森県 is missing here. The line number counts from 1.
        EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n"));
        ASSERT_EQ(crafted.boxes().size(), 1u);
        EXPECT_EQ(crafted.boxes()[0].text, "ファイル " + crafted.DataPath("JIGYOSYO.CSV") +
                                               " の 3 行目に 4096 "
                                               "バイトを超える項目があります。\n\n例外（"
                                               "EStringListError" +
                                               kDialogTail);
        EXPECT_TRUE(crafted.app().Terminated());
    }
}

class LookupTest : public SearchProgramTest {
  protected:
    void SetUp() override {
        // Code 1000005 occurs twice in 東京都 and once in 神奈川県. The ranges are 1000005 to 1050001 and
        // 1000005 to 2310001, so they overlap and one code can have both files as candidates.
        folder.WriteSourceRecords({
            Record("一", "東京都", "千代田区", "丸の内", "１", "1000005"),
            Record("二", "東京都", "千代田区", "丸の内", "１", "1000006"),
            Record("三", "東京都", "港区", "芝", "", "1050001"),
            Record("四", "東京都", "港区", "芝", "", "1000005"),
            Record("五", "神奈川県", "横浜市", "本町", "", "2310001"),
            Record("六", "神奈川県", "横浜市", "本町", "", "1000005"),
        });
        // Must follow the writing of the source, since the constructor opens it.
        program.emplace(folder.reporter(), nullptr);
        program->BuildPrefectureFiles();
    }
    // Optional because it can only be built in SetUp. As a member of the derived class it is
    // destroyed before the folder in the base, while its files can still be removed.
    std::optional<SearchProgram> program;
};

TEST_F(LookupTest, CitiesEntriesAndCodes) {
    // The build left 神奈川県 loaded; this call switches to 東京都, and the calls below depend on it.
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    EXPECT_EQ(program->ListEntries(Sjis("千代田区")), Sjis("丸の内１　一\n丸の内１　二\n"));
    EXPECT_EQ(program->ListEntries(Sjis("横浜市")), "");  // not in the loaded file
    EXPECT_EQ(program->FindPostalCode(Sjis("港区"), Sjis("芝　三")), "1050001");
    EXPECT_EQ(program->FindPostalCode(Sjis("港区"), Sjis("芝　九")), SearchProgram::NoMatch());
    // Exists in the list, but in the prefecture that is not loaded: this search does not go to
    // other files.
    EXPECT_EQ(program->FindPostalCode(Sjis("横浜市"), Sjis("本町　五")), SearchProgram::NoMatch());
    EXPECT_EQ(Utf8(SearchProgram::NoMatch()), "該当なし！");
}

TEST_F(LookupTest, CodeSearchCrossesPrefecturesInRangeOrder) {
    const struct {
        const char* code;
        const char* hits;
    } cases[] = {
        {"1000005", "東京都千代田区丸の内１　一\r\n東京都港区芝　四\r\n神奈川県横浜市本町　六"},
        {"1050001", "東京都港区芝　三"},  // the highest code of its range
        {"1000006", "東京都千代田区丸の内１　二"},
        {"1000007", "該当なし！"},  // inside a range but in no file
        {"0999999", "該当なし！"},  // in no range
        {"10000051", "該当なし！"},
    };
    // 1000006 also lies in the range of 神奈川県, which adds no hit, and 10000051 must not match
    // 1000005 by its first seven digits.
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(program->FindByPostalCode(c.code)), c.hits) << c.code;
    EXPECT_TRUE(folder.boxes().empty());
}

TEST_F(LookupTest, CodeSearchLeavesTheLastCandidateLoaded) {
    program->ListCities(Sjis("東京都"));
    EXPECT_EQ(program->PrefectureLines().Count(), 4);
    program->FindByPostalCode("0999999");  // no candidate: nothing reloaded
    EXPECT_EQ(program->PrefectureLines().Count(), 4);
    // In both ranges, in neither file: both scanned, the last one stays loaded.
    EXPECT_EQ(program->FindByPostalCode("1000007"), SearchProgram::NoMatch());
    // The two lines of 神奈川県, the second candidate, have replaced the four of 東京都.
    EXPECT_EQ(program->PrefectureLines().Count(), 2);
    EXPECT_EQ(program->ListEntries(Sjis("横浜市")), Sjis("本町　五\n本町　六\n"));
}

TEST_F(LookupTest, MissingPrefectureFileShowsDialogAndKeepsThePreviousFile) {
    program->ListCities(Sjis("東京都"));
    std::remove(folder.PrefectureFile("神奈川県").c_str());
    // The failed load leaves the old lines in place, so the answer is the cities of 東京都 and not an
    // empty list.
    EXPECT_EQ(program->ListCities(Sjis("神奈川県")), Sjis("千代田区\n港区\n"));
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(folder.boxes()[0].text,
              "ファイル " + folder.PrefectureFile("神奈川県") +
                  " は開けません。 指定されたファイルが見つかりません。 \n\n例外（"
                  "EFOpenError" +
                  kDialogTail);
    EXPECT_EQ(folder.boxes()[0].caption, "例外 - Sorvinda");
    EXPECT_TRUE(folder.app().Terminated());
}

TEST_F(LookupTest, MissingCandidateFileStopsTheScanWithHitsSoFar) {
    std::remove(folder.PrefectureFile("神奈川県").c_str());
    // 東京都 is scanned first and gives two hits; the missing second file ends the search without
    // discarding them.
    EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")),
              "東京都千代田区丸の内１　一\r\n東京都港区芝　四");
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_NE(folder.boxes()[0].text.find("例外（EFOpenError）"), std::string::npos);

    std::remove(folder.PrefectureFile("東京都").c_str());
    // Now the first candidate already fails, so there are no hits to keep and the usual no-match
    // text is returned.
    EXPECT_EQ(program->FindByPostalCode("1000005"), SearchProgram::NoMatch());
}

TEST_F(LookupTest, MalformedLoadedLineReachesTheCaller) {
    WriteFile(folder.PrefectureFile("東京都"), "1000005\r\n");
    program->ListCities(Sjis("神奈川県"));
    // The line has a code but no city field. A bad source record ends the build with a dialog,
    // while a bad line met in a lookup is thrown to the caller and no box appears.
    EXPECT_THROW(program->ListCities(Sjis("東京都")), platform::EStringListError);
    EXPECT_TRUE(folder.boxes().empty());
}

}  // namespace

namespace {

// A list of a megabyte and more, all of one prefecture: its lines are made in the room its
// buffer leaves after it until they outgrow it, then in a buffer of their own; the file and the
// lines kept loaded hold every line, in order.
TEST_F(SearchProgramTest, ALargePrefectureOutgrowingItsRoomKeepsEveryLine) {
    const char* cities[] = {"千代田区", "港区", "新宿区"};
    std::vector<std::string> records;
    std::string expected;
    const std::string tokyo = Sjis("東京都"), town = Sjis("本町"), space = Sjis("　");
    std::vector<std::string> city;
    for (const char* c : cities) city.push_back(Sjis(c));
    const std::string business = Sjis("見本事業所株式会社　本店営業部");
    // Codes run from 1000000 to 1012999, all of seven digits, and the cities alternate, so a lost
    // or swapped line changes the expected text.
    for (int i = 0; i < 13000; ++i) {
        const std::string code = std::to_string(1000000 + i);
        const std::string block = std::to_string(i);
        records.push_back(testfiles::RecordSjis(business, tokyo, city[i % 3], town, block, code));
        expected += code + "," + city[i % 3] + "," + town + block + space + business + "\r\n";
    }
    folder.WriteSourceRecords(records);
    // The room: what the list's buffer, made of whole huge pages, holds beyond the list.
    const size_t size = ReadFile(folder.DataPath("JIGYOSYO.CSV")).size();
    const size_t huge = platform::kLargeBufferSlack;
    // Rounds the size up to whole pages and takes the size off again. With pages of 10 and a size
    // of 23, (23 + 9) / 10 * 10 - 23 = 7; an exact multiple leaves no room.
    const size_t room = (size + huge - 1) / huge * huge - size;
    // These checks guard the set-up: if the record count or the platform's constants change so
    // that the lines never outgrow the room, the test fails here instead of passing without
    // covering the switch.
    ASSERT_GE(size, platform::kLargeBuffer);
    ASSERT_LE(size / 8, room);         // the lines start in the room
    ASSERT_GT(expected.size(), room);  // and outgrow it
    SearchProgram program(folder.reporter(), nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), tokyo + "\n");
    EXPECT_TRUE(folder.boxes().empty());
    // Compared inside EXPECT_TRUE so that a failure does not print two very long strings.
    EXPECT_TRUE(ReadFile(folder.PrefectureFile("東京都")) == expected);
    EXPECT_EQ(program.PrefectureLines().Count(), 13000);
    EXPECT_EQ(program.ListCities(tokyo), city[0] + "\n" + city[1] + "\n" + city[2] + "\n");
    // Looks up the last record, which was added long after the lines had outgrown the room.
    EXPECT_EQ(program.FindPostalCode(city[12999 % 3], town + "12999" + space + business),
              "1012999");
}

}  // namespace
