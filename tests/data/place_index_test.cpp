// The search over both lists: what an area and an office match on, the order of the hits, and
// the orders a sort by prefecture, city or town follows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "TestZip.h"
#include "data/search/PlaceIndex.h"
#include "data/search/PlaceOrder.h"

using testfiles::Office;

namespace {

std::string Area(const std::string& local, const std::string& code, const std::string& cityR,
                 const std::string& townR, const std::string& city, const std::string& town) {
    return testfiles::AreaRecord({.local = local,
                                  .code = code,
                                  .prefectureReading = "チバケン",
                                  .cityReading = cityR,
                                  .townReading = townR,
                                  .prefecture = "千葉県",
                                  .city = city,
                                  .town = town});
}

class PlaceIndexTest : public testing::Test {
  protected:
    void SetUp() override {
        auto areas = std::make_shared<AreaList>();
        areas->Assign(Area("12224", "2730100", "カマガヤシ", "イカニケイサイガナイバアイ",
                           "鎌ケ谷市", "以下に掲載がない場合") +
                      Area("12224", "2730105", "カマガヤシ", "カマガヤ", "鎌ケ谷市", "鎌ケ谷") +
                      Area("12224", "2730107", "カマガヤシ", "シンカマガヤ（１チョウメ）",
                           "鎌ケ谷市", "新鎌ケ谷（１丁目）") +
                      Area("12224", "2730107", "カマガヤシ", "シンカマガヤ（２チョウメ）",
                           "鎌ケ谷市", "新鎌ケ谷（２丁目）") +
                      Area("12999", "2799999", "オオシマシ", "ヒガシマチノツギニバンチガクルバアイ",
                           "大島市", "東町の次に番地がくる場合") +
                      Area("12998", "2799998", "ニシマチ", "ニシマチノツギニバンチガクルバアイ",
                           "西町", "西町の次に番地がくる場合"));
        TStringList offices;
        // In no area's town: the city's reading alone. In one: the town's readings too.
        offices.Add(Office("12224", "駅前商店", "千葉県", "鎌ケ谷市", "くぬぎ山", "１", "2730192"));
        offices.Add(
            Office("12224", "市役所", "千葉県", "鎌ケ谷市", "新鎌ケ谷", "２－６", "2730195"));
        // A code that is also an area's: the area comes first, then the offices in list order.
        offices.Add(Office("12224", "乙商会", "千葉県", "鎌ケ谷市", "鎌ケ谷", "９", "2730105"));
        offices.Add(Office("12224", "甲商会", "千葉県", "鎌ケ谷市", "鎌ケ谷", "８", "2730105"));
        // A city the area list does not hold: no reading of its address.
        offices.Add(Office("99999", "遠方商会", "千葉県", "遠方市", "鎌ケ谷", "１", "2990001"));
        index_ = std::make_unique<PlaceIndex>(std::move(offices), std::move(areas));
    }

    // Each hit as its kind, code and place.
    std::vector<std::string> Search(const std::string& query) const {
        std::vector<std::string> out;
        for (const uint32_t hit : index_->Find(ParseNameQuery(query, true))) {
            const PlaceIndex::Place p = index_->At(hit);
            out.push_back(std::string(p.kind == PlaceIndex::Kind::area ? "A " : "O ") + p.code +
                          " " + p.place);
        }
        return out;
    }

    std::unique_ptr<PlaceIndex> index_;
};

TEST_F(PlaceIndexTest, WhatAreasAndOfficesMatchOn) {
    const struct {
        std::string query;
        std::vector<std::string> hits;
    } cases[] = {
        {"かまがやし 市役所", {"O 2730195 新鎌ケ谷２－６　市役所"}},
        // A town's reading reaches the offices of that town, parentheses left out.
        {"しんかまがや",
         {"A 2730107 新鎌ケ谷（１丁目）", "A 2730107 新鎌ケ谷（２丁目）",
          "O 2730195 新鎌ケ谷２－６　市役所"}},
        {"しんかまがや ちょうめ", {"A 2730107 新鎌ケ谷（１丁目）", "A 2730107 新鎌ケ谷（２丁目）"}},
        {"くぬぎ", {"O 2730192 くぬぎ山１　駅前商店"}},
        // Areas first within a code, then offices in list order.
        {"2730105",
         {"A 2730105 鎌ケ谷", "O 2730105 鎌ケ谷９　乙商会", "O 2730105 鎌ケ谷８　甲商会"}},
        {"〒273-01 273010",
         {"A 2730100 ", "A 2730105 鎌ケ谷", "O 2730105 鎌ケ谷９　乙商会",
          "O 2730105 鎌ケ谷８　甲商会", "A 2730107 新鎌ケ谷（１丁目）",
          "A 2730107 新鎌ケ谷（２丁目）"}},
        {"27301 2731", {}},
        {"273010500", {}},
        // A placeholder's reading is not the place's; the town a placeholder shows is.
        {"いかにけいさい", {}},
        {"つぎにばんち", {}},
        {"ひがしまち", {"A 2799999 東町"}},
        {"大島市東町", {"A 2799999 東町"}},
        {"にしまち", {"A 2799998 "}},
        // Offices of a city the area list does not know have no address reading.
        {"遠方 かまがや", {}},
        {"遠方 鎌ケ谷", {"O 2990001 鎌ケ谷１　遠方商会"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(c.query), c.hits) << c.query;
    }
}

// An area's address as a user reads it: the placeholder towns shown as the search shows them.
TEST_F(PlaceIndexTest, AreaAddressesAsShown) {
    const AreaList& areas = *index_->Areas();
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"2730105", {"千葉県鎌ケ谷市鎌ケ谷"}},
        {"2730100", {"千葉県鎌ケ谷市"}},
        {"2730107", {"千葉県鎌ケ谷市新鎌ケ谷（１丁目）", "千葉県鎌ケ谷市新鎌ケ谷（２丁目）"}},
        {"2799999", {"千葉県大島市東町"}},
        {"2799998", {"千葉県西町"}},
        {"2730192", {}},
    };
    for (const auto& [code, expected] : cases) {
        std::vector<std::string> shown;
        for (const uint32_t i : areas.WithCode(code)) shown.push_back(areas.Address(i));
        EXPECT_EQ(shown, expected) << code;
    }
}

TEST_F(PlaceIndexTest, OfficesAloneWithoutAnAreaList) {
    TStringList offices;
    offices.Add(Office("12224", "市役所", "千葉県", "鎌ケ谷市", "新鎌ケ谷", "２－６", "2730195"));
    offices.Add("too,few,fields");
    const PlaceIndex alone(std::move(offices), nullptr);
    EXPECT_EQ(alone.Size(), 1u);
    EXPECT_FALSE(alone.HasAreas());
    EXPECT_EQ(alone.Find(ParseNameQuery("しんかまがや", true)).size(), 0u);
    const std::vector<uint32_t> hits = alone.Find(ParseNameQuery("市役所", true));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(alone.At(hits[0]).place, "新鎌ケ谷２－６　市役所");
    EXPECT_EQ(PlaceSearchResult(alone, "市役所"),
              "事業所\t2730195\t千葉県\t鎌ケ谷市\t新鎌ケ谷２－６　市役所");
    EXPECT_EQ(PlaceSearchResult(alone, "存在しない"), "該当なし！");
}

}  // namespace

// A sort by city or town goes by readings: an area's own, an office's through its city and the
// longest of the city's towns its address starts with.
TEST_F(PlaceIndexTest, CityAndTownReadingsForSorting) {
    const placeorder::Readings readings(*index_);
    const auto placeOf = [this](const std::string& code, const std::string& place) {
        for (uint32_t p = 0; p < index_->Size(); ++p) {
            const PlaceIndex::Place at = index_->At(p);
            if (at.code == code && at.place == place) return p;
        }
        ADD_FAILURE() << code << " " << place;
        return uint32_t{0};
    };
    const struct {
        std::string code, place, city, town;
    } cases[] = {
        {"2730107", "新鎌ケ谷（１丁目）", "かまがやし", "しんかまがや"},
        {"2730100", "", "かまがやし", ""},
        // 新鎌ケ谷, not 鎌ケ谷: the longest town the address starts with.
        {"2730195", "新鎌ケ谷２－６　市役所", "かまがやし", "しんかまがや"},
        {"2730105", "鎌ケ谷９　乙商会", "かまがやし", "かまがや"},
        {"2730192", "くぬぎ山１　駅前商店", "かまがやし", ""},
        // A city the area list does not hold.
        {"2990001", "鎌ケ谷１　遠方商会", "", ""},
    };
    for (const auto& c : cases) {
        const uint32_t place = placeOf(c.code, c.place);
        EXPECT_EQ(readings.CityKey(place), c.city) << c.place;
        EXPECT_EQ(readings.TownKey(place), c.town) << c.place;
    }
    // Without the area list there is nothing to read.
    TStringList offices;
    offices.Add(Office("12224", "市役所", "千葉県", "鎌ケ谷市", "新鎌ケ谷", "２－６", "2730195"));
    const PlaceIndex alone(std::move(offices), nullptr);
    const placeorder::Readings none(alone);
    EXPECT_EQ(none.CityKey(0), "");
    EXPECT_EQ(none.TownKey(0), "");
}

TEST(PlaceOrderTest, PrefecturesInLocalGovernmentCodeOrder) {
    const struct {
        const char* name;
        int number;
    } cases[] = {{"北海道", 1},  {"青森県", 2},  {"東京都", 13}, {"神奈川県", 14},
                 {"京都府", 26}, {"大阪府", 27}, {"福岡県", 40}, {"沖縄県", 47},
                 {"東京", 0},    {"", 0},        {"京都", 0}};
    for (const auto& c : cases) EXPECT_EQ(placeorder::PrefectureNumber(c.name), c.number) << c.name;
}
