// The form addresses are compared in, the numbers read from them, and what a town's
// parenthesised part says.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/address/AddressText.h"

using addresstext::Floor;
using addresstext::Note;

namespace {

// The expected column is spelled out, so these rows pin the exact form and not merely that two
// spellings agree. A kanji numeral turns into digits only directly before a counter: 二十一丁目 is 2 ×
// 10 + 1 and gives 21, 二〇丁目 is read by place and gives 20, while 三上丁目 keeps its 三 because 上 stands
// between. 番町 is such a counter and 番地 is not, so 一番町 changes and 一番地 stays.
TEST(AddressText, NormalForm) {
    const struct {
        const char* in;
        const char* out;
        const char* why;
    } cases[] = {
        {"東京都港区芝公園４丁目２－８", "東京都港区芝公園4丁目2-8", "full-width digits and dash"},
        {"東京都 港区\u3000芝公園", "東京都港区芝公園", "no white space"},
        {"1ー2‐3―4−5－6ｰ7-8‑9", "1-2-3-4-5-6-7-8-9", "every dash the same"},
        {"センター", "せんた-", "the long vowel mark is a dash too"},
        {"三丁目", "3丁目", "a kanji numeral before 丁目"},
        {"十二丁目", "12丁目", "ten and two"},
        {"二十丁目", "20丁目", "two tens"},
        {"二十一丁目", "21丁目", "two tens and one"},
        {"二〇丁目", "20丁目", "digits by place"},
        {"百五条", "105条", "a hundred and five"},
        {"北一条西", "北1条西", "before 条"},
        {"東三線", "東3線", "before 線"},
        {"一番町", "1番町", "before 番町"},
        {"第四十地割", "第40地割", "before 地割"},
        {"南一条西十丁目", "南1条西10丁目", "two counters in one address"},
        {"一番地", "一番地", "番地 is no counter"},
        {"十日町", "十日町", "a numeral in a name stays"},
        {"三上丁目", "三上丁目", "only directly before the counter"},
        {"（１〜１９丁目）", "(1〜19丁目)", "a town's range"},
    };
    // The reason is printed with a failure because the two strings can look alike, as they do when
    // only the kind of dash differs.
    for (const auto& c : cases) {
        EXPECT_EQ(addresstext::Normalise(c.in), c.out) << c.why;
    }
}

// Both sides of a pair go through Normalise, so the pairs say which spellings meet but not in
// which form. A change of the chosen form passes here as long as both sides change together; the
// literal results are held by NormalForm.
TEST(AddressText, WhatCountsAsOne) {
    const std::pair<const char*, const char*> same[] = {
        {"鎌ヶ谷市", "鎌ケ谷市"},
        {"ケ", "ヶ"},
        {"霞ヶ関", "霞ケ関"},
        {"三丁目", "３丁目"},
        {"ＡＢＣビル", "abcビル"},
        {"ｻﾝｼｬｲﾝ", "サンシャイン"},
        // Variant kanji of place names, folded in the one table the search folds 髙 in.
        {"鯵ヶ沢町", "鰺ケ沢町"},
        {"渕上", "淵上"},
        {"曾根", "曽根"},
        {"峯町", "峰町"},
        {"日蔭", "日陰"},
        {"中嶋", "中島"},
        {"籠原", "篭原"},
        {"本舘", "本館"},
        {"冨士見", "富士見"},
        {"渡邉", "渡辺"},
        {"渡邊", "渡辺"},
        {"髙田", "高田"},
        // Katakana written for the kanji they look like.
        {"上ニ町", "上二町"},
        {"ロ之町", "口之町"},
        {"エ業団地", "工業団地"},
        {"カ石", "力石"},
        {"タ陽ケ丘", "夕陽ケ丘"},
        {"ニ丁目", "2丁目"},
        {"旭市ﾆ", "旭市二"},
        {"ニノ宮", "二ノ宮"},
        {"北ノロ町", "北ノ口町"},
    };
    for (const auto& [a, b] : same) {
        EXPECT_EQ(addresstext::Normalise(a), addresstext::Normalise(b)) << a << " " << b;
    }
    // The limits of the folding, without which different names would merge. カ石 equals 力石 above,
    // but ガ carries a sound mark and stays apart from 力, in its half-width form ｶﾞ too. ニ becomes
    // 二 in ニノ宮 and remains kana inside ニコン.
    const std::pair<const char*, const char*> different[] = {
        {"霞が関", "霞ケ関"},
        {"三丁目", "四丁目"},
        {"にかほ市", "二かほ市"},  // hiragana stay kana
        {"ニコン", "二コン"},      // in a katakana word, kana
        {"センター", "せん夕-"},
        {"ガ", "力"},  // with a sound mark, kana
        {"ｶﾞ", "力"},
        {"一番地", "1番地"},
    };
    for (const auto& [a, b] : different) {
        EXPECT_NE(addresstext::Normalise(a), addresstext::Normalise(b)) << a << " " << b;
    }
}

// A chome is read only from the very start of the text, either as a number before 丁目 or as the
// first of three numbers joined by dashes. Two numbers are not enough: 3-5-2 gives 3 but 3-5 gives
// nothing, and ビル3-5-2 gives nothing because a word comes first.
TEST(AddressText, ChomeOfWhatFollowsTheTown) {
    const struct {
        const char* rest;
        std::optional<unsigned> chome;
    } cases[] = {
        {"3丁目5番地2", 3},
        {"3丁目5番2号", 3},
        {"3-5-2", 3},
        {"3丁目5-2", 3},
        {"三丁目五番地", 3},
        {"３－５－２", 3},
        {"３ー５ー２", 3},
        {"12-1-1新宿ビル5階", 12},
        {"4丁目", 4},
        {"3-5", std::nullopt},
        {"5番地", std::nullopt},
        {"3", std::nullopt},
        {"3丁", std::nullopt},
        {"丁目", std::nullopt},
        {"", std::nullopt},
        {"ビル3-5-2", std::nullopt},
    };
    // ChomeOf is given normalised text, which is what lets 三丁目五番地 and ３ー５ー２ work: they arrive as
    // 3丁目五番地 and 3-5-2.
    for (const auto& c : cases) {
        EXPECT_EQ(addresstext::ChomeOf(addresstext::Normalise(c.rest)), c.chome) << c.rest;
    }
}

// Seven digits are required once the 〒 mark, dashes and white space are set aside. Six or eight
// digits give no code rather than a padded or cut one, and a stray letter after seven good digits
// refuses the whole input.
TEST(AddressText, GivenCodes) {
    const struct {
        const char* in;
        std::optional<std::string> code;
    } cases[] = {
        {"1008791", "1008791"},     {"100-8791", "1008791"},     {"〒１００－８７９１", "1008791"},
        {"〒100ー8791", "1008791"}, {" 100 8791 ", "1008791"},   {"100879", std::nullopt},
        {"10087910", std::nullopt}, {"100-8791x", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt},
    };
    // The input goes in as typed, without Normalise, so GivenCode itself has to cope with
    // full-width digits and the various dashes.
    for (const auto& c : cases) {
        EXPECT_EQ(addresstext::GivenCode(c.in), c.code) << c.in;
    }
    EXPECT_EQ(addresstext::ShownCode("1008791"), "100-8791");
}

TEST(AddressText, TownParts) {
    using Ranges = std::vector<std::pair<unsigned, unsigned>>;
    // Ranges include both ends, and a single number n is the range {n, n}: １〜３、５丁目 gives {1, 3}
    // and {5, 5}, the one 丁目 at the end serving all the numbers before it. A list that runs
    // backwards, lacks its counter, mixes 丁目 with 番地 or is never closed becomes Note::other with
    // no ranges. The floor is 0 unless the note is Note::floor.
    const struct {
        const char* town;
        const char* base;
        Note note;
        Ranges chome;
        unsigned floor;
    } cases[] = {
        {"芝公園", "芝公園", Note::none, {}, 0},
        {"大通西（１〜１９丁目）", "大通西", Note::chome, {{1, 19}}, 0},
        {"大通西（１～１９丁目）", "大通西", Note::chome, {{1, 19}}, 0},
        {"旭町（３丁目）", "旭町", Note::chome, {{3, 3}}, 0},
        {"旭町（１、３丁目）", "旭町", Note::chome, {{1, 1}, {3, 3}}, 0},
        {"旭町（１〜３、５丁目）", "旭町", Note::chome, {{1, 3}, {5, 5}}, 0},
        {"旭町（１丁目〜３丁目）", "旭町", Note::chome, {{1, 3}}, 0},
        {"旭町（その他）", "旭町", Note::others, {}, 0},
        {"西新宿（次のビルを除く）", "西新宿", Note::exceptBuildings, {}, 0},
        {"西新宿新宿三井ビル（１階）", "西新宿新宿三井びる", Note::floor, {}, 1},
        {"西新宿新宿三井ビル（５５階）", "西新宿新宿三井びる", Note::floor, {}, 55},
        {"西新宿新宿三井ビル（地階・階層不明）", "西新宿新宿三井びる", Note::basement, {}, 0},
        {"旭町（３丁目１番地）", "旭町", Note::other, {}, 0},
        {"旭町（丁目）", "旭町", Note::anyChome, {}, 0},
        {"旭町（番地）", "旭町", Note::anyLot, {}, 0},
        {"旭町（３〜１丁目）", "旭町", Note::other, {}, 0},
        {"旭町（１〜３）", "旭町", Note::other, {}, 0},
        {"旭町（１〜３丁目、５番地）", "旭町", Note::other, {}, 0},
        {"榎町（上長者町通堀川東入、下長者町通堀川東入）", "榎町", Note::other, {}, 0},
        {"旭町（３丁目", "旭町", Note::other, {}, 0},
    };
    // The base comes back in normal form, where katakana is hiragana, so ビル is expected as びる.
    // Normalising the expected base as well lets a row use either spelling.
    for (const auto& c : cases) {
        const addresstext::Town town = addresstext::SplitTown(addresstext::Normalise(c.town));
        EXPECT_EQ(town.base, addresstext::Normalise(c.base)) << c.town;
        EXPECT_EQ(town.note, c.note) << c.town;
        EXPECT_EQ(town.chome, c.chome) << c.town;
        EXPECT_EQ(town.floor, c.floor) << c.town;
    }
    const addresstext::Town town =
        addresstext::SplitTown(addresstext::Normalise("町（１〜３、５丁目）"));
    // Tries both ends of 1〜3, the gap at 4, the single 5 and the numbers just outside.
    for (const auto& [n, holds] : std::vector<std::pair<unsigned, bool>>{
             {0, false}, {1, true}, {3, true}, {4, false}, {5, true}, {6, false}}) {
        EXPECT_EQ(town.HoldsChome(n), holds) << n;
    }
}

// What the brackets list besides 丁目 and floors: lot ranges, and the names of 小字 or streets.
TEST(AddressText, TownLotsAndNamedParts) {
    using Ranges = std::vector<std::pair<unsigned, unsigned>>;
    // A lot range without an upper end, ６６４番地以降, is stored with UINT32_MAX as its end. The
    // sentences of the form "…の次に…番地がくる場合" name no town, so their base is empty; without numbers
    // they still give Note::lots, with an empty list. Names in brackets are split at 、 into parts
    // and keep Note::other.
    const struct {
        const char* town;
        const char* base;
        Note note;
        Ranges lots;
        std::vector<std::string> parts;
    } cases[] = {
        {"琴平町（２８３番地）", "琴平町", Note::lots, {{283, 283}}, {}},
        {"常盤（１〜１３１番地）", "常盤", Note::lots, {{1, 131}}, {}},
        {"本三川（８９、２１０、２１２番地）",
         "本三川",
         Note::lots,
         {{89, 89}, {210, 210}, {212, 212}},
         {}},
        {"興津（１〜１６９９番）", "興津", Note::lots, {{1, 1699}}, {}},
        {"琴平町の次に１〜４２６番地がくる場合（川東）", "", Note::lots, {{1, 426}}, {}},
        {"小菅村の次に６６４番地以降がくる場合", "", Note::lots, {{664, UINT32_MAX}}, {}},
        {"岡谷市の次に番地がくる場合", "", Note::lots, {}, {}},
        {"荒巻（西雷神、仁田谷地、坊主門）",
         "荒巻",
         Note::other,
         {},
         {"西雷神", "仁田谷地", "坊主門"}},
        {"鳳至町（下町）", "鳳至町", Note::other, {}, {"下町"}},
        {"下丸屋町（河原町通御池下る、河原町通二条上る）",
         "下丸屋町",
         Note::other,
         {},
         {"河原町通御池下る", "河原町通二条上る"}},
    };
    for (const auto& c : cases) {
        const addresstext::Town town = addresstext::SplitTown(addresstext::Normalise(c.town));
        EXPECT_EQ(town.base, addresstext::Normalise(c.base)) << c.town;
        EXPECT_EQ(town.note, c.note) << c.town;
        EXPECT_EQ(town.lots, c.lots) << c.town;
        // The parts come from normalised text, so the expected names are normalised too. Comparing
        // whole vectors also fixes their order and number.
        std::vector<std::string> parts;
        for (const std::string& part : c.parts) parts.push_back(addresstext::Normalise(part));
        EXPECT_EQ(town.parts, parts) << c.town;
    }
    const addresstext::Town town =
        addresstext::SplitTown(addresstext::Normalise("町（１〜５、９番地）"));
    for (const auto& [n, holds] : std::vector<std::pair<unsigned, bool>>{
             {0, false}, {1, true}, {5, true}, {6, false}, {9, true}, {10, false}}) {
        EXPECT_EQ(town.HoldsLot(n), holds) << n;
    }
}

// Where an address read in its normal form is cut, in the address as written.
TEST(AddressText, RawCut) {
    // The cut is a byte offset into the normal form, while the result is taken from the address as
    // written, where the same characters may take more bytes. ＡＢＣ fills nine bytes of UTF-8 but
    // only three as abc, so offset 3 must still leave １. White space is dropped by Normalise and
    // counts for nothing; the ideographic space at the cut does not appear in the result.
    const struct {
        const char* address;
        const char* before;  // normalised
        const char* after;
    } cases[] = {
        {"東京都港区芝公園４丁目", "東京都港区", "芝公園４丁目"},
        {"東京都 港区　芝公園", "東京都港区", "芝公園"},
        {"ＡＢＣ１", "abc", "１"},
        {"東京都港区", "東京都港区", ""},
        {"東京都港区", "", "東京都港区"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addresstext::RawAfter(c.address, addresstext::Normalise(c.before).size()),
                  c.after)
            << c.address;
    }
}

TEST(AddressText, FloorsNamed) {
    // The number is 0 for every kind but Floor::floor, so 地下1階 must not come out as floor 1. A
    // number counts only with 階 or F directly after it: 3f301号室 gives 3, and 505号室 gives no floor.
    const struct {
        const char* text;
        Floor::Kind kind;
        unsigned number;
    } cases[] = {
        {"5階", Floor::floor, 5},       {"ディング１２Ｆ", Floor::floor, 12},
        {"3f301号室", Floor::floor, 3}, {"地下1階", Floor::basement, 0},
        {"地階", Floor::basement, 0},   {"B1", Floor::basement, 0},
        {"", Floor::missing, 0},        {"505号室", Floor::missing, 0},
        {"2-1-1", Floor::missing, 0},
    };
    for (const auto& c : cases) {
        const Floor floor = addresstext::FloorOf(addresstext::Normalise(c.text));
        EXPECT_EQ(floor.kind, c.kind) << c.text;
        EXPECT_EQ(floor.number, c.number) << c.text;
    }
}

}  // namespace
