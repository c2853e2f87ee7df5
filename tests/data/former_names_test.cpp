// The city names a newer area list retires, worked out from two stored lists; the table kept
// beside the list; and the placer reading them besides the table shipped with the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "data/address/AddressCheck.h"
#include "data/area/AreaList.h"
#include "data/area/FormerNames.h"
#include "test_support.h"

using formernames::Name;

namespace {

// Builds one area record in its stored form. The local code is the same for all, so records differ
// in postal code, prefecture, city and town alone. Callers join several with + to make a whole
// list, and an empty string stands for no list.
std::string Stored(const std::string& code, const std::string& pref, const std::string& city,
                   const std::string& town) {
    return testfiles::AreaRecord(
        {.local = "22131", .code = code, .prefecture = pref, .city = city, .town = town});
}

// Each expected name reads prefecture, old city, town, new city; an empty town stands for the
// city's default record. A town is carried over when the newer list has the same code, prefecture
// and town name under another city, and the old city is gone from it.
TEST(FormerNames, RetiredAreTheCitiesGoneWhoseTownsLiveOnUnderTheirCodes) {
    const struct {
        const char* what;
        std::string older, newer;
        std::vector<Name> retired;
    } cases[] = {
        {"a ward renamed: its towns, its default, the brackets left off",
         Stored("4300935", "静岡県", "浜松市中区", "伝馬町") +
             Stored("4300000", "静岡県", "浜松市中区", "以下に掲載がない場合") +
             Stored("4300946", "静岡県", "浜松市中区", "元城町（１〜３丁目）"),
         Stored("4300935", "静岡県", "浜松市中央区", "伝馬町") +
             Stored("4300000", "静岡県", "浜松市中央区", "以下に掲載がない場合") +
             Stored("4300946", "静岡県", "浜松市中央区", "元城町（１〜３丁目）"),
         {{"静岡県", "浜松市中区", "", "浜松市中央区"},
          {"静岡県", "浜松市中区", "伝馬町", "浜松市中央区"},
          {"静岡県", "浜松市中区", "元城町", "浜松市中央区"}}},
        {"a city still listed retires nothing",
         Stored("1000004", "東京都", "千代田区", "大手町"),
         Stored("1000004", "東京都", "千代田区", "大手町") +
             Stored("1000004", "東京都", "千代田区見本", "大手町"),
         {}},
        {"a town under another name, or its code in another prefecture, is no former name",
         Stored("9990001", "見本県", "旧市", "甲町") + Stored("9990002", "見本県", "旧市", "乙町"),
         Stored("9990001", "見本県", "新市", "丙町") + Stored("9990002", "他県", "新市", "乙町"),
         {}},
        {"a default shared out between two cities names neither",
         Stored("9990000", "見本県", "旧町", "以下に掲載がない場合") +
             Stored("9990003", "見本県", "旧町", "甲"),
         Stored("9990000", "見本県", "東市", "以下に掲載がない場合") +
             Stored("9990000", "見本県", "西市", "以下に掲載がない場合") +
             Stored("9990003", "見本県", "西市", "甲"),
         {{"見本県", "旧町", "甲", "西市"}}},
        {"the city followed by its lots is the city's own",
         Stored("7660002", "香川県", "仲多度郡旧町", "旧町の次に番地がくる場合"),
         Stored("7660002", "香川県", "仲多度郡琴平町", "以下に掲載がない場合"),
         {{"香川県", "仲多度郡旧町", "", "仲多度郡琴平町"}}},
        {"no older list", "", Stored("1000004", "東京都", "千代田区", "大手町"), {}},
    };
    for (const auto& c : cases) {
        // Order counts in this comparison. In the first case the default is the second record of
        // the older list, yet its name with the empty town is expected first.
        EXPECT_EQ(formernames::Retired(c.older, c.newer), c.retired) << c.what;
    }
}

TEST(FormerNames, TheTableIsWrittenSortedOnceAndReadBack) {
    // The first and third names are equal and the second sorts before them, so one input covers
    // both the sorting and the dropping of duplicates: three names become two lines.
    const std::vector<Name> names = {{"静岡県", "浜松市中区", "伝馬町", "浜松市中央区"},
                                     {"見本県", "旧町", "", "新町"},
                                     {"静岡県", "浜松市中区", "伝馬町", "浜松市中央区"}};
    const std::string table = formernames::Write(names);
    EXPECT_EQ(table,
              "見本県\t旧町\t\t新町\n"
              "静岡県\t浜松市中区\t伝馬町\t浜松市中央区\n");
    // Reading back gives the two distinct names in table order, not the three handed in. The empty
    // town survives as nothing between two tabs.
    EXPECT_EQ(formernames::Parse(table),
              (std::vector<Name>{{"見本県", "旧町", "", "新町"},
                                 {"静岡県", "浜松市中区", "伝馬町", "浜松市中央区"}}));
    // Lines that are not four fields, or name no city, are passed over; CR LF will do.
    EXPECT_EQ(formernames::Parse("a\tb\tc\r\n\tb\tc\td\nx\ty\t\tz\r\nonly\n\n"),
              (std::vector<Name>{{"x", "y", "", "z"}}));
    EXPECT_EQ(formernames::BesideList("/a/b/utf_ken_all.csv"), "/a/b/former_names.tsv");
}

// The list is opened twice, and each opening goes by what lies beside it then: the first finds no
// table and still opens, with no former names; the second finds the one written in between.
TEST(FormerNames, AnAreaListReadsTheTableBesideIt) {
    testing_support::TempDir dir;
    const std::string list = dir.path() + "/utf_ken_all.csv";
    testing_support::WriteFile(list, Stored("4390011", "見本県", "見本市中央区", "見本町"));
    EXPECT_TRUE(OpenAreaList(list).list->FormerNames().empty());
    testing_support::WriteFile(dir.path() + "/former_names.tsv",
                               "見本県\t見本市東区\t見本町\t見本市中央区\n");
    const AreaListOpening opened = OpenAreaList(list);
    // This has to stop the test on failure, because the next check dereferences opened.list.
    ASSERT_EQ(opened.outcome, AreaListOpening::Outcome::opened);
    EXPECT_EQ(opened.list->FormerNames(),
              (std::vector<Name>{{"見本県", "見本市東区", "見本町", "見本市中央区"}}));
}

// Areas and former names are all added before Finish, and addresses are checked after it.
TEST(FormerNames, ThePlacerReadsAddedNamesWithTheShippedOnes) {
    addresscheck::AddressPlacer placer;
    const struct {
        const char *code, *prefecture, *city, *town;
    } areas[] = {{"4390011", "見本県", "見本市中央区", "見本町"},
                 {"4390000", "見本県", "見本市中央区", ""},
                 {"4300935", "静岡県", "浜松市中央区", "伝馬町"}};
    for (uint32_t i = 0; i < std::size(areas); ++i) {
        const auto& a = areas[i];
        // The index goes in as the area's record number, so the expected records below are places
        // in this array: 0 is 見本町 and 2 is 伝馬町. UINT32_MAX is expected where no town was read.
        placer.AddArea({a.code, a.prefecture, a.city, a.town, a.town, i});
    }
    placer.AddFormerName("見本県", "見本市東区", "見本町", "見本市中央区");
    // The shipped table names this one too: it is read once.
    placer.AddFormerName("静岡県", "浜松市中区", "伝馬町", "浜松市中央区");
    placer.Finish();
    const struct {
        const char* address;
        const char* verdict;
        const char* code;
        uint32_t record;
    } cases[] = {
        {"見本県見本市東区見本町1", "付与", "4390011", 0},
        {"見本市東区見本町", "付与", "4390011", 0},
        {"静岡県浜松市中区伝馬町3", "付与", "4300935", 2},
        // Neither table names the city's default here: the former name reads no further.
        {"見本県見本市東区北町1", "該当なし", "", UINT32_MAX},
        // The city's default for a town it does not list is no town read.
        {"見本県見本市中央区北町1", "要確認", "4390000", UINT32_MAX},
    };
    for (const auto& c : cases) {
        const addresscheck::Result result = placer.Check(c.address, "", "");
        EXPECT_STREQ(addresscheck::VerdictName(result.verdict), c.verdict) << c.address;
        EXPECT_EQ(result.code, c.code) << c.address;
        // AreaRecordOf is asked apart from Check and can say less. For 見本市中央区北町1 Check gives
        // 4390000, the code of area 1, while the record is UINT32_MAX and not 1.
        EXPECT_EQ(placer.AreaRecordOf(c.address), c.record) << c.address;
    }
}

}  // namespace
