// The query tool's import and update given Japan Post's area list: the kind told from the
// records, either form, the stored UTF-8 form, and refusals that leave the list as it was.
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "TestZip.h"
#include "sample_tool.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::WriteFile;

namespace {

// A line of the Shift-JIS form, from UTF-8 values with half-width readings.
std::string Line(const std::string& code, const std::string& townReading, const std::string& town) {
    // Sets only the code, town reading and town, with prefecture and city fixed. The whole record
    // is converted to Shift-JIS at once, so a caller can join several lines into one file, as
    // kList does.
    return Sjis(testfiles::AreaRecord({.code = code,
                                       .prefectureReading = "ﾄｳｷｮｳﾄ",
                                       .cityReading = "ﾐﾅﾄｸ",
                                       .townReading = townReading,
                                       .prefecture = "東京都",
                                       .city = "港区",
                                       .town = town}));
}

// Three lines but two records: the town of the second line leaves its bracket open, and the third,
// with the same code and reading, closes it. The reading is repeated whole on both lines, while
// the town is cut in two.
const std::string kList = Line("1050011", "ｼﾊﾞｺｳｴﾝ", "芝公園") +
                          Line("1050014", "ｼﾊﾞ(1-3ﾁｮｳﾒ)", "芝（１～３") +
                          Line("1050014", "ｼﾊﾞ(1-3ﾁｮｳﾒ)", "丁目）");
// What importing kList must write. The split town is joined, the reading is kept once, and
// half-width readings become full-width, so ｼﾊﾞ(1-3ﾁｮｳﾒ) turns into シバ（１−３チョウメ）. The range mark of
// the town changes as well, from ～ to 〜. Tests compare these bytes exactly.
const std::string kStored =
    testfiles::MinatoRecord("1050011", "シバコウエン", "芝公園") +
    testfiles::MinatoRecord("1050014", "シバ（１−３チョウメ）", "芝（１〜３丁目）");

// Gives the tests the paths of both lists under the data folder of dir, so each test can check the
// list it changed and the one that must stay as it was.
class AreaImportToolTest : public SampleToolTest {
  protected:
    std::string AreaList() const { return dir.path() + "/data/utf_ken_all.csv"; }
    std::string OfficeList() const { return dir.path() + "/data/JIGYOSYO.CSV"; }
    // Writes an archive with a single member and returns its path for the command line. Archive
    // and member names are given separately because some tests let only one of them tell the kind.
    // The check is EXPECT_TRUE since gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    std::string Zip(const std::string& name, const std::string& member, const std::string& bytes) {
        const std::string path = dir.path() + "/" + name;
        EXPECT_TRUE(testfiles::WriteZip(path, {{member, bytes}}));
        return path;
    }
};

TEST_F(AreaImportToolTest, EitherFormIsStoredInTheUtf8FormBesideTheOfficeList) {
    // Read before any import, to show later that bringing in areas leaves the office list byte for
    // byte the same.
    const std::string offices = ReadFile(OfficeList());
    const std::string shiftJis = Zip("ken_all.zip", "KEN_ALL.CSV", kList);
    ToolRun run = Query("import '" + shiftJis + "'");
    EXPECT_EQ(run.status, 1) << run.err;  // no --yes: nothing written
    // The count is of joined records, so the three lines of kList make 2.
    EXPECT_NE(run.out.find("areas: 0 -> 2"), std::string::npos) << run.out;
    EXPECT_FALSE(Exists(AreaList()));

    run = Query("import '" + shiftJis + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(AreaList()), kStored);
    EXPECT_EQ(ReadFile(OfficeList()), offices);
    // Looks the joined record up again through the tool. The reading is printed last, although the
    // record holds it before the names.
    EXPECT_EQ(Query("area 1050014").out,
              "1050014\t東京都\t港区\t芝（１〜３丁目）\tシバ（１−３チョウメ）\n");

    // The UTF-8 form, plain, gives the same bytes: nothing is written, not even a backup.
    WriteFile(dir.path() + "/utf_ken_all.csv", kStored);
    run = Query("import '" + dir.path() + "/utf_ken_all.csv' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("added: 0\nremoved: 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("nothing to change"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(AreaList()), kStored);
    // The first import had no earlier list to keep and the second writes nothing, so neither
    // leaves a backup.
    EXPECT_FALSE(Exists(AreaList() + ".bak"));
}

// Applies one good update and then tries bad ones on its result, each of which must leave that
// result untouched.
TEST_F(AreaImportToolTest, AMonthsChangesApplyAndBadFilesAreRefusedByTheirLine) {
    WriteFile(AreaList(), kStored);
    const std::string added =
        Zip("add_2603.zip", "ADD_2603.CSV", Line("1050012", "ｼﾊﾞﾀﾞｲﾓﾝ", "芝大門"));
    const std::string removed =
        Zip("del_2603.zip", "DEL_2603.CSV", Line("1050011", "ｼﾊﾞｺｳｴﾝ", "芝公園"));
    // Given the wrong way round, by their names.
    ToolRun run = Query("update '" + removed + "' '" + added + "' --yes");
    EXPECT_EQ(run.status, 1);
    // The added file comes first and the removed file second; swapped, they are refused and the
    // list is not touched.
    EXPECT_EQ(ReadFile(AreaList()), kStored);

    run = Query("update '" + added + "' '" + removed + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    // The removed 1050011 drops out and the added 1050012 goes to the end. It stands after
    // 1050014, so the list is not sorted by code.
    EXPECT_EQ(ReadFile(AreaList()),
              testfiles::MinatoRecord("1050014", "シバ（１−３チョウメ）", "芝（１〜３丁目）") +
                  testfiles::MinatoRecord("1050012", "シバダイモン", "芝大門"));
    // The backup holds the list as it was just before the update.
    EXPECT_EQ(ReadFile(AreaList() + ".bak"), kStored);
    // The baseline for the refusals below: 1050012 is in the list by now and 1050011 is gone.
    const std::string updated = ReadFile(AreaList());

    const struct {
        std::string what;
        std::string added;
        std::string removed;
        std::string said;
    } refused[] = {
        {"the same month again", added, removed, "line 1: the added record is already in the list"},
        {"a record left open", Zip("a1.zip", "ADD.CSV", Line("1050013", "ｱ", "芝（")), removed,
         "line 1: a split record is still open at the end"},
        {"a code of six digits", Zip("a2.zip", "ADD.CSV", kList + Line("105001", "ｱ", "芝")),
         removed, "line 4: postal code '105001'"},
        {"fourteen fields",
         Zip("a3.zip", "ADD.CSV", Line("1050013", "ｱ", "芝") + "1,2,3,4,5,6,7,8,9,0,0,0,0,0\r\n"),
         removed, "line 2: 14 fields"},
        {"a flag that is no digit",
         Zip("a4.zip", "ADD.CSV",
             Line("1050013", "ｱ", "芝") +
                 Sjis("13103,\"105  \",\"1050013\",\"ｱ\",\"ｲ\",\"ｳ\",\"東京都\","
                      "\"港区\",\"芝\",0,0,0,0,0,x\r\n")),
         removed, "line 2: flag 'x'"},
    };
    for (const auto& c : refused) {
        run = Query("update '" + c.added + "' '" + c.removed + "' --yes");
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << "\n" << run.err;
        // Checked after each case, so a partly applied update shows at once and the next case
        // starts from the same list.
        EXPECT_EQ(ReadFile(AreaList()), updated) << c.what;
    }
}

// An update takes one file of added and one of removed records. Pairs with equal contents, or with
// names of the same kind, are refused.
TEST_F(AreaImportToolTest, AMonthsChangesAreOneFileOfEachKind) {
    WriteFile(AreaList(), kStored);
    // Shared by two archives whose member names differ, so the archives themselves are not equal;
    // only the bytes of their members are.
    const std::string record = Line("1050012", "ｼﾊﾞﾀﾞｲﾓﾝ", "芝大門");
    const std::string added = Zip("utf_add_2603.zip", "UTF_ADD_2603.CSV", record);
    // Holds another record than the first added file, so the pair is refused for its names and not
    // for equal bytes.
    const std::string alsoAdded = Zip("add_2604.zip", "ADD_2604.CSV", Line("1050013", "ｱ", "芝"));
    const std::string removed = Zip("del_2603.zip", "DEL_2603.CSV", Line("1050011", "ｱ", "芝"));
    // Only the member name tells the kind here, and it does so in lower case.
    const std::string alsoRemoved = Zip("x.zip", "utf_del_2604.csv", Line("1050014", "ｱ", "芝"));
    const std::string copy = Zip("copy.zip", "COPY.CSV", record);
    // The first pair is both equal in bytes and named alike; the message about equal bytes is the
    // one expected.
    const struct {
        std::string first, second;
        const char* said;
    } cases[] = {
        {added, added, "hold the same bytes"},
        {copy, added, "hold the same bytes"},
        {added, alsoAdded, "are both named as added records"},
        {removed, alsoRemoved, "are both named as removed records"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Query("update '" + c.first + "' '" + c.second + "' --yes");
        EXPECT_EQ(run.status, 1) << c.first << " " << c.second;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(AreaList()), kStored);
    }
}

// With no record to count fields in, the kind can come only from the file name, in either form's
// spelling.
TEST_F(AreaImportToolTest, ABlankFileIsToldAsAnAreaFileByItsName) {
    WriteFile(AreaList(), kStored);
    for (const char* name : {"utf_ken_all.csv", "KEN_ALL.CSV"}) {
        for (const char* bytes : {"", "\r\n", "\r\n\r\n"}) {
            WriteFile(dir.path() + "/" + name, bytes);
            const ToolRun run = Query("import '" + dir.path() + "/" + name + "' --yes");
            EXPECT_EQ(run.status, 1) << name;
            EXPECT_NE(run.err.find("no area records"), std::string::npos) << run.err;
            // A blank line must not be reported as a record with a wrong number of fields.
            EXPECT_EQ(run.err.find("fields"), std::string::npos) << run.err;
            EXPECT_EQ(ReadFile(AreaList()), kStored);
        }
    }
    // A blank file of no telling name holds no records of either list.
    WriteFile(dir.path() + "/blank.csv", "\r\n");
    const ToolRun run = Query("import '" + dir.path() + "/blank.csv' --yes");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds no records"), std::string::npos) << run.err;
}

// The second import holds the same two records swapped. Nothing is added or removed, yet the list
// is rewritten in the new order.
TEST_F(AreaImportToolTest, TheSameRecordsInAnotherOrderAreSaidToBeJustThat) {
    const std::string first = Line("1050011", "ｼﾊﾞｺｳｴﾝ", "芝公園");
    const std::string second = Line("1050012", "ｼﾊﾞﾀﾞｲﾓﾝ", "芝大門");
    ToolRun run = Query("import '" + Zip("ken_all.zip", "KEN_ALL.CSV", first + second) + "' --yes");
    // An ASSERT, because the rest means nothing without a first list to compare with.
    ASSERT_EQ(run.status, 0) << run.err;
    run = Query("import '" + Zip("k2.zip", "KEN_ALL.CSV", second + first) + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("only the order of the records changes"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(AreaList()),
              testfiles::MinatoRecord("1050012", "シバダイモン", "芝大門") +
                  testfiles::MinatoRecord("1050011", "シバコウエン", "芝公園"));
}

TEST_F(AreaImportToolTest, AnUpdateNeedsAnAreaListAndOfficeFilesStillGoToTheOfficeList) {
    const std::string added = Zip("add.zip", "ADD_2603.CSV", Line("1050012", "ｼﾊﾞﾀﾞｲﾓﾝ", "芝大門"));
    // An empty member; the missing list is still what the update reports.
    const std::string removed = Zip("del.zip", "DEL_2603.CSV", "");
    ToolRun run = Query("update '" + added + "' '" + removed + "' --yes");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no area list"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(AreaList()));

    const std::string office = testfiles::Office("13103", "見本証券株式会社", "東京都", "港区",
                                                 "芝", "５丁目７－１", "1088790");
    run = Query("import '" + Zip("jigyosyo.zip", "JIGYOSYO.CSV", office + "\r\n") + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    // The import replaces the whole office list: only the one imported record is left of it.
    EXPECT_EQ(ReadFile(OfficeList()), office + "\r\n");
    EXPECT_FALSE(Exists(AreaList()));
}

}  // namespace
