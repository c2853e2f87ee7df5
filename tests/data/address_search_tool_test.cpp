// The query tool's search reading its query as an address, run as a process: on the sample
// office list with a small area list beside it, on the national lists when they are there, and
// with the city names an import of a newer area list retires.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "sample_tool.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

const std::string kData = SORVINDA_NATIONAL_DATA_DIR;

std::string Area(const std::string& local, const std::string& code, const std::string& pref,
                 const std::string& city, const std::string& town) {
    return testfiles::AreaRecord(
        {.local = local, .code = code, .prefecture = pref, .city = city, .town = town});
}

// Beside the sample offices, whose 見本証券 is at 港区芝５丁目７－１ (1088790).
const std::string kAreas =
    Area("01101", "0600001", "北海道", "札幌市中央区", "北一条西（１〜１９丁目）") +
    Area("01101", "0600042", "北海道", "札幌市中央区", "大通西（１〜１９丁目）") +
    Area("13101", "1000000", "東京都", "千代田区", "以下に掲載がない場合") +
    Area("13101", "1000004", "東京都", "千代田区", "大手町") +
    Area("13103", "1050011", "東京都", "港区", "芝公園") +
    Area("13103", "1050014", "東京都", "港区", "芝") +
    Area("13103", "1088790", "東京都", "港区", "芝浦") +
    Area("22131", "4300935", "静岡県", "浜松市中央区", "伝馬町") +
    Area("26104", "6048171", "京都府", "京都市中京区", "虎屋町") +
    Area("26104", "6048000", "京都府", "京都市中京区", "以下に掲載がない場合");

class AddressSearchToolTest : public SampleToolTest {
  protected:
    void SetUp() override {
        SampleToolTest::SetUp();
        WriteFile(dir.path() + "/data/utf_ken_all.csv", kAreas);
    }
};

TEST_F(AddressSearchToolTest, AnAddressListsItsRecordFirstThenTheHitsOnce) {
    const struct {
        std::string query;
        std::string out;
    } cases[] = {
        // Read as the check reads it: 丁目, block, 条 in kanji, streets, a former ward.
        {"東京都港区芝公園4丁目", "地域\t1050011\t東京都\t港区\t芝公園\n"},
        {"北海道札幌市中央区北1条西2丁目",
         "地域\t0600001\t北海道\t札幌市中央区\t北一条西（１〜１９丁目）\n"},
        {"京都府京都市中京区烏丸通御池下る虎屋町", "地域\t6048171\t京都府\t京都市中京区\t虎屋町\n"},
        {"静岡県浜松市中区伝馬町３１１－１４", "地域\t4300935\t静岡県\t浜松市中央区\t伝馬町\n"},
        // The town's record goes before the office the text finds.
        {"東京都港区芝5丁目7-1",
         "地域\t1050014\t東京都\t港区\t芝\n"
         "事業所\t1088790\t東京都\t港区\t芝５丁目７－１　見本証券株式会社\n"},
        // Ahead of hits with lower codes, and not again among them.
        {"港区芝",
         "地域\t1050014\t東京都\t港区\t芝\n地域\t1050011\t東京都\t港区\t芝公園\n"
         "地域\t1088790\t東京都\t港区\t芝浦\n"
         "事業所\t1088790\t東京都\t港区\t芝５丁目７－１　見本証券株式会社\n"},
        {"東京都 港区 芝公園", "地域\t1050011\t東京都\t港区\t芝公園\n"},
        // No town read: a city alone, or a town the list lacks, whose default code the check
        // gives only with 要確認: the hits as ever.
        {"港区",
         "地域\t1050011\t東京都\t港区\t芝公園\n地域\t1050014\t東京都\t港区\t芝\n"
         "事業所\t1068790\t東京都\t港区\t六本木６丁目１０－１　見本通信株式会社\n"
         "地域\t1088790\t東京都\t港区\t芝浦\n"
         "事業所\t1088790\t東京都\t港区\t芝５丁目７－１　見本証券株式会社\n"},
        {"東京都千代田区霞が関1-1", "該当なし！\n"},
        {"京都府京都市中京区烏丸通御池下る見本町", "該当なし！\n"},
        {"大手町",
         "地域\t1000004\t東京都\t千代田区\t大手町\n"
         "事業所\t1008791\t東京都\t千代田区\t大手町２丁目３－４　見本銀行　本店\n"
         "事業所\t1008791\t東京都\t千代田区\t大手町２丁目３－４　見本共済会\n"
         "事業所\t1008791\t東京都\t千代田区\t大手町２丁目３－４　見本信託株式会社\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Query("search " + c.query);
        EXPECT_EQ(run.status, 0) << c.query << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.query;
    }
}

TEST_F(AddressSearchToolTest, BatchReadsEachQueryAsAnAddress) {
    const ToolRun run = Query(
        "batch", "search\t港区 芝\nsearch\t京都市中京区烏丸通御池下ル虎屋町\nsearch\t見本証券\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"query\": [\"search\", \"港区 芝\"], \"result\": \"地域\\t1050014\\t東京都\\t"
              "港区\\t芝\\r\\n地域\\t1050011\\t東京都\\t港区\\t芝公園\\r\\n地域\\t1088790\\t"
              "東京都\\t港区\\t芝浦\\r\\n事業所\\t1088790\\t東京都\\t港区\\t芝５丁目７－１　"
              "見本証券株式会社\"}\n"
              "{\"query\": [\"search\", \"京都市中京区烏丸通御池下ル虎屋町\"], \"result\": "
              "\"地域\\t6048171\\t京都府\\t京都市中京区\\t虎屋町\"}\n"
              "{\"query\": [\"search\", \"見本証券\"], \"result\": \"事業所\\t1088790\\t東京都\\t"
              "港区\\t芝５丁目７－１　見本証券株式会社\"}\n");
}

// The first line of a search's answer, and how often it stands in the answer.
struct FirstHit {
    std::string line;
    size_t times = 0;
};
FirstHit FirstOf(const std::string& out) {
    FirstHit first{out.substr(0, out.find('\n')), 0};
    for (size_t at = 0; (at = out.find(first.line + "\n", at)) != std::string::npos; ++at) {
        if (at == 0 || out[at - 1] == '\n') ++first.times;
    }
    return first;
}

TEST_F(AddressSearchToolTest, NationalListsGiveTheCheckedRecordFirst) {
    if (!Exists(kData + "/utf_ken_all-2026-03.zip") || !Exists(kData + "/JIGYOSYO-2020.CSV")) {
        GTEST_SKIP() << "no national lists in " << kData;
    }
    WriteFile(dir.path() + "/data/JIGYOSYO.CSV", ReadFile(kData + "/JIGYOSYO-2020.CSV"));
    std::remove((dir.path() + "/data/utf_ken_all.csv").c_str());
    const ToolRun imported = Query("import '" + kData + "/utf_ken_all-2026-03.zip' --yes");
    ASSERT_EQ(imported.status, 0) << imported.err;
    const struct {
        std::string query;
        std::string first;
    } cases[] = {
        {"東京都港区芝公園4丁目", "地域\t1050011\t東京都\t港区\t芝公園"},
        {"札幌市中央区北1条西2丁目", "地域\t0600001\t北海道\t札幌市中央区\t北一条西"},
        {"京都府京都市中京区烏丸通御池下る虎屋町", "地域\t6048171\t京都府\t京都市中京区\t虎屋町"},
        {"京都市中京区高倉通錦小路上ル貝屋町５５９", "地域\t6048126\t京都府\t京都市中京区\t貝屋町"},
        {"静岡県浜松市中区伝馬町", "地域\t4300935\t静岡県\t浜松市中央区\t伝馬町"},
        {"青森県弘前市大字山王町２－５", "地域\t0368341\t青森県\t弘前市\t山王町"},
        {"香川県仲多度郡琴平町２８３番地の１", "地域\t7660002\t香川県\t仲多度郡琴平町\t"},
    };
    // One batch: the reading of addresses is made once.
    std::string queries;
    for (const auto& c : cases) queries += "search\t" + c.query + "\n";
    const ToolRun run = Query("batch", queries);
    EXPECT_EQ(run.status, 0) << run.err;
    size_t at = 0;
    for (const auto& c : cases) {
        const size_t end = run.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << c.query;
        std::string answer = run.out.substr(at, end - at);
        at = end + 1;
        // The result's text, its escaped tabs and line breaks as the search prints them.
        const std::string kResult = "\"result\": \"";
        ASSERT_NE(answer.find(kResult), std::string::npos) << answer;
        answer = answer.substr(answer.find(kResult) + kResult.size());
        answer.resize(answer.size() - 2);
        std::string text;
        for (size_t i = 0; i < answer.size(); ++i) {
            if (answer.compare(i, 2, "\\t") == 0) {
                text += '\t';
                ++i;
            } else if (answer.compare(i, 4, "\\r\\n") == 0) {
                text += '\n';
                i += 3;
            } else {
                text += answer[i];
            }
        }
        const FirstHit first = FirstOf(text + "\n");
        EXPECT_TRUE(first.line.starts_with(c.first)) << c.query << "\n" << text;
        EXPECT_EQ(first.times, 1u) << c.query << "\n" << text;
    }
    // 芝公園 alone is no address: the hits in code order, offices and areas as ever.
    const ToolRun plain = Query("search 芝公園");
    EXPECT_TRUE(plain.out.starts_with("地域\t1050011\t東京都\t港区\t芝公園\n")) << plain.out;
}

// Imported one after the other, the two lists the shipped table was made from retire the very
// names it holds.
TEST_F(AddressSearchToolTest, NationalImportsRetireTheNamesOfTheShippedTable) {
    const std::string older = kData + "/ken_all-2023-10.zip",
                      newer = kData + "/ken_all-2026-03.zip";
    if (!Exists(older) || !Exists(newer)) GTEST_SKIP() << "no national area lists in " << kData;
    std::remove((dir.path() + "/data/utf_ken_all.csv").c_str());
    ASSERT_EQ(Query("import '" + older + "' --yes").status, 0);
    const ToolRun imported = Query("import '" + newer + "' --yes");
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The shipped table's lines, {"A", "B", "C", "D"}, as the table beside the list writes them.
    const std::string inc =
        ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/../data/address/FormerNames.inc");
    std::string shipped;
    for (size_t at = inc.find("\n{\""); at != std::string::npos; at = inc.find("\n{\"", at + 1)) {
        std::string_view line = std::string_view(inc).substr(at + 3);
        line = line.substr(0, line.find("\"},"));
        for (size_t q; (q = line.find("\", \"")) != std::string_view::npos;
             line.remove_prefix(q + 4)) {
            shipped += std::string(line.substr(0, q)) + '\t';
        }
        shipped += std::string(line) + '\n';
    }
    EXPECT_GT(shipped.size(), 1000u);
    EXPECT_EQ(ReadFile(dir.path() + "/data/former_names.tsv"), shipped);
}

// An import of a newer area list keeps the city names it retires beside the list; the check
// and the search read them.
TEST_F(AddressSearchToolTest, AnImportAddsTheCityNamesItRetires) {
    const std::string older =
        Area("22131", "4390001", "見本県", "見本市東区", "以下に掲載がない場合") +
        Area("22131", "4390011", "見本県", "見本市東区", "見本町") +
        Area("22131", "4390012", "見本県", "見本市東区", "湖畔（１〜３丁目）") +
        Area("22132", "4390021", "見本県", "見本市西区", "西町");
    const std::string newer =
        Area("22138", "4390001", "見本県", "見本市中央区", "以下に掲載がない場合") +
        Area("22138", "4390011", "見本県", "見本市中央区", "見本町") +
        Area("22138", "4390012", "見本県", "見本市中央区", "湖畔（１〜３丁目）") +
        Area("22132", "4390021", "見本県", "見本市西区", "西町");
    // Later the west ward goes the same way; the names retired before stay.
    const std::string newest = newer.substr(0, newer.rfind("22132")) +
                               Area("22138", "4390021", "見本県", "見本市中央区", "西町");
    const std::string lists = dir.path() + "/lists";
    ::mkdir(lists.c_str(), 0755);
    WriteFile(lists + "/older.csv", older);
    WriteFile(lists + "/newer.csv", newer);
    WriteFile(lists + "/newest.csv", newest);
    std::remove((dir.path() + "/data/utf_ken_all.csv").c_str());
    const std::string table = dir.path() + "/data/former_names.tsv";

    ASSERT_EQ(Query("import '" + lists + "/older.csv' --yes").status, 0);
    EXPECT_FALSE(Exists(table));  // the first list retires nothing
    const std::string address = "見本県見本市東区見本町１－２";
    EXPECT_EQ(Query("search " + address).out, "地域\t4390011\t見本県\t見本市東区\t見本町\n");

    const ToolRun imported = Query("import '" + lists + "/newer.csv' --yes");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    const std::string eastRetired =
        "見本県\t見本市東区\t\t見本市中央区\n"
        "見本県\t見本市東区\t湖畔\t見本市中央区\n"
        "見本県\t見本市東区\t見本町\t見本市中央区\n";
    EXPECT_EQ(ReadFile(table), eastRetired);
    EXPECT_EQ(Query("search " + address).out, "地域\t4390011\t見本県\t見本市中央区\t見本町\n");
    EXPECT_EQ(Query("search 見本県見本市東区湖畔2丁目").out,
              "地域\t4390012\t見本県\t見本市中央区\t湖畔（１〜３丁目）\n");
    // It is the table that reads the former name.
    ASSERT_EQ(std::rename(table.c_str(), (table + ".away").c_str()), 0);
    EXPECT_EQ(Query("search " + address).out, "該当なし！\n");
    ASSERT_EQ(std::rename((table + ".away").c_str(), table.c_str()), 0);
    WriteFile(lists + "/rows.csv", address + "\r\n見本県見本市東区北町1\r\n");
    const ToolRun checked = Query("check '" + lists + "/rows.csv' --address 1");
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out,
              address +
                  ",付与,439-0011,地域,,見本県見本市中央区見本町\r\n"
                  "見本県見本市東区北町1,要確認,439-0001,地域,,見本県見本市中央区\r\n");

    // The same list again changes nothing, the table included.
    EXPECT_EQ(Query("import '" + lists + "/newer.csv' --yes").status, 0);
    ASSERT_EQ(Query("import '" + lists + "/newest.csv' --yes").status, 0);
    EXPECT_EQ(ReadFile(table), eastRetired + "見本県\t見本市西区\t西町\t見本市中央区\n");
    EXPECT_EQ(Query("search " + address).out, "地域\t4390011\t見本県\t見本市中央区\t見本町\n");
    EXPECT_EQ(Query("search 見本県見本市西区西町3").out,
              "地域\t4390021\t見本県\t見本市中央区\t西町\n");
}

}  // namespace
