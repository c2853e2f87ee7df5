// The query tool's lookups of areas by code and its search over both lists, run as a process on
// the sample office list and a small area list beside it.
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "sample_tool.h"
#include "test_support.h"

using testing_support::WriteFile;

namespace {

// Fills AreaRecord by position, so the order of the values matters: all are strings, and two
// swapped ones would still compile. The text stays in UTF-8, the form in which the list is stored.
std::string Area(const std::string& local, const std::string& code, const std::string& prefR,
                 const std::string& cityR, const std::string& townR, const std::string& pref,
                 const std::string& city, const std::string& town) {
    return testfiles::AreaRecord({local, code, prefR, cityR, townR, pref, city, town});
}

// Beside the sample offices: 港区芝 holds the office 1088790, whose town only this list reads.
const std::string kAreas =
    Area("01101", "0600042", "ホッカイドウ", "サッポロシチュウオウク",
         "オオドオリニシ（１−１９チョウメ）", "北海道", "札幌市中央区", "大通西（１〜１９丁目）") +
    Area("13101", "1000000", "トウキョウト", "チヨダク", "イカニケイサイガナイバアイ", "東京都",
         "千代田区", "以下に掲載がない場合") +
    Area("13103", "1050011", "トウキョウト", "ミナトク", "シバコウエン", "東京都", "港区",
         "芝公園") +
    Area("13103", "1050014", "トウキョウト", "ミナトク", "シバ", "東京都", "港区", "芝") +
    Area("13103", "1050014", "トウキョウト", "ミナトク", "シバ（ベッキ）", "東京都", "港区",
         "芝（別記）") +
    Area("13103", "1088790", "トウキョウト", "ミナトク", "シバウラ", "東京都", "港区", "芝浦");

// The area list is not there until a test calls WriteAreas, which lets tests also cover the tool
// without it.
class AreaQueryToolTest : public SampleToolTest {
  protected:
    void WriteAreas() { WriteFile(dir.path() + "/data/utf_ken_all.csv", kAreas); }
};

// A code may have several records: 1050014 prints two lines, in list order. A well-formed code
// with no record is an answer and not an error, so it prints 該当なし！ with status 0.
TEST_F(AreaQueryToolTest, AreaPrintsEveryRecordOfTheCodeAsStored) {
    WriteAreas();
    const struct {
        std::string args;
        std::string out;
    } cases[] = {
        {"area 1050011", "1050011\t東京都\t港区\t芝公園\tシバコウエン\n"},
        {"area 1050014",
         "1050014\t東京都\t港区\t芝\tシバ\n1050014\t東京都\t港区\t芝（別記）\tシバ（ベッキ）\n"},
        {"area 1000000",
         "1000000\t東京都\t千代田区\t以下に掲載がない場合\tイカニケイサイガナイバアイ\n"},
        {"area 0600042",
         "0600042\t北海道\t札幌市中央区\t大通西（１〜１９丁目）\tオオドオリニシ（１−１９チョウメ）"
         "\n"},
        {"area 1008791", "該当なし！\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Query(c.args);
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
}

// Without the list, even a good code fails, and the message names the command and the file to
// bring in.
TEST_F(AreaQueryToolTest, AreaRefusesABadCodeAndSaysHowToBringInTheList) {
    const ToolRun missing = Query("area 1050011");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("import"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("ken_all.zip"), std::string::npos) << missing.err;

    WriteAreas();
    // A hyphen, six digits, no code and two arguments. The list is in place by now, so the
    // arguments alone cause the refusal.
    for (const std::string args : {"area 105-0011", "area 105001", "area", "area 1 2"}) {
        const ToolRun run = Query(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_EQ(run.out, "") << args;
    }
}

// All words of a search must match, each in some field. In 〒105-001 こうえん the mark and hyphen are
// ignored and 105001 is taken as the start of a code, which fits 1050011 and 1050014; the reading,
// typed in hiragana, leaves only the first. Where an area and an office share a code, as with
// 1088790, the area comes first.
TEST_F(AreaQueryToolTest, SearchFindsAreasAndOfficesInCodeOrder) {
    WriteAreas();
    const struct {
        std::string args;
        std::string out;
    } cases[] = {
        // The office's town 芝 is read シバ only through the area list.
        {"search しば",
         "地域\t1050011\t東京都\t港区\t芝公園\n地域\t1050014\t東京都\t港区\t芝\n"
         "地域\t1050014\t東京都\t港区\t芝（別記）\n地域\t1088790\t東京都\t港区\t芝浦\n"
         "事業所\t1088790\t東京都\t港区\t芝５丁目７－１　見本証券株式会社\n"},
        // The placeholder shows no town and is not found by its reading.
        {"search 千代田区 1000", "地域\t1000000\t東京都\t千代田区\t\n"},
        {"search いかにけいさい", "該当なし！\n"},
        {"search 〒105-001 こうえん", "地域\t1050011\t東京都\t港区\t芝公園\n"},
        {"search 大通西 １９丁目", "地域\t0600042\t北海道\t札幌市中央区\t大通西（１〜１９丁目）\n"},
        // Offices keep what their own fields match.
        {"search 見本銀行 札幌",
         "事業所\t0608791\t北海道\t札幌市中央区\t大通西３丁目２　見本銀行　札幌支店\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Query(c.args);
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
}

// Unlike the area command, search still succeeds without the area list and answers from the
// offices alone.
TEST_F(AreaQueryToolTest, SearchWithoutAreasFindsOffices) {
    const ToolRun run = Query("search 見本証券");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "事業所\t1088790\t東京都\t港区\t芝５丁目７－１　見本証券株式会社\n");
}

// Each input line is a command and its argument parted by a tab, and gives one JSON line in the
// same order. A result of two records has CR LF between them and none at its end, unlike the plain
// command, which ends each record with a newline. A code not found is a result like the others and
// does not stop the batch.
TEST_F(AreaQueryToolTest, BatchAnswersAreaAndSearchJoinedWithCrLf) {
    WriteAreas();
    const ToolRun run =
        Query("batch", "area\t1050014\narea\t9999999\nsearch\tしばこう\ncode\t1088790\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"query\": [\"area\", \"1050014\"], \"result\": \"1050014\\t東京都\\t港区\\t芝\\t"
              "シバ\\r\\n1050014\\t東京都\\t港区\\t芝（別記）\\tシバ（ベッキ）\"}\n"
              "{\"query\": [\"area\", \"9999999\"], \"result\": \"該当なし！\"}\n"
              "{\"query\": [\"search\", \"しばこう\"], \"result\": \"地域\\t1050011\\t東京都\\t"
              "港区\\t芝公園\"}\n"
              "{\"query\": [\"code\", \"1088790\"], \"result\": \"東京都港区芝５丁目７－１　"
              "見本証券株式会社\"}\n");
}

}  // namespace
