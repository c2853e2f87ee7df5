/*
 * Checks how a new office list, or a month's added and removed records, is read, checked, planned
 * and put in place of the current list. The table of inputs is run twice: through PlanImport for
 * the exact problem and line, then through the tool as a process for its exit status, its output
 * and the files on disk. ApplyChanges and Compare are tested in memory on string views, with a
 * slow one-record-at-a-time version of the rule as the reference. Tests on the fixture start with
 * kList on disk and compare whole files byte for byte, so a case that replaces the list must put
 * it back before the next case that counts on it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestZip.h"
#include "data/import/ListImport.h"
#include "office_lists.h"
#include "platform/System.h"
#include "sample_tool.h"
#include "test_support.h"

using listimport::Problem;
using namespace office_lists;
using testfiles::ListBytes;
using testfiles::Office;
using testfiles::WriteZip;
using testing_support::Exists;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

const std::vector<std::string> kList = {kA, kB, kC, kD, kE};

// The views point into the strings of records and own nothing, so that vector must live as long as
// the views are read. This holds for the records ApplyChanges returns too, which is why the tests
// keep their lists in named variables.
std::vector<std::string_view> Views(const std::vector<std::string>& records) {
    return {records.begin(), records.end()};
}

// Copies the views into strings of their own, so that a result can be compared with the expected
// vector of strings in one EXPECT_EQ.
std::vector<std::string> Strings(const std::vector<std::string_view>& records) {
    return {records.begin(), records.end()};
}

class ListImportTest : public office_lists::ListFolderTest {
  protected:
    void SetUp() override { WriteList(kList); }
    // The exact bytes a refused run must leave in place, and the bytes the backup must hold after
    // the first replacement.
    static std::string Original() { return ListBytes(kList); }

    // Only the list and, after a replacement, its backup: no temporary file is left.
    void ExpectOnlyListFiles(bool backup) {
        // The comparison is on the whole vector, so an extra file, a missing one or another order
        // fails. The backup's name sorts after the list's.
        std::vector<std::string> expected{"JIGYOSYO.CSV"};
        if (backup) expected.push_back("JIGYOSYO.CSV.bak");
        EXPECT_EQ(DataFiles(), expected);
    }
};

// ---- reading and checking ----

struct InputCase {
    const char* name;
    // Run by the test, not while the table is built, so each case writes its files into a folder
    // of its own.
    std::function<std::string(const TempDir&)> make;  // gives the input's path
    Problem problem;
    // Counted from 1. A value of 0 means that the problem belongs to the input as a whole, and
    // then the message is not searched for a line number.
    size_t line;
    std::string expectedList;  // when accepted
};

// Writes the archive and returns its path. A failed write is recorded as a test failure but does
// not stop the caller, which still gets the path.
std::string Zip(const TempDir& d, const std::string& name,
                const std::vector<std::pair<std::string, std::string>>& members) {
    EXPECT_TRUE(WriteZip(d / name, members));
    return d / name;
}

// Against kList this keeps kA and kD, drops kB, kC and kE, and brings in kF. That is where the
// later "offices: 5 -> 3" comes from.
const std::vector<std::string> kNew = {kA, kD, kF};

std::vector<InputCase> InputCases() {
    // The makers that need these bytes capture them by value, because they run after this function
    // has returned and its locals are gone.
    const std::string good = ListBytes(kNew);
    return {
        {"good zip",
         [=](const TempDir& d) {
             return Zip(d, "jigyosyo.zip", {{"JIGYOSYO.CSV", good}});
         },
         Problem::none, 0, good},
        {"member in a folder, lower case, beside other files",
         [=](const TempDir& d) {
             // The member is found by its .csv ending whatever its folder or letter case, and
             // readme.txt does not count as a candidate.
             return Zip(d, "j.zip", {{"readme.txt", "x"}, {"list/jigyosyo.csv", good}});
         },
         Problem::none, 0, good},
        {"zip told by its bytes",
         [=](const TempDir& d) {
             // The archive is renamed to a name without an extension, so only its contents can
             // show that it is a zip. The opposite case is further down: j.zip holding "hello" is
             // reported as a corrupt zip, not read as plain CSV.
             Zip(d, "j.zip", {{"JIGYOSYO.CSV", good}});
             ::rename((d / "j.zip").c_str(), (d / "download").c_str());
             return d / "download";
         },
         Problem::none, 0, good},
        {"plain CSV", [=](const TempDir& d) { return Csv(d, "JIGYOSYO.CSV", good); }, Problem::none,
         0, good},
        {"plain CSV with LF only and no break at the end",
         [](const TempDir& d) { return Csv(d, "x.csv", kA + "\n" + kD + "\n" + kF); },
         Problem::none, 0, good},
        {"zip with two CSV files",
         [=](const TempDir& d) {
             // Both members hold the same good list, yet the input is refused: the import does not
             // choose between two CSV files. The mixed case of "OLD.Csv" shows that the ending is
             // compared without regard to case here as well.
             return Zip(d, "j.zip", {{"JIGYOSYO.CSV", good}, {"OLD.Csv", good}});
         },
         Problem::severalCsvMembers, 0, ""},
        {"zip with no CSV file",
         [=](const TempDir& d) {
             return Zip(d, "j.zip", {{"JIGYOSYO.TXT", good}});
         },
         Problem::noCsvMember, 0, ""},
        {"zip cut short",
         [=](const TempDir& d) {
             // A zip ends with the record that leads to its directory, so half of the file has
             // lost it. The list is put in three times to make the member longer.
             const std::string path = Zip(d, "j.zip", {{"JIGYOSYO.CSV", good + good + good}});
             const std::string bytes = ReadFile(path);
             WriteFile(path, bytes.substr(0, bytes.size() / 2));
             return path;
         },
         Problem::corruptZip, 0, ""},
        {"not a zip at all", [](const TempDir& d) { return Csv(d, "j.zip", "hello"); },
         Problem::corruptZip, 0, ""},
        {"a zip whose directory says 4 GB",
         [=](const TempDir& d) {
             const std::string path = Zip(d, "j.zip", {{"JIGYOSYO.CSV", good}});
             std::string bytes = ReadFile(path);
             // The member's size, in its own header and in the directory, without the 64-bit
             // record that size calls for.
             for (const size_t at : {size_t{22}, bytes.rfind("PK\x01\x02") + 24}) {
                 bytes.replace(at, 4, "\xFF\xFF\xFF\xFF");
             }
             WriteFile(path, bytes);
             return path;
         },
         Problem::declaredTooLarge, 0, ""},
        {"missing file", [](const TempDir& d) { return d / "nothing.csv"; }, Problem::unreadable, 0,
         ""},
        {"too few fields",
         [](const TempDir& d) {
             // The second record has only seven fields, and kD after it is good, so the reported
             // line must be 2 and not the end of the file.
             return Csv(d, "x.csv",
                        ListBytes({kA, "01101,\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"", kD}));
         },
         Problem::tooFewFields, 2, ""},
        {"an empty line inside",
         [](const TempDir& d) {
             // An empty line between records counts as a record with too few fields. A file made
             // of line breaks alone, further down, is an empty list instead and has no line
             // number.
             return Csv(d, "x.csv", ListBytes({kA, "", kD}));
         },
         Problem::tooFewFields, 2, ""},
        {"code with a hyphen",
         [](const TempDir& d) {
             // "100-860" is seven characters long, so a check of the length alone would let it
             // pass; the hyphen must be noticed.
             return Csv(d, "x.csv",
                        ListBytes({kA, kD, Office("1", "x", "東京都", "y", "z", "w", "100-860")}));
         },
         Problem::badCode, 3, ""},
        {"code of full-width digits",
         [](const TempDir& d) {
             // These are seven digits to a reader, but in Shift-JIS each takes two bytes and none
             // is an ASCII digit.
             return Csv(d, "x.csv",
                        ListBytes({Office("1", "x", "東京都", "y", "z", "w", "１００８６０４")}));
         },
         Problem::badCode, 1, ""},
        {"code of eight digits",
         [](const TempDir& d) {
             return Csv(d, "x.csv",
                        ListBytes({kA, Office("1", "x", "東京都", "y", "z", "w", "10086041")}));
         },
         Problem::badCode, 2, ""},
        {"bad Shift-JIS",
         [](const TempDir& d) {
             // 0x81 opens a two-byte character and 0x7F can never be its second byte, so the pair
             // is invalid although it stands at the end of an otherwise good record.
             return Csv(d, "x.csv", ListBytes({kA, kD + "\x81\x7f", kE}));
         },
         Problem::badShiftJis, 2, ""},
        {"bad Shift-JIS in a zip",
         [](const TempDir& d) {
             return Zip(d, "j.zip", {{"J.CSV", ListBytes({kA, kD, kE + "\x82"})}});
         },
         Problem::badShiftJis, 3, ""},
        {"UTF-8 with a byte-order mark",
         [](const TempDir& d) { return Csv(d, "x.csv", "\xEF\xBB\xBF" + ListBytes({kA})); },
         Problem::byteOrderMark, 1, ""},
        {"empty prefecture",
         [](const TempDir& d) {
             return Csv(d, "x.csv",
                        ListBytes({kA, Office("1", "x", "", "y", "z", "w", "1008604")}));
         },
         Problem::emptyPrefecture, 2, ""},
        {"prefecture that climbs out of its folder",
         [](const TempDir& d) {
             // As part of a path, ".." means the parent folder, so this name is refused even
             // though the field is not empty and holds no slash.
             return Csv(d, "x.csv", ListBytes({Office("1", "x", "..", "y", "z", "w", "1008604")}));
         },
         Problem::badPrefectureName, 1, ""},
        {"prefecture with a slash",
         [](const TempDir& d) {
             return Csv(d, "x.csv",
                        ListBytes({kA, Office("1", "x", "東京/都", "y", "z", "w", "1008604")}));
         },
         Problem::badPrefectureName, 2, ""},
        {"empty list", [](const TempDir& d) { return Csv(d, "x.csv", ""); }, Problem::emptyList, 0,
         ""},
        {"line breaks alone", [](const TempDir& d) { return Csv(d, "x.csv", "\r\n\n\r\n"); },
         Problem::emptyList, 0, ""},
        {"empty zip member",
         [](const TempDir& d) {
             return Zip(d, "j.zip", {{"JIGYOSYO.CSV", ""}});
         },
         Problem::emptyList, 0, ""},
    };
}

// Each input is judged first by PlanImport and then by the tool. The direct call gives the
// structured refusal, and the tool's run must agree with it and leave the files as that verdict
// demands.
TEST_F(ListImportTest, ImportRefusesBadInputsAndTheListStaysByteForByte) {
    for (const InputCase& c : InputCases()) {
        SCOPED_TRACE(c.name);
        // A new folder for every case, apart from the one with the list, so that inputs sharing a
        // name such as j.zip never meet and the check of the list's folder sees none of them.
        TempDir inputs;
        const std::string input = c.make(inputs);

        listimport::Plan plan;
        listimport::Refusal refusal;
        const bool accepted = listimport::PlanImport(input, List(), plan, refusal);
        EXPECT_EQ(accepted, c.problem == Problem::none);
        EXPECT_EQ(refusal.problem, c.problem);
        EXPECT_EQ(refusal.line, c.line);
        if (!accepted) {
            // The message names the input, the line and the cause.
            const std::string en = listimport::DescribeEn(refusal);
            const std::string ja = listimport::DescribeJa(refusal);
            EXPECT_NE(en.find(input), std::string::npos) << en;
            EXPECT_NE(ja.find(input), std::string::npos) << ja;
            if (c.line != 0) {
                EXPECT_NE(en.find("line " + std::to_string(c.line)), std::string::npos) << en;
                EXPECT_NE(ja.find(std::to_string(c.line) + " 行目"), std::string::npos) << ja;
            }
        } else {
            EXPECT_EQ(plan.list, c.expectedList);
        }

        // The whole road, as a user takes it: a refusal touches nothing.
        const ToolRun run = Tool("import '" + input + "' --yes");
        if (accepted) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadFile(List()), c.expectedList);
            EXPECT_EQ(ReadFile(List() + ".bak"), Original());
            // Puts the old list back and deletes the backup. Without this the next case would
            // start from the imported list, and a refused case would fail because a .bak file is
            // there.
            WriteFile(List(), Original());
            ::unlink((List() + ".bak").c_str());
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            // The tool must print the very sentence DescribeEn makes from the refusal found above,
            // so both ways have to name the same file, line and cause.
            EXPECT_NE(run.err.find(listimport::DescribeEn(refusal)), std::string::npos) << run.err;
            EXPECT_EQ(ReadFile(List()), Original());
            ExpectOnlyListFiles(false);
        }
    }
}

TEST_F(ListImportTest, MembersAndFilesOverTheLimitAreRefusedBeforeTheyAreRead) {
    // A small limit passed to ReadInput lets both sides of the boundary be tried cheaply: 4,096
    // bytes are accepted and 4,097 refused, in a zip and as a plain file. The bytes are just "x",
    // since ReadInput does not check records.
    const size_t limit = 4096;
    const std::string atLimit(limit, 'x');
    const std::string overLimit(limit + 1, 'x');
    const struct {
        std::string name;
        bool zip;
        const std::string& bytes;
        bool accepted;
    } cases[] = {
        {"at.zip", true, atLimit, true},
        {"over.zip", true, overLimit, false},
        {"at.csv", false, atLimit, true},
        {"over.csv", false, overLimit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.zip ? Zip(dir, c.name, {{"J.CSV", c.bytes}}) : Csv(dir, c.name, c.bytes);
        listimport::ListInput input;
        listimport::Refusal refusal;
        EXPECT_EQ(listimport::ReadInput(path, input, refusal, limit), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(input.bytes, c.bytes);
            // For a zip the reported name is that of the member, not of the archive. AddedIndex
            // depends on this when it tells added records from removed ones.
            EXPECT_EQ(input.name, c.zip ? "J.CSV" : c.name);
        } else {
            EXPECT_EQ(refusal.problem, Problem::tooLarge);
        }
    }

    // The real limit, with a member one byte over 64 MiB that compresses to little.
    std::string huge(listimport::kMaxListBytes + 1, '0');
    // The archive itself is small because the repeated zeros compress well, so a look at the
    // archive's own size would not catch it. What counts is the size of the member once unpacked.
    const std::string path = Zip(dir, "huge.zip", {{"JIGYOSYO.CSV", huge}});
    huge = {};
    const ToolRun run = Tool("import '" + path + "' --yes");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("too large"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(List()), Original());
    ExpectOnlyListFiles(false);
}

// ---- a month's changes ----

// The rule one record at a time, as the words say it.
std::vector<std::string> ApplyOneByOne(std::vector<std::string> list,
                                       const std::vector<std::string>& added,
                                       const std::vector<std::string>& removed) {
    // Each removal takes out one line at most, the first that is equal in full. A record that is
    // not in the list is passed over.
    for (const std::string& r : removed) {
        auto at = std::find(list.begin(), list.end(), r);
        if (at != list.end()) list.erase(at);
    }
    // Takes the text before the first comma as the sort key. Codes are compared as strings, which
    // gives numeric order because they all have five digits.
    const auto first = [](const std::string& r) { return r.substr(0, r.find(',')); };
    for (const std::string& a : added) {
        size_t pos = 0;
        // Goes from the back to the last record whose code is not greater, and inserts behind it;
        // with no such record, pos stays 0 and the new one goes to the front. For codes 01100,
        // 01101, 01202 and a new 01101, the scan passes 01202, stops at index 1 and inserts at 2.
        // Additions with equal codes therefore keep their own order, and an unsorted list still
        // has one clear answer.
        for (size_t i = list.size(); i-- > 0;) {
            if (!(first(list[i]) > first(a))) {
                pos = i + 1;
                break;
            }
        }
        list.insert(list.begin() + static_cast<long>(pos), a);
    }
    return list;
}

TEST(ApplyChangesTest, SmallListGivesExactlyTheExpectedList) {
    const std::string h = Office("01100", "最初の会社", "北海道", "札幌市", "北", "１", "0608600");
    const std::string f =
        Office("01101", "新しい会社", "北海道", "札幌市中央区", "南", "１", "0608610");
    const std::string j =
        Office("01101", "次の会社", "北海道", "札幌市中央区", "西", "２", "0608611");
    const std::string g =
        Office("13102", "中央の会社", "東京都", "中央区", "銀座", "１", "1048600");
    const std::string i = Office("47201", "南の会社", "沖縄県", "那覇市", "泉崎", "１", "9008600");
    // The same office under a new code.
    const std::string c2 =
        Office("01202", "函館港湾", "北海道", "函館市", "海岸町", "３", "0408699");
    const std::string missing =
        Office("01101", "ない会社", "北海道", "札幌市中央区", "東", "９", "0608699");

    // The additions are out of code order on purpose. Only f before j matters, since they share
    // 01101 and must come out in that order.
    const std::vector<std::string> added = {h, f, g, i, j, c2};
    const std::vector<std::string> removed = {kC, missing};
    const listimport::Applied applied =
        listimport::ApplyChanges(Views(kList), Views(added), Views(removed));
    // h has a lower code than all the rest and goes to the front. f and j follow kB, and c2 lands
    // where kC was taken out. g goes between kD and kE, and i comes last.
    const std::vector<std::string> expected = {h, kA, kB, f, j, c2, kD, g, kE, i};
    EXPECT_EQ(Strings(applied.records), expected);
    EXPECT_EQ(Strings(applied.records), ApplyOneByOne(kList, added, removed));
    // The positions are counted from 1, like lines of a file: "missing" is the second removal, so
    // the answer is 2 and not 1.
    EXPECT_EQ(applied.notInList, std::vector<size_t>{2});

    const listimport::Summary s = listimport::Compare(Views(kList), applied.records);
    EXPECT_EQ(s.before, 5u);
    EXPECT_EQ(s.after, 10u);
    // Six records came in and one went out, so 5 - 1 + 6 = 10. The pair kC and c2 counts once as a
    // change, which leaves five additions and no removal.
    EXPECT_EQ(s.added, 5u);
    EXPECT_EQ(s.removed, 0u);
    EXPECT_EQ(s.changed, 1u);
    EXPECT_EQ(s.prefectures,
              (std::vector<std::string>{Sjis("北海道"), Sjis("東京都"), Sjis("沖縄県")}));
}

TEST(ApplyChangesTest, RemovalsMatchWholeLinesOnceEachAndDuplicatesStay) {
    const std::string twice = Office("01101", "二つ", "北海道", "札幌市", "北", "１", "0608601");
    const std::vector<std::string> list = {kA, twice, twice, kD};
    // A record that differs only in a field the lookups never read is another record.
    std::string otherKana = kD;
    // The half-width reading is looked up in its Shift-JIS bytes, because that is how the record
    // is stored. kD has to contain it, or replace would throw on the position npos.
    otherKana.replace(otherKana.find(Sjis("ｼﾞｷﾞｮｳｼｮ")), Sjis("ｼﾞｷﾞｮｳｼｮ").size(), Sjis("ﾍﾞﾂ"));
    const listimport::Applied applied =
        listimport::ApplyChanges(Views(list), {}, Views({twice, otherKana}));
    // One removal takes one of the two equal lines and leaves the other. otherKana matches
    // nothing, so kD stays and the removal's position, 2, is reported.
    EXPECT_EQ(Strings(applied.records), (std::vector<std::string>{kA, twice, kD}));
    EXPECT_EQ(applied.notInList, std::vector<size_t>{2});
}

TEST(ApplyChangesTest, AgreesWithTheRuleOneRecordAtATime) {
    // The fixed seed makes every run use the same lists, so the round printed with a failure can
    // be run again.
    std::mt19937 random(20201231);
    const char* codes[] = {"01101", "01202", "04101", "13101", "13102", "27100", "47201"};
    // Two fields are enough here: ApplyChanges places a record by its first field and matches a
    // removal by the whole line. Serials from 100 mark additions and those from 200 mark removals
    // that cannot be in the list.
    const auto record = [&](int serial) {
        return std::string(codes[random() % 7]) + ",\"r" + std::to_string(serial) + "\"";
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> list, added, removed;
        const int n = static_cast<int>(random() % 30);
        for (int k = 0; k < n; ++k) list.push_back(record(k % 9));  // unsorted, with repeats
        // The bound is drawn again on each pass, so short runs are the most common. At most seven
        // additions can come out, since no draw exceeds 7.
        for (int k = 0; k < static_cast<int>(random() % 8); ++k) added.push_back(record(100 + k));
        for (int k = 0; k < static_cast<int>(random() % 6); ++k) {
            // The test for an empty list must come first, because the other branch takes a
            // remainder by list.size(). Otherwise about one removal in four is a record the list
            // does not hold.
            removed.push_back(list.empty() || random() % 4 == 0 ? record(200 + k)
                                                                : list[random() % list.size()]);
        }
        const listimport::Applied applied =
            listimport::ApplyChanges(Views(list), Views(added), Views(removed));
        ASSERT_EQ(Strings(applied.records), ApplyOneByOne(list, added, removed)) << round;
    }
}

TEST(CompareTest, CountsAddedRemovedAndCodeChanges) {
    std::string bNewCode =
        Office("01101", "北の商事", "北海道", "札幌市中央区", "大通西", "２－２", "0608690");
    // kB's office appears with another code, so it counts as changed and as neither added nor
    // removed: 5 + 1 - 2 = 4 offices remain.
    const std::vector<std::string> after = {kA, bNewCode, kD, kF};
    const listimport::Summary s = listimport::Compare(Views(kList), Views(after));
    EXPECT_EQ(s.before, 5u);
    EXPECT_EQ(s.after, 4u);
    EXPECT_EQ(s.added, 1u);    // kF
    EXPECT_EQ(s.removed, 2u);  // kC, kE
    EXPECT_EQ(s.changed, 1u);  // kB
    EXPECT_EQ(s.prefectures,
              (std::vector<std::string>{Sjis("北海道"), Sjis("東京都"), Sjis("大阪府")}));

    const listimport::Summary same = listimport::Compare(Views(kList), Views(kList));
    EXPECT_EQ(same.added + same.removed + same.changed, 0u);
    EXPECT_TRUE(same.prefectures.empty());
    EXPECT_NE(listimport::SummaryEn(same).find("offices: 5 -> 5"), std::string::npos);
}

TEST(ChangeFilesTest, AddedAndRemovedAreToldByTheirNames) {
    const struct {
        const char* first;
        const char* second;
        // The position of the added file, 0 or 1, or -1 when the names do not settle it. One
        // telling name is enough, as in "x.csv" with "JDEL.csv"; two neutral names, or two of the
        // same kind, give -1.
        int added;
    } cases[] = {
        {"JADD2012.CSV", "JDEL2012.CSV", 0},
        {"jdel2012.zip", "jadd2012.zip", 1},
        {"x.csv", "JDEL.csv", 0},
        {"Jadd.csv", "x.csv", 0},
        {"x.csv", "jAdD.csv", 1},
        {"a.csv", "b.csv", -1},
        {"JADD1.csv", "JADD2.csv", -1},
        {"JDEL1.csv", "jdel2.csv", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listimport::AddedIndex(c.first, c.second), c.added) << c.first << " " << c.second;
    }
    // A zip is told by its member.
    TempDir d;
    Zip(d, "2012a.zip", {{"JADD2012.CSV", ListBytes({kF})}});
    Zip(d, "2012b.zip", {{"JDEL2012.CSV", ListBytes({kC})}});
    // The archives' own names say nothing. InputName looks inside, and since the removed file is
    // passed first the answer is 1.
    EXPECT_EQ(listimport::AddedIndex(listimport::InputName(d / "2012b.zip"),
                                     listimport::InputName(d / "2012a.zip")),
              1);
}

TEST_F(ListImportTest, AWholeListReplacesAnyCurrentListButChangesNeedAGoodOne) {
    const std::string input = Csv(dir, "new.csv", ListBytes(kNew));
    const std::string added = Csv(dir, "add.csv", ListBytes({kF}));
    // An empty file is a valid half of an update, meaning that nothing is removed. As a whole list
    // the same file would be refused.
    const std::string removed = Csv(dir, "del.csv", "");
    const struct {
        const char* name;
        std::function<void()> make;
        // How many offices the import's summary reports for the old list. A missing list counts as
        // 0, and the damaged one still counts its three lines, bad line included.
        size_t before;
        Problem update;
    } cases[] = {
        {"good", [&] { WriteFile(List(), Original()); }, 5, Problem::none},
        {"missing", [&] { ::unlink(List().c_str()); }, 0, Problem::unreadable},
        {"bad line 2",
         [&] {
             WriteFile(List(), ListBytes({kA, "x", kC}));
         },
         3, Problem::tooFewFields},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        listimport::Plan plan;
        listimport::Refusal refusal;
        ASSERT_TRUE(listimport::PlanImport(input, List(), plan, refusal));
        EXPECT_EQ(plan.summary.before, c.before);
        EXPECT_EQ(plan.summary.after, kNew.size());
        EXPECT_EQ(plan.list, ListBytes(kNew));

        // Changes are applied to the current list, so it must be readable and correct in every
        // line. A whole import needs nothing from it but a count, so it succeeds in all three
        // cases.
        EXPECT_EQ(listimport::PlanUpdate(added, removed, List(), plan, refusal),
                  c.update == Problem::none);
        EXPECT_EQ(refusal.problem, c.update);
        if (c.update != Problem::none) {
            // The refusal has to blame the current list and not either of the change files, which
            // are good.
            EXPECT_EQ(refusal.file, List());
        } else {
            EXPECT_EQ(plan.list, ListBytes({kA, kB, kC, kD, kE, kF}));
        }
    }
}

TEST(SummaryTest, NamesTheRemovedRecordsThatWereNotInTheList) {
    listimport::Summary s;
    s.before = 3;
    s.after = 4;
    s.added = 1;
    s.prefectures = {Sjis("北海道")};
    // These are line numbers in the file of removed records. The Japanese summary joins them with
    // a comma and a space, the English one with a space only.
    s.notInList = {2, 5};
    const std::string ja = listimport::SummaryJa(s);
    EXPECT_NE(ja.find("事業所の数：3 → 4"), std::string::npos) << ja;

    // Counts of thousands with separators, as Japanese texts write them.
    listimport::Summary large = s;
    large.before = 22245;
    large.after = 1022245;
    large.added = 1000;
    const std::string grouped = listimport::SummaryJa(large);
    EXPECT_NE(grouped.find("事業所の数：22,245 → 1,022,245"), std::string::npos) << grouped;
    EXPECT_NE(grouped.find("追加：1,000"), std::string::npos) << grouped;
    const struct {
        std::uint64_t count;
        const char* text;
    } counts[] = {{0, "0"},          {999, "999"},        {1000, "1,000"},
                  {22245, "22,245"}, {100000, "100,000"}, {1234567, "1,234,567"}};
    // The groups of three are counted from the right, so the first may be shorter: 22245 becomes
    // 22,245. 999 and 1000 stand on either side of the first separator, and 100000 must not begin
    // with one.
    for (const auto& c : counts) EXPECT_EQ(listimport::Grouped(c.count), c.text);
    EXPECT_NE(ja.find("変更のある都道府県：北海道"), std::string::npos) << ja;
    EXPECT_NE(ja.find("一覧にない削除データ：2 件（行 2, 5）"), std::string::npos) << ja;
    const std::string en = listimport::SummaryEn(s);
    EXPECT_NE(en.find("removed records not in the list: 2 (lines 2 5)"), std::string::npos) << en;
}

// ---- the query tool ----

TEST_F(ListImportTest, ToolImportsOnlyWithYesAndKeepsOnlyTheLastList) {
    const std::string input = Zip(dir, "jigyosyo.zip", {{"JIGYOSYO.CSV", ListBytes(kNew)}});
    // Without --yes the tool shows what would change, names the missing option and exits with 1,
    // leaving the list as it was and making no backup.
    ToolRun run = Tool("import '" + input + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("offices: 5 -> 3"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(List()), Original());
    ExpectOnlyListFiles(false);

    run = Tool("import '" + input + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("offices: 5 -> 3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("prefectures touched: 北海道 東京都 大阪府"), std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFile(List()), ListBytes(kNew));
    EXPECT_EQ(ReadFile(List() + ".bak"), Original());

    const std::string second = Csv(dir, "second.csv", ListBytes({kE}));
    run = Tool("import --yes '" + second + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(List()), ListBytes({kE}));
    // The second import overwrites the backup: it now holds the list from just before, and the
    // original is gone.
    EXPECT_EQ(ReadFile(List() + ".bak"), ListBytes(kNew));
    ExpectOnlyListFiles(true);

    // And the new list is the one the lookups read.
    run = Tool("prefectures");
    // The list now holds only kE, so one prefecture is printed, in UTF-8 although the file is in
    // Shift-JIS.
    EXPECT_EQ(run.out, "東京都\n");
}

TEST_F(ListImportTest, ToolAppliesChangesAndReportsRemovedRecordsNotInTheList) {
    const std::string missing =
        Office("01101", "ない会社", "北海道", "札幌市中央区", "東", "９", "0608699");
    const std::string added = Zip(dir, "a.zip", {{"JADD2012.CSV", ListBytes({kF})}});
    // LF only: the match ignores how lines end.
    const std::string removed = Csv(dir, "JDEL2012.CSV", kB + "\n" + missing + "\n");
    const ToolRun run = Tool("update '" + added + "' '" + removed + "' --yes");
    EXPECT_EQ(run.status, 0) << run.err;
    // kB goes and kF comes, so the count stays at 5. The unknown record does not stop the update;
    // it is reported by its line in the removed file, which is 2.
    EXPECT_EQ(ReadFile(List()), ListBytes({kA, kC, kD, kE, kF}));
    EXPECT_EQ(ReadFile(List() + ".bak"), Original());
    EXPECT_NE(run.out.find("offices: 5 -> 5"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("removed records not in the list: 1 (lines 2)"), std::string::npos)
        << run.out;

    // A pair the wrong way round, by the names Japan Post gives them, is refused.
    WriteFile(List(), Original());
    const ToolRun swapped = Tool("update '" + removed + "' '" + added + "' --yes");
    EXPECT_EQ(swapped.status, 1);
    EXPECT_NE(swapped.err.find("give the added records first"), std::string::npos) << swapped.err;
    EXPECT_EQ(ReadFile(List()), Original());

    // A bad change file is refused as a whole list would be.
    WriteFile(List(), Original());
    const std::string bad = Csv(dir, "JADD.CSV", ListBytes({kF, "27205,x"}));
    const ToolRun refused = Tool("update '" + bad + "' '" + removed + "' --yes");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("line 2"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(List()), Original());
}

TEST_F(ListImportTest, ToolRefusesWhileAWindowHoldsTheFolder) {
    const std::string input = Csv(dir, "new.csv", ListBytes(kNew));
    Holder held = HoldFolder(dir / "data", "");
    const ToolRun run = Tool("import '" + input + "' --yes");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("window is running"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(List()), Original());

    // The same command succeeds once the folder is let go, which shows that the hold was the only
    // cause of the refusal.
    Release(held);
    const ToolRun after = Tool("import '" + input + "' --yes");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(ReadFile(List()), ListBytes(kNew));
}

TEST_F(ListImportTest, ToolRefusesWrongUse) {
    // import takes one file and update takes two. --yes does not count as a file, so "update --yes
    // a" is still one short.
    for (const char* args : {"import", "import a b", "update a", "update --yes a"}) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_NE(run.err.find("usage"), std::string::npos) << args;
    }
    EXPECT_EQ(ReadFile(List()), Original());
}

// ---- the national list ----

TEST_F(ListImportTest, NationalListImportedAndItsChangesAppliedBothWays) {
    const std::string source = std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV";
    if (!Exists(source)) GTEST_SKIP() << "national list not found at " << source;
    const std::string national = ReadFile(source);
    std::vector<std::string> records;
    // Cuts at each CR LF and steps two bytes past it, so the file has to end with a break as well.
    // The assertion below proves that joining the records again gives the same bytes.
    for (size_t start = 0; start < national.size();) {
        const size_t end = national.find("\r\n", start);
        records.push_back(national.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(ListBytes(records), national);

    // Records that close a run of their local government code go back to where they were.
    const auto first = [](const std::string& r) { return r.substr(0, r.find(',')); };
    std::vector<size_t> picked;
    for (size_t i = 0; i + 1 < records.size() && picked.size() < 6; i += records.size() / 7) {
        // From each starting point, go on to the last record before the code rises. An addition is
        // placed behind all records of its code, so one taken from the middle of a run would come
        // back at its end and the bytes would differ.
        size_t j = i;
        while (j + 1 < records.size() && !(first(records[j]) < first(records[j + 1]))) ++j;
        picked.push_back(j);
    }
    picked.push_back(records.size() - 1);
    std::vector<std::string> moved, rest;
    // picked is in ascending order, so one pass with a single index k splits the records into
    // moved and rest.
    for (size_t i = 0, k = 0; i < records.size(); ++i) {
        if (k < picked.size() && picked[k] == i) {
            moved.push_back(records[i]);
            ++k;
        } else {
            rest.push_back(records[i]);
        }
    }
    // Six picks and the last record. Had two starting points fallen in the same run, the pick
    // would repeat, k would stay on it and fewer records would be moved; this stops the test
    // before that misleads it.
    ASSERT_EQ(moved.size(), 7u);

    const std::string zip = Zip(dir, "jigyosyo.zip", {{"JIGYOSYO.CSV", ListBytes(rest)}});
    ToolRun run = Tool("import '" + zip + "' --yes");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(List()), ListBytes(rest));
    EXPECT_NE(run.out.find("offices: 5 -> " + std::to_string(rest.size())), std::string::npos)
        << run.out;

    const std::string added = Csv(dir, "moved.csv", ListBytes(moved));
    const std::string none = Csv(dir, "empty.csv", "");
    run = Tool("update '" + added + "' '" + none + "' --yes");
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not both whole
    // lists.
    EXPECT_TRUE(ReadFile(List()) == national) << "the national list is not back as it was";
    EXPECT_NE(run.out.find("added: 7\nremoved: 0\ncode changed: 0"), std::string::npos) << run.out;

    // The same two files in the other order now undo the change. Neither moved.csv nor empty.csv
    // tells its kind by name, so the order of the arguments decides.
    run = Tool("update '" + none + "' '" + added + "' --yes");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadFile(List()) == ListBytes(rest));
    EXPECT_NE(run.out.find("removed: 7"), std::string::npos) << run.out;
}

// A month's two files that are not one of each: the refusal says so, then what they must be.
TEST(ListImportWords, TwoFilesNotOneOfEachSayWhatAMonthIs) {
    const std::string jaTail = "追加分と削除分のファイルを 1 つずつ選んでください。";
    const std::string enTail =
        "; a month's changes are one file of added records and one of removed records";
    const struct {
        Problem problem;
        // With 0 the message leaves the line out; with 3 it goes right after the first file's
        // name.
        std::size_t line;
        std::string ja;
        std::string en;
    } cases[] = {
        {Problem::sameBytes, 0, "「a.csv」と「b.csv」は同じ内容です。",
         "'a.csv' and 'b.csv' hold the same bytes"},
        {Problem::bothAdded, 0, "「a.csv」と「b.csv」はどちらも名前から追加分のファイルです。",
         "'a.csv' and 'b.csv' are both named as added records"},
        {Problem::bothRemoved, 3,
         "「a.csv」の 3 行目と「b.csv」はどちらも名前から削除分のファイルです。",
         "'a.csv' line 3 and 'b.csv' are both named as removed records"},
    };
    for (const auto& c : cases) {
        listimport::Refusal refusal;
        refusal.problem = c.problem;
        refusal.file = "a.csv";
        refusal.line = c.line;
        // For these problems detail holds the name of the second file, while file and line
        // describe the first.
        refusal.detail = "b.csv";
        EXPECT_EQ(listimport::DescribeJa(refusal), c.ja + jaTail);
        EXPECT_EQ(listimport::DescribeEn(refusal), c.en + enTail);
    }
}

}  // namespace
