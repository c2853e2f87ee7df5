// Placing addresses among the towns of a small area list made here, shaped as Japan Post writes
// its records: each step, the verdicts and the columns they add.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestZip.h"
#include "data/address/AddressCheck.h"
#include "data/address/AddressPlaces.h"
#include "data/search/PlaceIndex.h"

using addresscheck::AddressPlacer;
using addresscheck::AreaEntry;
using addresscheck::Kind;
using addresscheck::OfficeEntry;
using addresscheck::Verdict;

namespace {

// Text made at run time for the area entries, alternating code and town. Being static, it outlives
// the call that fills it, so the entries stay good whether or not they copy their text. It is
// first built while the placer is being initialised, and so is destroyed after it.
std::vector<std::string>& Kept() {
    static std::vector<std::string> kept;
    return kept;
}

const AddressPlacer& Placer() {
    // Built once, on first use, and shared by every check that names no placer of its own. A new
    // row can therefore change the outcome of cases elsewhere, for instance by making a city name
    // ambiguous.
    static const AddressPlacer placer = [] {
        // A row with an empty town carries the city's default code. The cities are chosen to
        // collide: 府中市 lies in two prefectures, 港区 is also the end of 名古屋市港区, and two districts
        // have a 本町. 大阪府 has no row at all, though an office below lies there.
        std::vector<AreaEntry> areas = {
            {"1000000", "東京都", "千代田区", ""},
            {"1000004", "東京都", "千代田区", "大手町（次のビルを除く）"},
            {"1006890", "東京都", "千代田区", "大手町ＪＡビル（地階・階層不明）"},
            {"1006801", "東京都", "千代田区", "大手町ＪＡビル（１階）"},
            {"1006802", "東京都", "千代田区", "大手町ＪＡビル（２階）"},
            {"1020082", "東京都", "千代田区", "一番町"},
            {"1050000", "東京都", "港区", ""},
            {"1050011", "東京都", "港区", "芝公園"},
            {"1050012", "東京都", "港区", "芝大門"},
            {"1830000", "東京都", "府中市", ""},
            {"1830001", "東京都", "府中市", "浅間町"},
            {"7260000", "広島県", "府中市", ""},
            {"7260001", "広島県", "府中市", "鵜飼町"},
            {"4550000", "愛知県", "名古屋市港区", ""},
            {"0600000", "北海道", "札幌市中央区", ""},
            {"0600042", "北海道", "札幌市中央区", "大通西（１〜１９丁目）"},
            {"0640820", "北海道", "札幌市中央区", "大通西（２０〜２８丁目）"},
            {"0600001", "北海道", "札幌市中央区", "北一条西（１〜１９丁目）"},
            {"0640821", "北海道", "札幌市中央区", "北一条西（２０〜２８丁目）"},
            {"0981600", "北海道", "紋別郡興部町", ""},
            {"0981602", "北海道", "紋別郡興部町", "旭町"},
            {"0990001", "北海道", "東郡本町", "旭"},
            {"0990002", "北海道", "西郡本町", "旭"},
            {"9800811", "宮城県", "仙台市青葉区", "一番町（１〜３丁目）"},
            {"9800812", "宮城県", "仙台市青葉区", "一番町（４丁目）"},
            {"9800813", "宮城県", "仙台市青葉区", "一番町（その他）"},
            {"2730101", "千葉県", "鎌ケ谷市", "富岡"},
            {"6040000", "京都府", "京都市中京区", ""},
        };
        // A town of many streets, one code each.
        for (int i = 0; i < 12; ++i) {
            // Padded to two digits to keep seven in all: 0 gives 6048000 and 11 gives 6048011.
            // Twelve streets are two more than the ten candidates a result may list.
            Kept().push_back("60480" + std::string(i < 10 ? "0" : "") + std::to_string(i));
            Kept().push_back("榎町（通" + std::to_string(i) + "）");
        }
        // Runs only after all the text is in place: a growing vector moves its strings, which can
        // change the address of short ones. The step of two takes a code and its town together.
        for (size_t i = 0; i < Kept().size(); i += 2) {
            areas.push_back({Kept()[i], "京都府", "京都市中京区", Kept()[i + 1]});
        }
        // 日本郵便 stands in two places, so a name alone cannot settle the office. The names hold a
        // full-width blank that the cases write as a plain one or leave out.
        const std::vector<OfficeEntry> offices = {
            {"1008791", "東京都", "千代田区", "大手町２丁目３－１", "日本郵便　株式会社"},
            {"1058799", "東京都", "港区", "芝公園", "港商事　株式会社"},
            {"9999999", "大阪府", "大阪市北区", "梅田", "日本郵便　株式会社"},
        };
        return AddressPlacer(areas, offices);
    }();
    return placer;
}

// One row of a table: the address, code and name given, then the whole result expected. A code or
// name left empty means that none was given.
struct Case {
    const char* why;
    const char* address;
    const char* code;
    const char* name;
    Verdict verdict;
    // Empty when no single code can be named, which happens with several candidates as well as
    // with an address that is not placed.
    const char* found;
    // Stays area when there are several candidates and no code; none is for addresses that could
    // not be placed.
    Kind kind;
    // Compared in order and in full. It is also filled when a given code matches one of several,
    // not only for the verdict several.
    std::vector<std::string> candidates;
};

// The checks below do not stop at a failure, so one run reports on all the cases, each labelled
// with its reason.
void Expect(const std::vector<Case>& cases, const AddressPlacer& placer = Placer()) {
    for (const Case& c : cases) {
        const addresscheck::Result r = placer.Check(c.address, c.code, c.name);
        // Comparing the names puts a readable word into a failure message instead of an enum's
        // number.
        EXPECT_EQ(addresscheck::VerdictName(r.verdict), addresscheck::VerdictName(c.verdict))
            << c.why;
        EXPECT_EQ(r.code, c.found) << c.why;
        EXPECT_EQ(r.kind, c.kind) << c.why;
        EXPECT_EQ(r.candidates, c.candidates) << c.why;
    }
}

// A missing prefecture is accepted only if the city name then fits one city. 港区 fits, since the
// Nagoya ward's full name is 名古屋市港区. 府中市 fits two and gives none, even though 浅間町 is listed in
// just one of them: the town is not used to choose the city.
TEST(AddressPlacing, PrefectureAndCity) {
    // The Nagoya case gives assigned for a default code because that ward has no other row,
    // whereas an unlisted town in Tokyo's 港区, which does have named towns, gives uncertain.
    // Dropping the 郡 follows the same rule as dropping the prefecture: 興部町 leaves one city, but 本町
    // leaves both 東郡本町 and 西郡本町, so that address is not placed.
    Expect({
        {"prefecture, city, town",
         "東京都港区芝公園4-2-8",
         "",
         "",
         Verdict::assigned,
         "1050011",
         Kind::area,
         {}},
        {"no prefecture: the city is one of a kind",
         "港区芝公園４丁目",
         "",
         "",
         Verdict::assigned,
         "1050011",
         Kind::area,
         {}},
        {"no prefecture: the city is in two",
         "府中市浅間町1",
         "",
         "",
         Verdict::none,
         "",
         Kind::none,
         {}},
        {"the prefecture tells them apart",
         "東京都府中市浅間町1",
         "",
         "",
         Verdict::assigned,
         "1830001",
         Kind::area,
         {}},
        {"the longest city: 名古屋市港区 is not 港区",
         "愛知県名古屋市港区芝公園",
         "",
         "",
         Verdict::assigned,
         "4550000",
         Kind::area,
         {}},
        {"the 郡 may be missing",
         "北海道興部町旭町3",
         "",
         "",
         Verdict::assigned,
         "0981602",
         Kind::area,
         {}},
        {"or given",
         "北海道紋別郡興部町旭町3",
         "",
         "",
         Verdict::assigned,
         "0981602",
         Kind::area,
         {}},
        {"not when that leaves two cities",
         "北海道本町旭",
         "",
         "",
         Verdict::none,
         "",
         Kind::none,
         {}},
        {"ヶ and ケ are one",
         "千葉県鎌ヶ谷市富岡1-2",
         "",
         "",
         Verdict::assigned,
         "2730101",
         Kind::area,
         {}},
        {"white space and full width",
         " 東京都　港区 芝公園 ４－２－８ ",
         "",
         "",
         Verdict::assigned,
         "1050011",
         Kind::area,
         {}},
        {"a prefecture the list lacks",
         "大阪府大阪市北区梅田1",
         "",
         "",
         Verdict::none,
         "",
         Kind::none,
         {}},
        {"a city the list lacks", "東京都品川区大井1", "", "", Verdict::none, "", Kind::none, {}},
        {"nothing", "", "", "", Verdict::none, "", Kind::none, {}},
    });
}

// Needs a list of its own: in the shared one no city is called plain 本町, and the same address
// 北海道本町旭 must give none there.
TEST(AddressPlacing, AShortNameThatIsAnotherCitysNameLeavesThatCityItsOwn) {
    // 東郡本町 without its 郡 would be 本町, the name of a city of its own: 本町 stays that city's.
    const AddressPlacer placer(
        {{"0990002", "北海道", "東郡本町", "旭"}, {"0990003", "北海道", "本町", "旭"}}, {});
    // Both rows name the town 旭, so the code shows which city was chosen: 0990003 for 本町 itself,
    // 0990002 for the one in 東郡.
    Expect({{"the city's own name",
             "北海道本町旭",
             "",
             "",
             Verdict::assigned,
             "0990003",
             Kind::area,
             {}},
            {"the 郡 given",
             "北海道東郡本町旭",
             "",
             "",
             Verdict::assigned,
             "0990002",
             Kind::area,
             {}}},
           placer);
}

// 大通西 has one row for 丁目 1 to 19 and one for 20 to 28. 5丁目 falls in the first, and 二十丁目 is the
// lowest number of the second. In 21-1-1 the first of three numbers is taken as the 丁目, but 5-1
// may be a block and a house, so it decides nothing and both codes are offered. 30丁目 is in neither
// range, and with no その他 row to catch it the result is again both.
TEST(AddressPlacing, TownsAndTheirRecords) {
    // Sendai's 一番町 does have a その他 row, which takes 5丁目 because its other rows cover 1 to 4. With
    // no 丁目 at all that row must not win, so all three codes are candidates. Numerals that belong
    // to a name have to stay in it: 一番町1 in 千代田区 is the town 一番町 with number 1, and 北1条西 is the
    // same town as 北一条西.
    Expect({
        {"a town the list does not name: the city's default, to be looked at",
         "東京都港区海岸1-1",
         "",
         "",
         Verdict::uncertain,
         "1050000",
         Kind::area,
         {}},
        {"the city alone: the default, to be looked at",
         "東京都港区",
         "",
         "",
         Verdict::uncertain,
         "1050000",
         Kind::area,
         {}},
        {"a 丁目 in a range",
         "北海道札幌市中央区大通西5丁目",
         "",
         "",
         Verdict::assigned,
         "0600042",
         Kind::area,
         {}},
        {"in the other range, in kanji",
         "北海道札幌市中央区大通西二十丁目1",
         "",
         "",
         Verdict::assigned,
         "0640820",
         Kind::area,
         {}},
        {"N-M-K",
         "北海道札幌市中央区大通西21-1-1",
         "",
         "",
         Verdict::assigned,
         "0640820",
         Kind::area,
         {}},
        {"N丁目M-K",
         "北海道札幌市中央区大通西21丁目1-1",
         "",
         "",
         Verdict::assigned,
         "0640820",
         Kind::area,
         {}},
        {"a 丁目 in no range and no その他",
         "北海道札幌市中央区大通西30丁目",
         "",
         "",
         Verdict::several,
         "",
         Kind::area,
         {"0600042", "0640820"}},
        {"no 丁目 given",
         "北海道札幌市中央区大通西",
         "",
         "",
         Verdict::several,
         "",
         Kind::area,
         {"0600042", "0640820"}},
        {"N-M is no 丁目",
         "北海道札幌市中央区大通西5-1",
         "",
         "",
         Verdict::several,
         "",
         Kind::area,
         {"0600042", "0640820"}},
        {"条 in kanji",
         "北海道札幌市中央区北一条西2-3-4",
         "",
         "",
         Verdict::assigned,
         "0600001",
         Kind::area,
         {}},
        {"条 in digits",
         "札幌市中央区北1条西21丁目",
         "",
         "",
         Verdict::assigned,
         "0640821",
         Kind::area,
         {}},
        {"a single 丁目",
         "宮城県仙台市青葉区一番町4丁目1",
         "",
         "",
         Verdict::assigned,
         "9800812",
         Kind::area,
         {}},
        {"その他",
         "宮城県仙台市青葉区一番町5丁目1",
         "",
         "",
         Verdict::assigned,
         "9800813",
         Kind::area,
         {}},
        {"その他 is not for a missing 丁目",
         "宮城県仙台市青葉区一番町",
         "",
         "",
         Verdict::several,
         "",
         Kind::area,
         {"9800811", "9800812", "9800813"}},
        {"a town named with a numeral",
         "東京都千代田区一番町1",
         "",
         "",
         Verdict::assigned,
         "1020082",
         Kind::area,
         {}},
        {"anything else: every code, at most ten",
         "京都府京都市中京区榎町",
         "",
         "",
         Verdict::several,
         "",
         Kind::area,
         {"6048000", "6048001", "6048002", "6048003", "6048004", "6048005", "6048006", "6048007",
          "6048008", "6048009"}},
    });
}

// The ＪＡビル rows cover floors 1 and 2, and the row for basements and unknown floors takes the rest:
// no floor given, 9階, and 地下2階, which must not be read as 2階 and sent to 1006802. A building
// without rows falls back to the town's own 1000004, whatever floor is written.
TEST(AddressPlacing, BuildingsAndFloors) {
    // The building is looked for after the block numbers as well as straight after the town. Width
    // does not matter, ビルディング still counts as ビル, and 1F means the same as １階.
    Expect({
        {"the building and its floor",
         "東京都千代田区大手町1-3-1ＪＡビル2階",
         "",
         "",
         Verdict::assigned,
         "1006802",
         Kind::area,
         {}},
        {"a longer name of the building",
         "東京都千代田区大手町1-3-1 JAビルディング 1F",
         "",
         "",
         Verdict::assigned,
         "1006801",
         Kind::area,
         {}},
        {"the building right after the town",
         "東京都千代田区大手町JAビル2階",
         "",
         "",
         Verdict::assigned,
         "1006802",
         Kind::area,
         {}},
        {"no floor",
         "東京都千代田区大手町1-3-1JAビル",
         "",
         "",
         Verdict::assigned,
         "1006890",
         Kind::area,
         {}},
        {"a basement",
         "東京都千代田区大手町1-3-1JAビル地下2階",
         "",
         "",
         Verdict::assigned,
         "1006890",
         Kind::area,
         {}},
        {"a floor the list lacks",
         "東京都千代田区大手町1-3-1JAビル9階",
         "",
         "",
         Verdict::assigned,
         "1006890",
         Kind::area,
         {}},
        {"another building: the town's own record",
         "東京都千代田区大手町2-1-1別館3階",
         "",
         "",
         Verdict::assigned,
         "1000004",
         Kind::area,
         {}},
    });
}

// A given code is compared as bare digits, so 〒１０５－００１１ equals 1050011. On a mismatch the result
// carries the code that fits the address, not the one given, and text that is no code at all, such
// as abc, is treated as a wrong code.
TEST(AddressPlacing, GivenCodes) {
    // With several candidates, giving any one listed here, like 6048002, is a match and becomes
    // the result's code, with the list kept beside it. A code outside them is a mismatch that
    // leaves the code empty, as there is no single right one to offer. An address that cannot be
    // placed gives none even with a code, since there is nothing to compare it with.
    Expect({
        {"the right code",
         "東京都港区芝公園4-2-8",
         "1050011",
         "",
         Verdict::match,
         "1050011",
         Kind::area,
         {}},
        {"written with a mark and full width",
         "東京都港区芝公園4-2-8",
         "〒１０５－００１１",
         "",
         Verdict::match,
         "1050011",
         Kind::area,
         {}},
        {"a wrong code: the right one",
         "東京都港区芝公園4-2-8",
         "105-0012",
         "",
         Verdict::mismatch,
         "1050011",
         Kind::area,
         {}},
        {"not a code at all",
         "東京都港区芝公園4-2-8",
         "abc",
         "",
         Verdict::mismatch,
         "1050011",
         Kind::area,
         {}},
        {"one of several",
         "京都府京都市中京区榎町",
         "6048002",
         "",
         Verdict::match,
         "6048002",
         Kind::area,
         {"6048000", "6048001", "6048002", "6048003", "6048004", "6048005", "6048006", "6048007",
          "6048008", "6048009"}},
        {"wrong among several: no one code",
         "北海道札幌市中央区大通西",
         "0600000",
         "",
         Verdict::mismatch,
         "",
         Kind::area,
         {"0600042", "0640820"}},
        {"an address not placed",
         "大阪府大阪市北区梅田1",
         "5300001",
         "",
         Verdict::none,
         "",
         Kind::none,
         {}},
    });
}

// An office counts only at its own place. With its name given, its code is preferred over the
// area's: 1008791, not 1000004. Without a name, that office code is still accepted in 大手町 but is a
// mismatch in 芝公園, where the area's 1050011 is returned instead.
TEST(AddressPlacing, Offices) {
    // The area's code is also right for an address with an office name, and the kind then says
    // area, following the code that matched. If the code fits neither, the office found by name
    // supplies the correction: 1050012 is answered with 1058799.
    Expect({
        {"the office by its name",
         "東京都千代田区大手町2-3-1",
         "",
         "日本郵便 株式会社",
         Verdict::assigned,
         "1008791",
         Kind::office,
         {}},
        {"its code is right",
         "東京都千代田区大手町2-3-1",
         "100-8791",
         "日本郵便株式会社",
         Verdict::match,
         "1008791",
         Kind::office,
         {}},
        {"so is the area's",
         "東京都千代田区大手町2-3-1",
         "1000004",
         "日本郵便株式会社",
         Verdict::match,
         "1000004",
         Kind::area,
         {}},
        {"an office code at that place, with no name",
         "東京都千代田区大手町2-3-1",
         "1008791",
         "",
         Verdict::match,
         "1008791",
         Kind::office,
         {}},
        {"not at another place",
         "東京都港区芝公園1",
         "1008791",
         "",
         Verdict::mismatch,
         "1050011",
         Kind::area,
         {}},
        {"a name with no office there: the area",
         "東京都港区芝公園1",
         "",
         "日本郵便株式会社",
         Verdict::assigned,
         "1050011",
         Kind::area,
         {}},
        {"a wrong code with the name: the office's",
         "東京都港区芝公園4-2-8",
         "1050012",
         "港商事株式会社",
         Verdict::mismatch,
         "1058799",
         Kind::office,
         {}},
    });
}

// The office list as Japan Post ships it, in Shift-JIS, where a company form may be one
// character (㈱, ㈲); the names people write spell it out or put it in brackets.
TEST(AddressPlacing, OfficeNamesFoldTheCompanyForms) {
    // The town reading is filler; these cases depend on the code and town name alone.
    const auto area = [](const char* code, const char* town) {
        return testfiles::MinatoRecord(code, "ア", town);
    };
    // Goes through the list classes and MakePlacer instead of handwritten entries, so the reading
    // of records and the decoding of Shift-JIS are tested along with the folding of names.
    auto areas = std::make_shared<AreaList>();
    // Japan Post uses 以下に掲載がない場合 in place of a town name for the code of towns that are not
    // listed.
    areas->Assign(area("1050000", "以下に掲載がない場合") + area("1050012", "芝大門"));
    TStringList offices;
    offices.Add(testfiles::Office("13103", "株式会社テスト商事", "東京都", "港区", "芝大門",
                                  "１丁目１－１", "1058601"));
    // ㈲ is not in the basic JIS X 0208 set but is in code page 932, which the test's conversion
    // uses, so it survives as one character.
    offices.Add(testfiles::Office("13103", "㈲山田商店", "東京都", "港区", "芝大門", "２丁目２－２",
                                  "1058602"));
    // Both lists are handed over here and must not be used afterwards. The index is declared
    // before the placer and is therefore destroyed after it.
    const PlaceIndex index(std::move(offices), std::move(areas));
    const AddressPlacer placer = addresscheck::MakePlacer(index);
    // One address serves every case, although 山田商店 is recorded at ２丁目２－２. Finding it from 1-1-1
    // shows that an office is matched by town and name, not by block number.
    const char* const address = "東京都港区芝大門1-1-1";
    // Folding makes spellings of the same form equal but keeps its kind and position: テスト商事㈱ and
    // ㈲テスト商事 are not the listed 株式会社テスト商事, so both fall back to the area code 1050012.
    Expect(
        {
            {"㈱ for 株式会社",
             address,
             "",
             "㈱テスト商事",
             Verdict::assigned,
             "1058601",
             Kind::office,
             {}},
            {"（株） for 株式会社",
             address,
             "",
             "（株）テスト商事",
             Verdict::assigned,
             "1058601",
             Kind::office,
             {}},
            {"(株) and a blank",
             address,
             "",
             "(株) テスト商事",
             Verdict::assigned,
             "1058601",
             Kind::office,
             {}},
            {"the list's ㈲ for 有限会社",
             address,
             "",
             "有限会社山田商店",
             Verdict::assigned,
             "1058602",
             Kind::office,
             {}},
            {"(有) on one side, ㈲ on the other",
             address,
             "",
             "(有)山田商店",
             Verdict::assigned,
             "1058602",
             Kind::office,
             {}},
            {"the office's code given with a bracketed form",
             address,
             "105-8601",
             "（株）テスト商事",
             Verdict::match,
             "1058601",
             Kind::office,
             {}},
            {"the company word elsewhere is another name",
             address,
             "",
             "テスト商事㈱",
             Verdict::assigned,
             "1050012",
             Kind::area,
             {}},
            {"another company form is another name",
             address,
             "",
             "㈲テスト商事",
             Verdict::assigned,
             "1050012",
             Kind::area,
             {}},
        },
        placer);
}

// Works on results filled in by hand, so the wording and layout of the added columns are checked
// apart from any placing.
TEST(AddressPlacing, AddedColumns) {
    addresscheck::Result r;
    r.verdict = Verdict::several;
    r.kind = Kind::area;
    r.candidates = {"0600042", "0640820"};
    addresscsv::Added added = addresscheck::Columns(r);
    EXPECT_EQ(added.verdict, "候補複数");
    // A missing code must leave the column empty, not holding a lone hyphen.
    EXPECT_EQ(added.code, "");
    EXPECT_EQ(added.kind, "地域");
    // Each candidate gets its hyphen after the third digit, and a single blank parts them.
    EXPECT_EQ(added.candidates, "060-0042 064-0820");

    // Assigning a whole new result clears the candidates of the first half, which would otherwise
    // still show in the column.
    r = {Verdict::assigned, "1008791", Kind::office, {}, "東京都千代田区大手町", {}};
    added = addresscheck::Columns(r);
    EXPECT_EQ(added.verdict, "付与");
    EXPECT_EQ(added.code, "100-8791");
    EXPECT_EQ(added.kind, "事業所");
    EXPECT_EQ(added.candidates, "");
    EXPECT_EQ(added.placedAt, "東京都千代田区大手町");

    // Lists each verdict used in these tests with its exact word, since that text is what ends up
    // in the verdict column.
    const std::pair<Verdict, const char*> names[] = {
        {Verdict::match, "一致"},      {Verdict::assigned, "付与"},
        {Verdict::mismatch, "不一致"}, {Verdict::several, "候補複数"},
        {Verdict::none, "該当なし"},   {Verdict::uncertain, "要確認"}};
    for (const auto& [verdict, name] : names) {
        // Compares the characters; plain equality on C strings would compare addresses.
        EXPECT_STREQ(addresscheck::VerdictName(verdict), name);
    }
}

}  // namespace
