// The one road that replaces the list, as the window and the query tool take it: what it
// checks, which list it changes, who may hold it, and what it leaves behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestZip.h"
#include "data/import/ListImportService.h"
#include "data/office/SearchProgram.h"
#include "office_lists.h"
#include "platform/Places.h"
#include "platform/System.h"
#include "sample_tool.h"
#include "test_support.h"

using listimport::ImportStatus;
using listimport::Problem;
using namespace office_lists;
using testfiles::ListBytes;
using testfiles::Office;
using testing_support::Draws;
using testing_support::Exists;
using testing_support::ListDir;
using testing_support::ProgramFolder;
using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The list the tool tests start from. Its order matters, as results are compared byte for byte; kE
// and kF are left out so that tests can add them as new records.
const std::vector<std::string> kList = {kA, kB, kD};

// Answers as the tool does with --yes, and counts the questions.
class YesDialog final : public listimport::ImportDialog {
  public:
    // Follows the index the names suggest and falls back to the first file when byNames is
    // negative, so an import is not held up by this question.
    std::optional<int> ChooseAdded(const std::string&, const std::string&, int byNames) override {
        return byNames < 0 ? 0 : byNames;
    }
    // Keeps the summary before agreeing, so a test can check both how often it was asked and what
    // it was shown, such as the count of offices before the change.
    bool Confirm(const listimport::Summary& summary) override {
        shown.push_back(summary);
        return true;
    }
    std::vector<listimport::Summary> shown;
};

// One byte a character, so that a field can meet the length limit exactly or pass it by one.
std::string Field(size_t bytes) {
    return std::string(bytes, 'x');
}

// ---- every list that import takes, loading takes ----

struct CheckCase {
    const char* name;
    std::string record;
    Problem problem;
};

TEST(ImportChecks, RefuseWhatLoadingWouldRefuse) {
    // Built from raw Shift-JIS bytes, two for each character, which is why its case goes through
    // RecordSjis and not through Office. The prefecture cases turn on the length of the escaped
    // name: 83 per cent signs are taken and 90 are refused.
    const std::string nec80 = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "\xED\x40";
        return s;
    }();
    const CheckCase cases[] = {
        {"a field of 5,000 bytes", Office("1", Field(5000), "東京都", "y", "z", "w", "1008604"),
         Problem::fieldTooLong},
        {"a field right at the limit",
         Office("1", Field(SearchProgram::kMaxFieldBytes), "東京都", "y", "z", "w", "1008604"),
         Problem::none},
        {"a field one byte over",
         Office("1", Field(SearchProgram::kMaxFieldBytes + 1), "東京都", "y", "z", "w", "1008604"),
         Problem::fieldTooLong},
        {"a prefecture of 90 %", Office("1", "x", std::string(90, '%'), "y", "z", "w", "1008604"),
         Problem::badPrefectureName},
        {"a prefecture of 80 NEC-selected characters",
         testfiles::RecordSjis("x", nec80, "y", "z", "w", "1008604"), Problem::badPrefectureName},
        {"a prefecture whose escaped name just fits",
         Office("1", "x", std::string(83, '%'), "y", "z", "w", "1008604"), Problem::none},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> records;
        listimport::Refusal refusal;
        const std::string bytes = ListBytes({kA, c.record});
        // The return value and the problem must agree: true goes with Problem::none, and false
        // with the problem expected.
        EXPECT_EQ(listimport::CheckList(bytes, records, refusal), c.problem == Problem::none);
        EXPECT_EQ(refusal.problem, c.problem);
        if (c.problem != Problem::none) {
            EXPECT_EQ(refusal.line, 2u);
        }
    }
}

// Fields a hostile or broken list may hold.
std::string DrawField(Draws& draw) {
    // The pieces mix what CSV quoting must handle (commas, quotes), what matters once a prefecture
    // becomes a file name (slashes, dots, per cent signs) and raw bytes outside ASCII.
    static const char* const kPieces[] = {
        "a",        "x,y",      "\"",   "\"\"", " ", "%",  "%41", "\xED\x40", "\x87\x90",
        "\x81\xE0", "\x82\xA0", "\xB1", "/",    ".", "..", "\t",  "\xFA\x5C", "\x81\x5C",
    };
    std::string field;
    // About one field in four gets 400 to 2399 pieces, to reach the length limits; the others get
    // 0 to 5, so empty fields come up too.
    const uint32_t n = draw(4) == 0 ? 400 + draw(2000) : draw(6);
    for (uint32_t i = 0; i < n; ++i) field += kPieces[draw(std::size(kPieces))];
    return field;
}

// The rule runs one way: a list that CheckList accepts must build, and list the cities of each
// prefecture, without a message. Lists it refuses are skipped, not loaded. The seed is fixed, so a
// failing round comes up again on the next run.
TEST(ImportChecks, AnyListImportTakesIsOneTheProgramLoads) {
    Draws draw(20261215);
    int accepted = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> records;
        const uint32_t count = 1 + draw(6);
        for (uint32_t i = 0; i < count; ++i) {
            // About one code in eight holds a letter; the others are seven digits, from 1000000 up
            // to 9999998.
            std::string code = draw(8) == 0 ? "12a4567" : std::to_string(1000000 + draw(8999999));
            const std::string prefecture =
                draw(3) == 0 ? DrawField(draw) : (draw(2) ? "\x93\x8C\x8B\x9E\x93\x73" : "%");
            std::string record;
            // Quoted or plain fields, sometimes too few of them.
            const uint32_t fields = draw(10) == 0 ? 6 + draw(2) : 13;
            for (uint32_t f = 0; f < fields; ++f) {
                std::string value = f == 3 ? prefecture : f == 7 ? code : DrawField(draw);
                // Each field goes out in quotes with its inner quotes doubled, so drawn commas and
                // quotes stay inside it: x,y remains one field, and a single quote becomes four
                // quote characters in a row.
                std::string quoted = "\"";
                for (const char c : value)
                    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                quoted += "\"";
                record += (f ? "," : "") + quoted;
            }
            records.push_back(record);
        }
        const std::string bytes = ListBytes(records);
        std::vector<std::string_view> views;
        listimport::Refusal refusal;
        if (!listimport::CheckList(bytes, views, refusal)) continue;
        ++accepted;

        SCOPED_TRACE("round " + std::to_string(round));
        ProgramFolder folder;
        folder.WriteSource(bytes);
        {
            SearchProgram program(folder.reporter(), nullptr);
            const AnsiString names = program.BuildPrefectureFiles();
            // The names come one to a line, and the walk relies on a line feed after each, the
            // last included: without it find gives npos, and end + 1 would wrap round to 0.
            for (size_t at = 0; at < names.size();) {
                const size_t end = names.find('\n', at);
                program.ListCities(names.substr(at, end - at));
                at = end + 1;
            }
        }
        // The message reads the first box, which is there whenever this check fails, since it is
        // evaluated on failure alone.
        ASSERT_TRUE(folder.boxes().empty()) << folder.boxes().front().text;
        EXPECT_FALSE(folder.app().Terminated());
    }
    // The draw must reach both sides of the checks.
    EXPECT_GT(accepted, 20);
    // Of the 150 rounds, 21 to 139 must be accepted, so at least 11 are refused. A change to the
    // draw or to the checks that tips the balance shows up here.
    EXPECT_LT(accepted, 140);
}

// ---- the query tool on a folder of its own ----

class ListServiceToolTest : public office_lists::ListFolderTest {
  protected:
    // Runs before each test, so each starts from the same three records whatever the one before
    // did to its list.
    void SetUp() override { WriteList(kList); }
};

struct ChangeCase {
    const char* name;
    std::vector<std::string> added, removed;
    // The exit status expected; it also picks the stream searched for `said`.
    int status;
    const char* said;  // in stdout (status 0) or stderr
    // The whole list expected afterwards, in order. For a refused change it is the list as it was.
    std::vector<std::string> after;
};

TEST_F(ListServiceToolTest, MonthlyChangesAreRefusedWhenTheyWouldDoubleOrUndo) {
    const ChangeCase cases[] = {
        {"an added record already in the list",
         {kF, kA},
         {},
         1,
         "line 2: the record is already",
         kList},
        {"an added record twice in its file",
         {kF, kE, kF},
         {},
         1,
         "line 3: the record is already",
         kList},
        {"the pair the wrong way round", {kA, kB}, {kF}, 1, "wrong way round", kList},
        {"a record removed and added back in one month",
         {kB, kF},
         {kB},
         0,
         "offices: 3 -> 4",
         {kA, kB, kD, kF}},
        {"new records", {kF}, {kB}, 0, "offices: 3 -> 3", {kA, kD, kF}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases change the list, so each one writes it afresh and drops the backup left by the one
        // before.
        WriteFile(List(), ListBytes(kList));
        ::unlink((List() + ".bak").c_str());
        const std::string added = Csv(dir, "added.csv", ListBytes(c.added));
        const std::string removed = Csv(dir, "removed.csv", ListBytes(c.removed));
        const ToolRun run = Tool("update '" + added + "' '" + removed + "' --yes");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos)
            << run.out << run.err;
        // Kept records stay in their old order and new ones follow: kA, kB, kD less kB plus kF
        // gives kA, kD, kF. A record both removed and added keeps its place, so there kB stays
        // second: 3 - 1 + 2 = 4 offices.
        EXPECT_EQ(ReadFile(List()), ListBytes(c.after));
    }
}

// Asks nothing, and says whether it was asked.
class RecordingDialog final : public listimport::ImportDialog {
  public:
    std::optional<int> ChooseAdded(const std::string&, const std::string&, int byNames) override {
        asked = true;
        return byNames < 0 ? 0 : byNames;
    }
    bool Confirm(const listimport::Summary&) override {
        asked = true;
        return true;
    }
    // Either question sets it, so false after a refusal shows that neither was asked.
    bool asked = false;
};

// The kind is read from the start of the file name in upper, lower or mixed case, as JADD, jadd
// and Jdel here show. Each pair is tried through the tool and through the window's path, and the
// list must stay as it was.
TEST_F(ListServiceToolTest, AMonthsChangesAreOneFileOfEachKind) {
    const std::string added = Csv(dir, "JADD2012.CSV", ListBytes({kF}));
    const std::string alsoAdded = Csv(dir, "jadd2101.csv", ListBytes({kE}));
    const std::string removed = Csv(dir, "JDEL2012.CSV", ListBytes({kB}));
    const std::string alsoRemoved = Csv(dir, "Jdel2101.csv", ListBytes({kA}));
    const std::string copy = Csv(dir, "copy.csv", ListBytes({kF}));
    const std::string zipped = dir / "jadd2012.zip";
    // The archive holds the bytes of copy.csv, so that pair matches only if the contents are
    // compared after unpacking, not the files as they lie on disk.
    ASSERT_TRUE(testfiles::WriteZip(zipped, {{"JADD2012.CSV", ListBytes({kF})}}));
    // The first pair is one file given twice: it is both the same bytes and twice an added name,
    // and the same bytes are what is reported.
    const struct {
        std::string first, second;
        Problem problem;
        const char* en;
        const char* ja;
    } cases[] = {
        {added, added, Problem::sameBytes, "hold the same bytes", "同じ内容です"},
        {added, copy, Problem::sameBytes, "hold the same bytes", "同じ内容です"},
        {copy, zipped, Problem::sameBytes, "hold the same bytes", "同じ内容です"},
        {added, alsoAdded, Problem::bothAdded, "are both named as added records",
         "どちらも名前から追加分"},
        {alsoRemoved, removed, Problem::bothRemoved, "are both named as removed records",
         "どちらも名前から削除分"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        const ToolRun run = Tool("update '" + c.first + "' '" + c.second + "' --yes");
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.en), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(List()), ListBytes(kList));
        // The window is told before it is asked anything.
        listimport::ImportRequest request;
        request.programFolder = dir.path();
        request.fromWindow = true;
        request.files = {c.first, c.second};
        RecordingDialog dialog;
        const listimport::ImportOutcome outcome = listimport::ImportOfficeList(request, dialog);
        EXPECT_EQ(outcome.status, ImportStatus::refused);
        EXPECT_EQ(outcome.refusal.problem, c.problem);
        EXPECT_FALSE(dialog.asked);
        const std::string ja = listimport::DescribeJa(outcome.refusal);
        EXPECT_NE(ja.find(c.ja), std::string::npos) << ja;
        EXPECT_NE(ja.find(c.second), std::string::npos) << ja;
        EXPECT_EQ(ReadFile(List()), ListBytes(kList));
    }
    // One of each, in either order, goes.
    const ToolRun run = Tool("update '" + added + "' '" + removed + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    // The refusals above left the list alone, so this starts from kA, kB, kD: kB goes and kF is
    // added at the end.
    EXPECT_EQ(ReadFile(List()), ListBytes({kA, kD, kF}));
}

TEST_F(ListServiceToolTest, TheSameRecordsInAnotherOrderAreSaidToBeJustThat) {
    const std::string reordered = Csv(dir, "whole.csv", ListBytes({kD, kA, kB}));
    // Without --yes the run ends with status 1, but the summary is already printed, so the user
    // can see what the import would do.
    ToolRun run = Tool("import '" + reordered + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("only the order of the records changes"), std::string::npos) << run.out;
    run = Tool("import '" + reordered + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("only the order of the records changes"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(List()), ListBytes({kD, kA, kB}));
    // The same list again is no change, not a new order.
    run = Tool("import '" + reordered + "' --yes");
    // The list on disk now has this very order, so the same file that was a new order a moment ago
    // is no change.
    EXPECT_EQ(run.out.find("only the order"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no change"), std::string::npos) << run.out;

    listimport::Summary summary;
    summary.reordered = true;
    EXPECT_NE(listimport::SummaryJa(summary).find("並び順だけ"), std::string::npos);
    EXPECT_EQ(listimport::SummaryEn(listimport::Summary{}).find("order"), std::string::npos);
}

TEST_F(ListServiceToolTest, NoChangeWritesNothing) {
    // A list put in place by renaming another file over it would have a new inode even with equal
    // bytes, so an unchanged inode shows that nothing replaced it.
    struct stat before {};
    ASSERT_EQ(::stat(List().c_str(), &before), 0);
    const std::string same = Csv(dir, "same.csv", ListBytes(kList));
    // This empty file is given as both the added and the removed records. The two hold the same
    // bytes, yet the pair is not refused: a month without changes is a valid update.
    const std::string none = Csv(dir, "none.csv", "");
    for (const std::string& args :
         {"import '" + same + "' --yes", "update '" + none + "' '" + none + "' --yes"}) {
        SCOPED_TRACE(args);
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("no change"), std::string::npos) << run.out;
        struct stat after {};
        ASSERT_EQ(::stat(List().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        // Neither a backup nor an index nor a temporary file may appear when there is nothing to
        // change.
        EXPECT_EQ(DataFiles(), std::vector<std::string>{"JIGYOSYO.CSV"});
    }
    listimport::Summary summary;
    summary.unchanged = true;
    EXPECT_NE(listimport::SummaryJa(summary).find("変更はありません"), std::string::npos);
}

TEST_F(ListServiceToolTest, OnlyRegularFilesAreRead) {
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so an
    // import that simply opened its input would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    ::mkdir((dir / "folder.csv").c_str(), 0755);
    for (const char* input : {"pipe.csv", "folder.csv"}) {
        SCOPED_TRACE(input);
        listimport::ListInput read;
        listimport::Refusal refusal;
        // Asked directly first, for the exact problem, and then through the tool, for the exit
        // status and the words the user sees.
        EXPECT_FALSE(listimport::ReadInput(dir / input, read, refusal));
        EXPECT_EQ(refusal.problem, Problem::notRegularFile);
        const ToolRun run = Tool(std::string("import '") + (dir / input) + "' --yes");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(List()), ListBytes(kList));
    }
}

TEST_F(ListServiceToolTest, AFolderGivenByHandMustHoldTheProgramOrItsList) {
    TempDir home;
    // Where the user's own list would go with this HOME. It must not appear: a wrong --data folder
    // is an error, not a reason to fall back on the user's folder.
    const std::string own = home / ".local/share/sorvinda/JIGYOSYO.CSV";
    const std::string input = Csv(dir, "new.csv", ListBytes({kF}));
    TempDir empty;
    // A folder that does not exist, one that is empty, and a path that is a regular file.
    const std::string folders[] = {"/nonexistent-sorvinda-folder", empty.path(), dir / "new.csv"};
    for (const std::string& folder : folders) {
        // One command that writes and two that only read: all three must fail and name the folder.
        for (const std::string& verb : {"import '" + input + "' --yes", std::string("prefectures"),
                                        std::string("code 1008604")}) {
            SCOPED_TRACE(folder + " " + verb);
            const std::string err = dir / "err";
            const std::string cmd =
                "HOME='" + home.path() + "' XDG_DATA_HOME= " + std::string(SORVINDA_QUERY_TOOL) +
                " --data '" + folder + "' " + verb + " </dev/null >/dev/null 2>'" + err + "'";
            const int raw = std::system(cmd.c_str());
            EXPECT_EQ(WEXITSTATUS(raw), 1);
            EXPECT_NE(ReadFile(err).find(folder), std::string::npos) << ReadFile(err);
            EXPECT_FALSE(Exists(own));
        }
    }
    EXPECT_TRUE(ListDir(empty.path()).empty());

    // A folder that holds the program but no list yet gets one, and no backup is spoken of.
    WriteFile(empty / "Sorvinda", "");
    const ToolRun run =
        RunTool(empty.path(), "import '" + input + "' --yes", "/dev/null", dir / "e");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(empty / "data/JIGYOSYO.CSV"), ListBytes({kF}));
    // The first import had no list to set aside, so a mention of a backup would be untrue. The
    // second import replaces kF and has to say where it was kept.
    EXPECT_EQ(run.out.find(".bak"), std::string::npos) << run.out;
    const ToolRun again =
        RunTool(empty.path(), "import '" + Csv(dir, "2.csv", ListBytes({kA})) + "' --yes",
                "/dev/null", dir / "e");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("kept as " + (empty / "data/JIGYOSYO.CSV.bak")), std::string::npos)
        << again.out;
}

// ---- the About box's description of the list ----

TEST(ListDescription, CountWithSeparatorsAndTheDayOfTheImport) {
    // Thousands are set off by commas, none for 1 and two for 1234567; month and day have no
    // leading zeros.
    const struct {
        std::size_t offices;
        platform::LocalDate day;
        const char* text;
    } cases[] = {
        {22245, {2026, 6, 5}, "事業所の個別郵便番号データ（22,245件、2026年6月5日に読み込み）"},
        {1, {2027, 12, 31}, "事業所の個別郵便番号データ（1件、2027年12月31日に読み込み）"},
        {1234567,
         {2026, 1, 1},
         "事業所の個別郵便番号データ（1,234,567件、2026年1月1日に読み込み）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listimport::ListDescription(c.offices, c.day), c.text);
    }
}

// The description the About box shows for an import of `offices` offices today, Shift-JIS.
std::string DescribedToday(std::size_t offices) {
    return Sjis(listimport::ListDescription(offices, platform::Today()));
}

TEST_F(ListServiceToolTest, AnImportDescribesTheNewListInTheAboutFile) {
    const std::string about = dir / "data/about.dat";
    const std::string version = Sjis("バージョン 5.0.0\r\n");
    // It starts with a line break, so a blank line follows the description. The import rewrites
    // the second line alone, and these bytes must come through unchanged.
    const std::string rest = Sjis("\r\n三行目は読まれない\r\n");
    WriteFile(about, version + Sjis("事業所の個別郵便番号データ（見本）\r\n") + rest);

    const std::string whole = Csv(dir, "whole.csv", ListBytes({kA, kB, kD, kF}));
    ToolRun run = Tool("import '" + whole + "' --yes");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(about), version + DescribedToday(4) + "\r\n" + rest);

    // A month's changes describe the list they leave.
    const std::string added = Csv(dir, "JADD.CSV", "");
    const std::string removed = Csv(dir, "JDEL.CSV", ListBytes({kB, kF}));
    run = Tool("update '" + added + "' '" + removed + "' --yes");
    ASSERT_EQ(run.status, 0) << run.err;
    // The list held four offices; nothing is added and kB and kF go, which leaves two. The backup
    // checked next still has the description for four.
    EXPECT_EQ(ReadFile(about), version + DescribedToday(2) + "\r\n" + rest);
    EXPECT_EQ(ReadFile(about + ".bak"), version + DescribedToday(4) + "\r\n" + rest);
    EXPECT_TRUE(run.err.empty()) << run.err;

    // An about file that cannot be rewritten costs only its description: the list is replaced,
    // and the tool says what the About box will still show.
    ASSERT_EQ(::unlink(about.c_str()), 0);
    // A folder under the file's name makes the rewrite fail even for root, whom permission bits
    // would not stop.
    ASSERT_EQ(::mkdir(about.c_str(), 0755), 0);
    run = Tool("import '" + whole + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(List()), ListBytes({kA, kB, kD, kF}));
    EXPECT_NE(run.err.find("still describes the previous list"), std::string::npos) << run.err;
    // The failed rewrite must not leave a file of its own inside the folder that took the name.
    EXPECT_TRUE(ListDir(about).empty());
}

TEST_F(ListServiceToolTest, WithoutAnAboutFileNoneIsMade) {
    const ToolRun run = Tool("import '" + Csv(dir, "new.csv", ListBytes({kF})) + "' --yes");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // The import leaves the list, its backup and the place index; an about file or a backup of one
    // would show up here as an extra name.
    EXPECT_EQ(DataFiles(),
              (std::vector<std::string>{"JIGYOSYO.CSV", "JIGYOSYO.CSV.bak", "places.idx"}));
}

TEST_F(ListServiceToolTest, ASecondWriterIsToldWhatHoldsTheList) {
    const std::string input = Csv(dir, "new.csv", ListBytes({kF}));
    const struct {
        const char* name;
        bool importing;
        const char* said;
    } cases[] = {
        {"a window", false, "a window is running"},
        {"another import", true, "another import is replacing the list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases hold the data folder. The second also passes a path named like an import's
        // temporary file, and that is all that separates the message about an import from the one
        // about a window.
        Holder held =
            HoldFolder(dir / "data", c.importing ? dir / "data/.JIGYOSYO.CSV.Ab12Cd" : "");
        const ToolRun run = Tool("import '" + input + "' --yes");
        Release(held);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(List()), ListBytes(kList));
    }
}

TEST_F(ListServiceToolTest, ChangesGoToTheListAsItIsWhenItIsHeld) {
    // Another writer put a new list in place after the window read its own.
    ProgramFolder window;
    // The list as the window first read it: kA alone. What is on disk changes later, inside
    // whileHeld.
    window.WriteSourceRecords({kA});
    // As the running program holds it for the window's whole life.
    const platform::FolderLock started(window.DataPath(""));
    ASSERT_TRUE(started.Owned());
    const std::string added = Csv(dir, "JADD.CSV", ListBytes({kF}));
    const std::string removed = Csv(dir, "JDEL.CSV", ListBytes({kB}));
    listimport::ImportRequest request;
    request.programFolder = window.path();
    request.fromWindow = true;
    request.files = {added, removed};
    // Starts at a value the tool does not return, so finding 1 at the end also shows that
    // whileHeld ran.
    int toolStatus = -1;
    std::string toolErr;
    request.whileHeld = [&] {
        // From here the list is kA, kB, kD. The changes must apply to it: less kB plus kF gives
        // kA, kD, kF, and the summary counts three offices before, not the one the window started
        // with.
        window.WriteSourceRecords(kList);
        // Meanwhile nobody else may write it.
        const ToolRun run =
            RunTool(window.path(), "import '" + added + "' --yes", "/dev/null", dir / "err");
        toolStatus = run.status;
        toolErr = run.err;
    };
    YesDialog dialog;
    const listimport::ImportOutcome outcome = listimport::ImportOfficeList(request, dialog);
    ASSERT_EQ(outcome.status, ImportStatus::replaced) << outcome.problem;
    EXPECT_EQ(ReadFile(window.DataPath("JIGYOSYO.CSV")), ListBytes({kA, kD, kF}));
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].before, 3u);
    EXPECT_EQ(toolStatus, 1);
    EXPECT_NE(toolErr.find("a window is running"), std::string::npos) << toolErr;
}

TEST_F(ListServiceToolTest, AnImportAskedToEndLeavesAWholeListAndNoTemporary) {
    // A list large enough that writing it takes a while.
    std::vector<std::string> big;
    for (int i = 0; i < 60000; ++i) {
        big.push_back(Office("13101", "会社" + std::to_string(i), "東京都", "千代田区", "大手町",
                             std::to_string(i), std::to_string(1000000 + i)));
    }
    const std::string input = Csv(dir, "big.csv", ListBytes(big));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        WriteFile(List(), ListBytes(kList));
        // The child becomes the tool itself without a shell between, so the signal sent later
        // reaches the import directly. If exec fails it ends with 127, which the check on the
        // status does not accept.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(SORVINDA_QUERY_TOOL, "sorvinda-query", "--data", dir.path().c_str(), "import",
                    input.c_str(), "--yes", nullptr);
            ::_exit(127);
        }
        // At the temporary file when it shows up in time, else whenever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < until) {
            // A name that starts with a dot is taken for the import's temporary file: seeing one
            // means that the new list is being written.
            for (const std::string& name : ListDir(dir / "data")) seen = seen || name[0] == '.';
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(child, round == 1 ? SIGINT : SIGTERM);
        // An ended child keeps its process id until it is waited for, so the kill above cannot
        // reach another process even when the import has already finished.
        int status = 0;
        ::waitpid(child, &status, 0);
        // Two endings are right: stopped by the signal, or finished with status 0 before it
        // arrived.
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << status;
        const std::string now = ReadFile(List());
        // The list is either the old one or the new one in full. A list cut short would match
        // neither.
        EXPECT_TRUE(now == ListBytes(kList) || now == ListBytes(big));
        for (const std::string& name : ListDir(dir / "data")) {
            EXPECT_TRUE(name == "JIGYOSYO.CSV" || name == "JIGYOSYO.CSV.bak") << name;
        }
    }
}

}  // namespace

namespace {

// An installed copy as an ordinary user meets it: the test becomes a user id nobody has (only
// root can), so the program folder is not its to write.
class InstalledCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // AsUser has to change its user id, which needs root. Skipping in SetUp also keeps the
        // test body from running.
        if (::geteuid() != 0) GTEST_SKIP() << "only root can become another user";
        ::mkdir((root / "app").c_str(), 0755);
        ::mkdir((root / "app/data").c_str(), 0755);
        WriteFile(root / "app/data/JIGYOSYO.CSV", ListBytes({kA}));
        ::mkdir((root / "home").c_str(), 0700);
        ::chown((root / "home").c_str(), kUser, kUser);
        ::chmod(root.path().c_str(), 0755);
    }
    // Runs `work` as the user, with HOME and the XDG folders in the test's home; gives what it
    // wrote, or "child failed".
    std::string AsUser(const std::function<std::string()>& work) {
        // The switch is made in a child process, so the test itself remains root and can go on
        // planting files and reading results.
        const testfiles::ChildRun run = testfiles::RunInChild([&](int out) {
            // The user id goes last: once it is no longer root's, the process may not change its
            // groups any more.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kUser, kUser, kUser) != 0 ||
                ::setresuid(kUser, kUser, kUser) != 0) {
                return 2;
            }
            ::setenv("HOME", (root / "home").c_str(), 1);
            ::unsetenv("XDG_DATA_HOME");
            ::unsetenv("XDG_CACHE_HOME");
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", (root / "home").c_str(), 1);
            const std::string said = work();
            return ::write(out, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0
                                                                                               : 3;
        });
        // A failed switch (2), a short write (3) and death by a signal all come out as the same
        // text, which no expected log matches.
        return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 ? run.said : "child failed";
    }
    // Gives the exit status as text for the log, or -1 when the command did not exit by itself.
    // The redirections added here drop its output, so a command that needs its messages kept goes
    // in parentheses with a redirection of its own.
    static std::string Run(const std::string& command) {
        const int raw = std::system((command + " >/dev/null 2>&1").c_str());
        return std::to_string(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
    }
    static constexpr uid_t kUser = 2'051'000'019u;
    TempDir root;
};

TEST_F(InstalledCopyTest, ChangesGoToTheUsersOwnListAsItIsNowAndOthersWait) {
    const std::string installedAbout =
        Sjis("バージョン 5.0.0\r\n事業所の個別郵便番号データ（見本）\r\n");
    WriteFile(root / "app/data/about.dat", installedAbout);
    const std::string added = Csv(root, "JADD.CSV", ListBytes({kF}));
    const std::string removed = Csv(root, "JDEL.CSV", ListBytes({kB}));
    const std::string whole = Csv(root, "whole.csv", ListBytes(kList));
    const std::string own = root / "home/.local/share/sorvinda/JIGYOSYO.CSV";
    const std::string said = AsUser([&] {
        // The window started on the installed list; then another shell, with a cache folder of
        // its own, brought in a whole list of the user's own.
        const std::string tool = SORVINDA_QUERY_TOOL;
        // This creates the user's own list, as the installed one is not the user's to write. From
        // then on the request below works on that list, though it names the installed folder.
        std::string log = Run("XDG_CACHE_HOME='" + (root / "home/c2") + "' " + tool + " import '" +
                              whole + "' --yes");
        listimport::ImportRequest request;
        request.programFolder = root / "app";
        request.fromWindow = true;
        request.files = {added, removed};
        // While the window replaces the list, nobody else may.
        request.whileHeld = [&] {
            // The tool runs with a different cache folder from the window's and must still be
            // turned away, so what keeps the two apart cannot depend on XDG_CACHE_HOME.
            log += " " + Run("XDG_CACHE_HOME='" + (root / "home/c2") + "' " + tool + " import '" +
                             whole + "' --yes");
        };
        YesDialog dialog;
        const listimport::ImportOutcome outcome = listimport::ImportOfficeList(request, dialog);
        log += " " + std::to_string(static_cast<int>(outcome.status));
        if (!dialog.shown.empty()) log += " " + std::to_string(dialog.shown[0].before);
        return log;
    });
    // In order: the first import succeeds (0), the one tried while the list is held fails (1), the
    // window's import replaces the list, and its summary counts the three offices of kList, not
    // the one installed.
    EXPECT_EQ(said, "0 1 " + std::to_string(static_cast<int>(ImportStatus::replaced)) + " 3");
    EXPECT_EQ(ReadFile(own), ListBytes({kA, kD, kF}));
    EXPECT_EQ(ReadFile(own + ".bak"), ListBytes(kList));
    EXPECT_EQ(ReadFile(root / "app/data/JIGYOSYO.CSV"), ListBytes({kA}));
    // The user's own copy of the about file describes the user's own list.
    EXPECT_EQ(ReadFile(root / "home/.local/share/sorvinda/about.dat"),
              Sjis("バージョン 5.0.0\r\n") + DescribedToday(3) + "\r\n");
    EXPECT_EQ(ReadFile(root / "app/data/about.dat"), installedAbout);
}

TEST_F(InstalledCopyTest, AListOfTheUsersOwnThatIsNotTheirsAloneIsNotRead) {
    const std::string folder = root / "home/.local/share/sorvinda";
    const std::string input = Csv(root, "whole.csv", ListBytes(kList));
    WriteFile(root / "other.csv", "another user's");
    const struct {
        const char* name;
        // Runs as root in the parent process, so a file it creates is root's until it is handed
        // over with chown.
        std::function<void(const std::string& file)> plant;
        int error;
        const char* said;
    } cases[] = {
        {"a link to another user's file",
         [&](const std::string& file) { ::symlink((root / "other.csv").c_str(), file.c_str()); },
         ELOOP, "it is a symbolic link"},
        {"another user's file",
         [](const std::string& file) {
             // Mode 0644 lets the user read the file, so it is refused for its owner and not
             // because it cannot be opened.
             WriteFile(file, "");
             ::chmod(file.c_str(), 0644);
         },
         EPERM, "it belongs to another user"},
        {"a file others may write to",
         [](const std::string& file) {
             // Here the owner is right and the write bits for others are the one ground for
             // refusal.
             WriteFile(file, "");
             ::chown(file.c_str(), kUser, kUser);
             ::chmod(file.c_str(), 0666);
         },
         EACCES, "others may write to it"},
    };
    for (const char* name : {"utf_ken_all.csv", "JIGYOSYO.CSV"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name);
            // Clears what the case before planted. The folders are then made anew, owned by the
            // user and closed to others, so that the file alone is at fault.
            std::filesystem::remove_all(root / "home/.local");
            for (const char* made :
                 {"home/.local", "home/.local/share", "home/.local/share/sorvinda"}) {
                ::mkdir((root / made).c_str(), 0700);
                ::chown((root / made).c_str(), kUser, kUser);
            }
            const std::string file = folder + "/" + name;
            c.plant(file);
            const std::string err = root / "home/err";
            const std::string said = AsUser([&] {
                // A refused file of the user's own is reported by path and error number, the
                // office list falls back to the installed one, and no area list is given.
                const platform::ProgramPlaces places = platform::ResolvePlaces(root / "app");
                std::string log = places.badOwnFile + " " + std::to_string(places.ownFileError);
                log += places.sourceList == root / "app/data/JIGYOSYO.CSV" ? " installed" : " own";
                log += platform::AreaListOf(places).empty() ? " none" : " areas";
                const std::string tool = SORVINDA_QUERY_TOOL;
                log += " " + Run("(" + tool + " area 1050011 2>'" + err + "')");
                // Appends to the file the lookup before it began, so both messages can be read.
                // The file lies in the user's home because the user has to be able to create it.
                log += " " + Run("(" + tool + " import '" + input + "' --yes 2>>'" + err + "')");
                return log;
            });
            // The two last figures are the exit statuses of the lookup and of the import: both
            // stop at the bad file, even though the installed list could be read.
            EXPECT_EQ(said, file + " " + std::to_string(c.error) + " installed none 1 1");
            const std::string told = ReadFile(err);
            EXPECT_NE(told.find("cannot use the file '" + file + "': " + c.said), std::string::npos)
                << told;
            EXPECT_FALSE(Exists(folder + "/JIGYOSYO.CSV.bak"));
        }
    }
    // Had an import followed the link and written through it, this text would be gone.
    EXPECT_EQ(ReadFile(root / "other.csv"), "another user's");
    EXPECT_NE(platform::OwnFileProblemJa("/x/utf_ken_all.csv", EPERM).find("ほかのユーザーのもの"),
              std::string::npos);
}

TEST_F(InstalledCopyTest, AFolderOthersMayWriteToIsNotReadAndNoHomeIsRefused) {
    const std::string input = Csv(root, "whole.csv", ListBytes(kList));
    // Another user's folder where the user's own list would be.
    ::mkdir((root / "shared").c_str(), 0777);
    ::mkdir((root / "shared/sorvinda").c_str(), 0755);
    // Made by root, so file and folder belong to another user although both can be read.
    WriteFile(root / "shared/sorvinda/JIGYOSYO.CSV", ListBytes({kF}));
    const std::string said = AsUser([&] {
        const std::string tool = SORVINDA_QUERY_TOOL;
        const std::string planted = "XDG_DATA_HOME='" + (root / "shared") + "' ";
        // The variable is set just for this call and cleared after it, so that the commands below
        // get it from their own prefix or not at all.
        const platform::ProgramPlaces places = [&] {
            ::setenv("XDG_DATA_HOME", (root / "shared").c_str(), 1);
            return platform::ResolvePlaces(root / "app");
        }();
        ::unsetenv("XDG_DATA_HOME");
        std::string log = places.sourceList == root / "app/data/JIGYOSYO.CSV" ? "installed" : "own";
        log += " " + std::to_string(places.ownListFolderError);
        log += " " + Run(planted + tool + " prefectures");
        log += " " + Run(planted + tool + " import '" + input + "' --yes");
        // No HOME and no home in the password database either.
        log += " " + Run("env -u HOME " + tool + " import '" + input + "' --yes");
        return log;
    });
    // After the installed list and EPERM come three failures: reading with the planted folder,
    // importing with it, and importing with no home at all.
    EXPECT_EQ(said, "installed " + std::to_string(EPERM) + " 1 1 1");
    EXPECT_EQ(ReadFile(root / "shared/sorvinda/JIGYOSYO.CSV"), ListBytes({kF}));
    // The refused import must not settle for another place in the user's home either.
    EXPECT_FALSE(Exists(root / "home/.local"));
}

// The address check needs the area list from the user's own folder: when that folder is
// refused, or there is none, it says which and why.
TEST_F(InstalledCopyTest, TheAddressCheckNamesTheFolderItRefuses) {
    ::mkdir((root / "shared").c_str(), 0777);
    ::mkdir((root / "shared/sorvinda").c_str(), 0755);
    WriteFile(root / "shared/sorvinda/utf_ken_all.csv", "");
    WriteFile(root / "list.csv", "東京都港区芝公園1,\n");
    const std::string said = AsUser([&] {
        // The exit status is printed by echo, since what pclose returns would be the status of
        // echo and not of the tool. Standard error goes to a file and is read from there.
        const std::string check = std::string(SORVINDA_QUERY_TOOL) + " check '" +
                                  (root / "list.csv") + "' --address 1 2>'" + (root / "home/err") +
                                  "'; echo $?";
        std::string log;
        for (const std::string& environment :
             {"XDG_DATA_HOME='" + (root / "shared") + "' ", std::string("env -u HOME ")}) {
            FILE* p = ::popen((environment + check).c_str(), "r");
            char status[16] = {};
            // Reads at most 15 bytes, enough for a status and its line break.
            const size_t n = std::fread(status, 1, sizeof status - 1, p);
            ::pclose(p);
            // Each run starts the error file afresh, so each turn adds its own status and message
            // and nothing from the turn before.
            log += std::string(status, n) + ReadFile(root / "home/err");
        }
        return log;
    });
    // Both runs end with status 1. The first names the folder and the reason it is refused; the
    // second has no folder to name and gives the two variables that could have supplied one.
    EXPECT_EQ(said, "1\nsorvinda-query: no area list is read from '" + (root / "shared/sorvinda") +
                        "': it belongs to another user" +
                        "\n1\nsorvinda-query: no folder to hold the area list: neither "
                        "XDG_DATA_HOME nor HOME names one\n");
}

}  // namespace
