#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data/SearchProgram.h"
#include "platform/Exceptions.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::Lines;
using testing_support::ListDir;
using testing_support::ProgramFolder;
using testing_support::ReadFile;
using testing_support::Record;
using testing_support::Sjis;
using testing_support::Utf8;
using testing_support::WriteFile;

namespace {

const std::string kDialogTail = "）が発生したため、アプリケーションを終了します！";

class SearchProgramTest : public ::testing::Test {
  protected:
    ProgramFolder folder;
};

// Two prefectures in one run each; 北海道 holds the code 0600002 twice.
std::vector<std::string> SmallList() {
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
    SearchProgram program(nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    EXPECT_TRUE(folder.boxes().empty());
    EXPECT_FALSE(folder.app().Terminated());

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

TEST_F(SearchProgramTest, DestructionRemovesTheFolderAndALeftoverIsReused) {
    ::mkdir(folder.DataPath("prefectures").c_str(), 0755);
    WriteFile(folder.PrefectureFile("青森県"), "stale");
    WriteFile(folder.DataPath("prefectures/other.txt"), "left over");
    folder.WriteSourceRecords(SmallList());
    {
        SearchProgram program(nullptr);
        program.BuildPrefectureFiles();
        EXPECT_EQ(ReadFile(folder.PrefectureFile("青森県")),
                  Sjis("0300001,青森市,新町１－１　戊社\r\n"));
    }
    EXPECT_FALSE(Exists(folder.DataPath("prefectures")));
    EXPECT_TRUE(Exists(folder.DataPath("JIGYOSYO.CSV")));
}

TEST_F(SearchProgramTest, MissingSourceShowsDialogAndBuildsFromNothing) {
    SearchProgram program(nullptr);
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

    EXPECT_EQ(program.BuildPrefectureFiles(), "");
    EXPECT_EQ(ReadFile(folder.DataPath("prefectures/.dat")), "");
    EXPECT_EQ(Lines(program.RangeIndex()), std::vector<std::string>{",,"});
}

TEST_F(SearchProgramTest, EmptySourceBuildsNothing) {
    folder.WriteSource("");
    SearchProgram program(nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), "");
    EXPECT_TRUE(folder.boxes().empty());
    EXPECT_EQ(Lines(program.RangeIndex()), std::vector<std::string>{",,"});
    EXPECT_EQ(program.FindByPostalCode("1000001"), SearchProgram::NoMatch());
}

TEST_F(SearchProgramTest, SourceLockedByAWriterCannotBeOpened) {
    folder.WriteSourceRecords(SmallList());
    const int writer = ::open(folder.DataPath("JIGYOSYO.CSV").c_str(), O_RDWR);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    SearchProgram program(nullptr);
    ::close(writer);
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(
        folder.boxes()[0].text,
        "ファイル " + folder.DataPath("JIGYOSYO.CSV") +
            " は開けません。 プロセスはファイルにアクセスできません。別のプロセスが使用中です。 "
            "\n\n例外（EFOpenError" +
            kDialogTail);
    EXPECT_EQ(program.BuildPrefectureFiles(), "");
}

TEST_F(SearchProgramTest, ShortRecordStopsTheBuildKeepingWhatWasGathered) {
    auto records = SmallList();
    records.insert(records.begin() + 4, Sjis("01101,\"カナ\",\"己\",\"青森県\",\"青森市\""));
    folder.WriteSourceRecords(records);
    SearchProgram program(nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(
        folder.boxes()[0].text,
        "リスト インデックスが範囲外です(7)。TStringList オブジェクトの範囲は 0..4 です。\n\n例外（"
        "EStringListError" +
            kDialogTail);
    EXPECT_TRUE(folder.app().Terminated());
    EXPECT_TRUE(Exists(folder.PrefectureFile("北海道")));
    EXPECT_FALSE(Exists(folder.PrefectureFile("青森県")));  // in progress: not written
    EXPECT_EQ(Lines(program.RangeIndex()),
              (std::vector<std::string>{Sjis("0400001,0600005,北海道"), Sjis(",,青森県")}));
}

TEST_F(SearchProgramTest, EmptyLineInTheSourceIsAnIndexError) {
    folder.WriteSource(SmallList()[0] + "\r\n\r\n" + SmallList()[4] + "\r\n");
    SearchProgram program(nullptr);
    program.BuildPrefectureFiles();
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(
        folder.boxes()[0].text.substr(0, 60),
        std::string(
            "リスト インデックスが範囲外です(3)。TStringList オブジェクトの範囲は 0..-1 です。")
            .substr(0, 60));
}

TEST_F(SearchProgramTest, ReadOnlyDataFolderGivesCreateError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    folder.WriteSourceRecords(SmallList());
    ::chmod(folder.DataPath("").c_str(), 0555);
    SearchProgram program(nullptr);
    program.BuildPrefectureFiles();
    ::chmod(folder.DataPath("").c_str(), 0755);
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_NE(folder.boxes()[0].text.find("EFCreateError"), std::string::npos);
}

TEST_F(SearchProgramTest, MissingPrefectureFolderGivesCreateError) {
    // A plain file where the folder should be: creation fails, the first save reports it.
    folder.WriteSourceRecords(SmallList());
    WriteFile(folder.DataPath("prefectures"), "not a folder");
    SearchProgram program(nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n"));  // stopped at the first save
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_EQ(folder.boxes()[0].text.find("ファイル \"" + folder.PrefectureFile("北海道") +
                                          "\" を作成できません。"),
              0u);
    EXPECT_NE(folder.boxes()[0].text.find("例外（EFCreateError）"), std::string::npos);
}

TEST_F(SearchProgramTest, PrefectureInSeveralRunsGetsOneFileOneRangeOneName) {
    folder.WriteSourceRecords({
        Record("甲", "北海道", "札幌市", "北", "", "0600001"),
        Record("乙", "青森県", "青森市", "新町", "", "0300001"),
        Record("丙", "北海道", "函館市", "若松", "", "0400001"),
        Record("丁", "北海道", "函館市", "若松", "", "0600001"),
    });
    SearchProgram program(nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    EXPECT_EQ(
        ReadFile(folder.PrefectureFile("北海道")),
        Sjis("0600001,札幌市,北　甲\r\n0400001,函館市,若松　丙\r\n0600001,函館市,若松　丁\r\n"));
    EXPECT_EQ(
        Lines(program.RangeIndex()),
        (std::vector<std::string>{Sjis("0400001,0600001,北海道"), Sjis("0300001,0300001,青森県")}));
    EXPECT_EQ(program.ListCities(Sjis("北海道")), Sjis("札幌市\n函館市\n"));
    EXPECT_EQ(Utf8(program.FindByPostalCode("0600001")),
              "北海道札幌市北　甲\r\n北海道函館市若松　丁");
}

TEST_F(SearchProgramTest, InterruptedCityIsListedOnceWithAllItsEntries) {
    folder.WriteSourceRecords({
        Record("一", "東京都", "千代田区", "丸の内", "", "1000001"),
        Record("二", "東京都", "千代田区", "大手町", "", "1000002"),
        Record("三", "東京都", "港区", "芝", "", "1050001"),
        Record("四", "東京都", "千代田区", "丸の内", "", "1000003"),
    });
    SearchProgram program(nullptr);
    program.BuildPrefectureFiles();
    EXPECT_EQ(program.ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    EXPECT_EQ(program.ListEntries(Sjis("千代田区")), Sjis("丸の内　一\n大手町　二\n丸の内　四\n"));
    EXPECT_EQ(program.FindPostalCode(Sjis("千代田区"), Sjis("丸の内　四")), "1000003");
}

TEST_F(SearchProgramTest, FieldsWithCommasBlanksAndQuotesComeBackWhole) {
    folder.WriteSourceRecords({
        Record("A, B \"C\"", "大阪府", "大阪市 北区", "梅田", "1-1", "5300001"),
        Record("見本", "大阪府", "吹田市", "江坂", "", "5640001"),
    });
    SearchProgram program(nullptr);
    program.BuildPrefectureFiles();
    EXPECT_EQ(ReadFile(folder.PrefectureFile("大阪府")),
              Sjis("5300001,\"大阪市 北区\",\"梅田1-1　A, B "
                   "\"\"C\"\"\"\r\n5640001,吹田市,江坂　見本\r\n"));
    EXPECT_EQ(program.ListCities(Sjis("大阪府")), Sjis("大阪市 北区\n吹田市\n"));
    EXPECT_EQ(program.ListEntries(Sjis("大阪市 北区")), Sjis("梅田1-1　A, B \"C\"\n"));
    EXPECT_EQ(program.FindPostalCode(Sjis("大阪市 北区"), Sjis("梅田1-1　A, B \"C\"")), "5300001");
    EXPECT_EQ(program.FindByPostalCode("5300001"), Sjis("大阪府大阪市 北区梅田1-1　A, B \"C\""));
}

TEST(SearchProgram, CraftedPrefectureNamesNeverWriteOutsideTheFolder) {
    for (const std::string name : {"../../escaped", "a/b", ".", ".."}) {
        SCOPED_TRACE(name);
        ProgramFolder crafted;
        crafted.WriteSourceRecords({Record("甲", "北海道", "札幌市", "北", "", "0600001"),
                                    Record("乙", name, "市", "町", "", "0600002"),
                                    Record("丙", "青森県", "青森市", "新町", "", "0300001")});
        {
            SearchProgram program(nullptr);
            EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n") + name + "\n");
            ASSERT_EQ(crafted.boxes().size(), 1u);
            EXPECT_NE(crafted.boxes()[0].text.find("例外（EFCreateError）"), std::string::npos);
            EXPECT_TRUE(crafted.app().Terminated());
            std::vector<std::string> written = ListDir(crafted.DataPath("prefectures"));
            EXPECT_EQ(written, std::vector<std::string>{"北海道.dat"});
        }
        std::vector<std::string> top = ListDir(crafted.path());
        EXPECT_EQ(top, std::vector<std::string>{"data"});
        EXPECT_EQ(ListDir(crafted.DataPath("")), std::vector<std::string>{"JIGYOSYO.CSV"});
    }
}

TEST_F(SearchProgramTest, SourceWithUtf8MarkReadsAsShiftJis) {
    std::string utf8 = "\xEF\xBB\xBF";
    for (const auto& r : SmallList()) utf8 += Utf8(r) + "\r\n";
    folder.WriteSource(utf8);
    SearchProgram program(nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    EXPECT_EQ(ReadFile(folder.PrefectureFile("青森県")),
              Sjis("0300001,青森市,新町１－１　戊社\r\n"));
}

TEST_F(SearchProgramTest, InvalidBytesAndLongLinesDoNotBreakTheBuild) {
    std::string longBusiness(200000, 'x');
    const std::string invalid = Sjis("01101,\"k\",\"") + "\x81" +
                                Sjis("\",\"北海道\",\"札幌市\",\"") + "\xFF\xFE" +
                                Sjis("\",\"\",\"0600009\"");
    folder.WriteSource(SmallList()[0] + "\r\n" + invalid + "\r\n" +
                       Record(longBusiness, "青森県", "青森市", "新町", "", "0300001") + "\r\n");
    SearchProgram program(nullptr);
    EXPECT_EQ(program.BuildPrefectureFiles(), Sjis("北海道\n青森県\n"));
    EXPECT_TRUE(folder.boxes().empty());
    EXPECT_EQ(program.ListEntries(Sjis("青森市")).size(),
              longBusiness.size() + Sjis("新町　").size() + 1);
    program.ListCities(Sjis("北海道"));
    EXPECT_EQ(program.FindPostalCode(Sjis("札幌市"), "\xFF\xFE\x81\x40\x81"), "0600009");
}

class LookupTest : public SearchProgramTest {
  protected:
    void SetUp() override {
        folder.WriteSourceRecords({
            Record("一", "東京都", "千代田区", "丸の内", "１", "1000005"),
            Record("二", "東京都", "千代田区", "丸の内", "１", "1000006"),
            Record("三", "東京都", "港区", "芝", "", "1050001"),
            Record("四", "東京都", "港区", "芝", "", "1000005"),
            Record("五", "神奈川県", "横浜市", "本町", "", "2310001"),
            Record("六", "神奈川県", "横浜市", "本町", "", "1000005"),
        });
        program.emplace(nullptr);
        program->BuildPrefectureFiles();
    }
    std::optional<SearchProgram> program;
};

TEST_F(LookupTest, CitiesEntriesAndCodes) {
    EXPECT_EQ(program->ListCities(Sjis("東京都")), Sjis("千代田区\n港区\n"));
    EXPECT_EQ(program->ListEntries(Sjis("千代田区")), Sjis("丸の内１　一\n丸の内１　二\n"));
    EXPECT_EQ(program->ListEntries(Sjis("横浜市")), "");  // not in the loaded file
    EXPECT_EQ(program->FindPostalCode(Sjis("港区"), Sjis("芝　三")), "1050001");
    EXPECT_EQ(program->FindPostalCode(Sjis("港区"), Sjis("芝　九")), SearchProgram::NoMatch());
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
    EXPECT_EQ(program->PrefectureLines().Count(), 2);
    EXPECT_EQ(program->ListEntries(Sjis("横浜市")), Sjis("本町　五\n本町　六\n"));
}

TEST_F(LookupTest, MissingPrefectureFileShowsDialogAndKeepsThePreviousFile) {
    program->ListCities(Sjis("東京都"));
    std::remove(folder.PrefectureFile("神奈川県").c_str());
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
    EXPECT_EQ(Utf8(program->FindByPostalCode("1000005")),
              "東京都千代田区丸の内１　一\r\n東京都港区芝　四");
    ASSERT_EQ(folder.boxes().size(), 1u);
    EXPECT_NE(folder.boxes()[0].text.find("例外（EFOpenError）"), std::string::npos);

    std::remove(folder.PrefectureFile("東京都").c_str());
    EXPECT_EQ(program->FindByPostalCode("1000005"), SearchProgram::NoMatch());
}

TEST_F(LookupTest, MalformedLoadedLineReachesTheCaller) {
    WriteFile(folder.PrefectureFile("東京都"), "1000005\r\n");
    program->ListCities(Sjis("神奈川県"));
    EXPECT_THROW(program->ListCities(Sjis("東京都")), platform::EStringListError);
    EXPECT_TRUE(folder.boxes().empty());
}

}  // namespace
