// Addresses made from Japan Post's area list of March 2026 and the national office list, one
// set for each kind of record: plain towns, 丁目 ranges, その他, building floors, the city's
// default, wrong codes and offices by name. Each must be placed on the record it was made from.
// Skipped when the shared lists are not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/address/AddressCheck.h"
#include "data/address/AddressPlaces.h"
#include "data/address/AddressText.h"
#include "data/area/AreaCodec.h"
#include "data/area/AreaList.h"
#include "data/import/ListImport.h"
#include "data/office/CommaText.h"
#include "data/office/TStringList.h"
#include "data/search/PlaceIndex.h"
#include "platform/CodePage.h"
#include "test_support.h"

using addresscheck::Kind;
using addresscheck::Verdict;
using addresstext::Note;

namespace {

const std::string kData = SORVINDA_NATIONAL_DATA_DIR;

struct Record {
    std::string code, prefecture, city, shown;
    addresstext::Town town;
};

struct Shared {
    std::vector<Record> records;
    TStringList offices;
    std::unique_ptr<PlaceIndex> index;
    std::unique_ptr<addresscheck::AddressPlacer> placer;
};

const Shared* Lists() {
    static const std::unique_ptr<Shared> shared = []() -> std::unique_ptr<Shared> {
        listimport::ListInput input;
        listimport::Refusal refusal;
        if (!listimport::ReadInput(kData + "/utf_ken_all-2026-03.zip", input, refusal) ||
            !testing_support::Exists(kData + "/JIGYOSYO-2020.CSV")) {
            return nullptr;
        }
        auto s = std::make_unique<Shared>();
        std::vector<std::string> stored;
        areacodec::Error error;
        if (!areacodec::Read(input.bytes, stored, error)) return nullptr;
        areacodec::LineSplitter splitter;
        areacodec::FieldViews f;
        size_t count = 0;
        for (const std::string& line : stored) {
            splitter.Split(line, f, count);
            const std::string shown(
                areacodec::DisplayedTown(f[areacodec::kCity], f[areacodec::kTown]));
            s->records.push_back({std::string(f[areacodec::kCode]),
                                  std::string(f[areacodec::kPrefecture]),
                                  std::string(f[areacodec::kCity]), shown,
                                  addresstext::SplitTown(addresstext::Normalise(shown))});
        }
        const std::vector<std::string_view> views(stored.begin(), stored.end());
        auto areas = std::make_shared<AreaList>();
        areas->Assign(areacodec::WriteList(views));
        s->offices.LoadFromFile(kData + "/JIGYOSYO-2020.CSV");
        s->index = std::make_unique<PlaceIndex>(s->offices, std::move(areas));
        s->placer =
            std::make_unique<addresscheck::AddressPlacer>(addresscheck::MakePlacer(*s->index));
        return s;
    }();
    return shared.get();
}

// The records of each town of a city, by the town without its parenthesised part.
std::map<std::string, std::vector<const Record*>> Towns(const std::vector<Record>& records,
                                                        size_t& at) {
    std::map<std::string, std::vector<const Record*>> towns;
    const Record& first = records[at];
    for (; at < records.size() && records[at].city == first.city &&
           records[at].prefecture == first.prefecture;
         ++at) {
        towns[records[at].town.base].push_back(&records[at]);
    }
    return towns;
}

std::string Base(const Record& r) {
    return r.shown.substr(0, r.shown.find("（"));
}

constexpr std::string_view kTownWord = "町";

// A town written with a variant a list of people might use, or empty when it has none of them.
std::string Variant(const std::string& town) {
    const std::pair<std::string_view, std::string_view> variants[] = {
        {"島", "嶋"}, {"崎", "﨑"}, {"高", "髙"}, {"富", "冨"}, {"館", "舘"}, {"峰", "峯"},
        {"辺", "邉"}, {"曽", "曾"}, {"淵", "渕"}, {"二", "ニ"}, {"口", "ロ"}, {"工", "エ"},
    };
    for (const auto& [listed, written] : variants) {
        const size_t at = town.find(listed);
        if (at == std::string::npos) continue;
        // A katakana next to kana is read as kana.
        std::string out = town;
        out.replace(at, listed.size(), written);
        return out;
    }
    return {};
}

// Whether a part of a town names its streets (河原町通御池下る).
bool StreetsOf(const std::string& part) {
    const std::string normal[] = {addresstext::Normalise("上る"), addresstext::Normalise("下る"),
                                  addresstext::Normalise("東入"), addresstext::Normalise("西入")};
    return part.find(addresstext::Normalise("通")) != std::string::npos &&
           std::any_of(std::begin(normal), std::end(normal), [&](const std::string& way) {
               return part.ends_with(way) || part.find(way) != std::string::npos;
           });
}

// A part of a town as the list writes it (its normal form is what the town holds).
std::string Shown(const Record& r, const std::string& part) {
    const size_t open = r.shown.find("（");
    const std::string inner =
        r.shown.substr(open + std::string_view("（").size(),
                       r.shown.size() - open - 2 * std::string_view("）").size());
    for (size_t from = 0; from <= inner.size();) {
        const size_t comma = std::min(inner.find("、", from), inner.size());
        const std::string piece = inner.substr(from, comma - from);
        if (addresstext::Normalise(piece) == part) return piece;
        from = comma + std::string_view("、").size();
    }
    return part;
}

struct Made {
    std::string address, code, name;
    std::string expected;  // seven digits
    Verdict verdict;
    size_t candidates = 0;
};

// Every kind of case, at most `each` of a kind, spread over the whole list.
std::map<std::string, std::vector<Made>> MakeCases(const Shared& s, size_t each) {
    std::map<std::string, std::vector<Made>> cases;
    testing_support::Draws draw(23);
    const auto add = [&](const std::string& kind, Made made) {
        std::vector<Made>& v = cases[kind];
        // Reservoir sampling keeps the cases spread over the list.
        static std::map<std::string, size_t> seen;
        const size_t n = ++seen[kind];
        if (v.size() < each) {
            v.push_back(std::move(made));
        } else if (const size_t k = draw(static_cast<uint32_t>(n)); k < each) {
            v[k] = std::move(made);
        }
    };
    for (size_t at = 0; at < s.records.size();) {
        const Record& cityRecord = s.records[at];
        const std::string place = cityRecord.prefecture + cityRecord.city;
        const auto towns = Towns(s.records, at);
        for (const auto& [base, records] : towns) {
            std::vector<std::string> codes;
            for (const Record* r : records) {
                if (std::find(codes.begin(), codes.end(), r->code) == codes.end())
                    codes.push_back(r->code);
            }
            // A town the longer name of another town starts with may not be what is found.
            bool prefix = false;
            for (const auto& [other, unused] : towns) {
                prefix = prefix ||
                         (other.size() > base.size() && other.starts_with(base) && !base.empty());
            }
            const Record& r = *records.front();
            if (base.empty()) {
                // Sure only where the city lists no towns.
                if (codes.size() == 1 && r.town.note == Note::none) {
                    add("city default",
                        {place + "ＸＹＺ1-1", "", "", r.code,
                         towns.size() == 1 ? Verdict::assigned : Verdict::uncertain});
                }
                continue;
            }
            if (prefix) continue;
            if (codes.size() == 1 && r.town.note == Note::none) {
                add("plain town", {place + Base(r) + "1番地", "", "", r.code, Verdict::assigned});
                add("大字 before the town",
                    {place + "大字" + Base(r) + "1番地", "", "", r.code, Verdict::assigned});
                const std::string written = Variant(Base(r));
                if (!written.empty()) {
                    add("variant characters",
                        {place + written + "1番地", "", "", r.code, Verdict::assigned});
                }
                // 町 left off, where no other town starts with what is left.
                const std::string stem = Base(r).substr(0, Base(r).size() - kTownWord.size());
                // (三番町 is 3番町, which 三番 is not.)
                if (Base(r).ends_with(kTownWord) && !stem.empty() &&
                    base.starts_with(addresstext::Normalise(stem)) &&
                    std::none_of(towns.begin(), towns.end(),
                                 [&, &townBase = base](const auto& other) {
                                     return other.first != townBase &&
                                            other.first.starts_with(addresstext::Normalise(stem));
                                 })) {
                    add("町 left off", {place + stem + "1番地", "", "", r.code, Verdict::assigned});
                }
                std::string wrong = r.code;
                wrong[6] = wrong[6] == '9' ? '0' : static_cast<char>(wrong[6] + 1);
                add("wrong code", {place + Base(r) + "1番地", addresstext::ShownCode(wrong), "",
                                   r.code, Verdict::mismatch});
                add("right code",
                    {place + Base(r) + "1番地", "〒" + r.code, "", r.code, Verdict::match});
                continue;
            }
            // A town whose codes no rule tells apart.
            if (codes.size() > 1 &&
                std::all_of(records.begin(), records.end(),
                            [](const Record* t) { return t->town.note == Note::other; })) {
                add("several codes", {place + Base(r), "", "", "", Verdict::several,
                                      std::min<size_t>(codes.size(), 10)});
            }
            // The parts the brackets name: 小字 after the town, written with 字, or the streets
            // before it; a part no other part starts with, nor is a street of another record.
            const Record* others = nullptr;
            bool plain = false;
            for (const Record* t : records) {
                if (t->town.note == Note::others) others = t;
                plain = plain || t->town.note == Note::none;
            }
            for (const Record* t : records) {
                for (const std::string& part : t->town.parts) {
                    const bool alone =
                        std::none_of(records.begin(), records.end(), [&](const Record* u) {
                            return std::any_of(u->town.parts.begin(), u->town.parts.end(),
                                               [&](const std::string& other) {
                                                   return u->code != t->code &&
                                                          other.starts_with(part);
                                               });
                        });
                    if (!alone) continue;
                    if (StreetsOf(part)) {
                        add("Kyoto streets before the town",
                            {place + Shown(*t, part) + Base(*t) + "1", "", "", t->code,
                             Verdict::assigned});
                    } else if (codes.size() > 1) {
                        add("小字 after the town",
                            {place + Base(*t) + "字" + Shown(*t, part) + "1番地", "", "", t->code,
                             Verdict::assigned});
                    }
                }
                if (t->town.note == Note::lots && t->town.lots.size() == 1) {
                    const unsigned lot = t->town.lots.front().first;
                    const bool alone =
                        std::none_of(records.begin(), records.end(), [&](const Record* u) {
                            return u != t && u->town.note == Note::lots && u->town.HoldsLot(lot);
                        });
                    if (alone) {
                        add("番地 range", {place + Base(*t) + std::to_string(lot) + "番地の1", "",
                                           "", t->code, Verdict::assigned});
                    }
                }
            }
            if (others != nullptr && !plain &&
                std::any_of(records.begin(), records.end(),
                            [](const Record* t) { return !t->town.parts.empty(); })) {
                add("その他 for a part not named",
                    {place + Base(r) + "字ＸＹＺ1番地", "", "", others->code, Verdict::assigned});
            }
            if (codes.size() > 1 &&
                std::all_of(records.begin(), records.end(),
                            [](const Record* t) { return t->town.note == Note::other; })) {
                continue;
            }
            unsigned highest = 0;
            for (const Record* t : records) {
                for (const auto& range : t->town.chome) highest = std::max(highest, range.second);
            }
            for (const Record* t : records) {
                if (t->town.note == Note::chome) {
                    const unsigned n = t->town.chome.front().first;
                    int holders = 0;
                    for (const Record* u : records)
                        holders += u->town.note == Note::chome && u->town.HoldsChome(n);
                    if (holders == 1) {
                        add("丁目 range", {place + Base(*t) + std::to_string(n) + "丁目2-3", "", "",
                                           t->code, Verdict::assigned});
                    }
                } else if (t->town.note == Note::others && highest > 0) {
                    add("その他", {place + Base(*t) + std::to_string(highest + 1) + "丁目1", "", "",
                                   t->code, Verdict::assigned});
                } else if (t->town.note == Note::floor) {
                    add("building floor", {place + Base(*t) + std::to_string(t->town.floor) + "階",
                                           "", "", t->code, Verdict::assigned});
                } else if (t->town.note == Note::basement) {
                    add("building floor",
                        {place + Base(*t) + "地下1階", "", "", t->code, Verdict::assigned});
                }
            }
        }
    }
    // Offices by their name, at their address as the office list writes it.
    // Offices of cities that are no more (merged, or their wards made anew since the office list
    // was made) cannot be placed.
    std::set<std::string> cities;
    for (const Record& r : s.records) cities.insert(r.prefecture + "\n" + r.city);
    LineFields fields;
    std::map<std::string, int> names;
    for (int i = 0; i < s.offices.Count(); ++i) {
        fields.Reset(s.offices[static_cast<size_t>(i)]);
        ++names[std::string(fields[3]) + std::string(fields[4]) + std::string(fields[2])];
    }
    for (int i = 0; i < s.offices.Count(); ++i) {
        fields.Reset(s.offices[static_cast<size_t>(i)]);
        // An office whose name comes twice in its city may carry either code.
        if (names[std::string(fields[3]) + std::string(fields[4]) + std::string(fields[2])] != 1)
            continue;
        const auto u = [](std::string_view ansi) { return platform::Cp932ToUtf8(ansi); };
        if (cities.count(u(fields[3]) + "\n" + u(fields[4])) == 0) continue;
        add("office by name", {u(fields[3]) + u(fields[4]) + u(fields[5]) + u(fields[6]), "",
                               u(fields[2]), std::string(fields[7]), Verdict::assigned});
    }
    return cases;
}

TEST(AddressSharedList, EachKindPlacedOnItsRecord) {
    const Shared* s = Lists();
    if (s == nullptr) GTEST_SKIP() << "no shared lists in " << kData;
    const auto cases = MakeCases(*s, 400);
    std::array<size_t, addresscheck::kVerdicts> shares{};
    size_t total = 0;
    for (const auto& [kind, made] : cases) {
        size_t right = 0;
        for (const Made& m : made) {
            const addresscheck::Result r = s->placer->Check(m.address, m.code, m.name);
            ++shares[static_cast<size_t>(r.verdict)];
            ++total;
            const bool ok = r.verdict == m.verdict && r.code == m.expected &&
                            r.candidates.size() == m.candidates;
            right += ok;
            EXPECT_TRUE(ok) << kind << ": " << m.address << " " << m.code << " " << m.name << " → "
                            << addresscheck::VerdictName(r.verdict) << " " << r.code << ", not "
                            << m.expected;
        }
        EXPECT_GE(made.size(), 5u) << kind;
        std::cout << kind << ": " << right << " of " << made.size() << " right\n";
    }
    for (int v = 0; v < addresscheck::kVerdicts; ++v) {
        std::cout << addresscheck::VerdictName(static_cast<Verdict>(v)) << " "
                  << 100.0 * double(shares[static_cast<size_t>(v)]) / double(total) << "%\n";
    }
}

// Addresses as people write them, each against the record of the list it names.
TEST(AddressSharedList, WrittenAsPeopleWriteThem) {
    const Shared* s = Lists();
    if (s == nullptr) GTEST_SKIP() << "no shared lists in " << kData;
    const struct {
        const char* address;
        const char* code;
        Verdict verdict;
        const char* found;
    } cases[] = {
        // 大字 and 字 before the town or inside it; 小字 after it, named in its brackets.
        {"青森県弘前市大字山王町２－５", "", Verdict::assigned, "0368341"},
        {"宮城県気仙沼市字切通", "", Verdict::assigned, "9880822"},
        {"広島県東広島市西条町大字西条", "", Verdict::assigned, "7390001"},
        {"山口県下関市豊田町大字殿敷", "", Verdict::assigned, "7500421"},
        {"宮城県仙台市青葉区荒巻字坊主門", "", Verdict::assigned, "9810945"},
        {"石川県輪島市鳳至町下町８８番地", "", Verdict::assigned, "9280075"},
        {"徳島県美馬市美馬町字鍵掛", "", Verdict::assigned, "7712105"},
        // Kyoto's streets before the town.
        {"京都府京都市中京区烏丸通御池下る虎屋町", "", Verdict::assigned, "6048171"},
        {"京都市中京区高倉通錦小路上ル貝屋町５５９", "", Verdict::assigned, "6048126"},
        {"京都市上京区千本通下立売下ル小山町", "", Verdict::assigned, "6028157"},
        {"京都府京都市中京区烏丸通御池下る虎屋町", "604-8171", Verdict::match, "6048171"},
        // （その他）, lots, and 丁目 told from 番地.
        {"岩手県釜石市唐丹町字小白浜", "", Verdict::assigned, "0260121"},
        {"香川県高松市鶴市町２０２６番地１", "", Verdict::assigned, "7618032"},
        {"香川県仲多度郡琴平町２８３番地の１", "", Verdict::assigned, "7660002"},
        {"香川県仲多度郡琴平町５００番地", "", Verdict::assigned, "7660001"},
        {"愛媛県今治市桜井二丁目", "", Verdict::assigned, "7991522"},
        {"愛媛県今治市桜井１２３番地", "", Verdict::assigned, "7991524"},
        // Variant characters, 町 left off.
        {"福井県福井市原目", "", Verdict::assigned, "9100825"},
        {"青森県西津軽郡鯵ヶ沢町大字本町", "", Verdict::assigned, "0382753"},
        // A ward's former name.
        {"静岡県浜松市中区伝馬町", "", Verdict::assigned, "4300935"},
        {"浜松市浜北区小松", "", Verdict::assigned, "4340042"},
        // The city's default for a town it does not list: a look, and a code given kept.
        {"東京都港区ＸＹＺ町1", "", Verdict::uncertain, "1050000"},
        {"東京都港区ＸＹＺ町1", "105-0011", Verdict::uncertain, "1050011"},
    };
    for (const auto& c : cases) {
        const addresscheck::Result r = s->placer->Check(c.address, c.code, "");
        EXPECT_STREQ(addresscheck::VerdictName(r.verdict), addresscheck::VerdictName(c.verdict))
            << c.address;
        EXPECT_EQ(r.code, c.found) << c.address;
    }
    // Offices named with their legal form, owner or prefecture.
    const struct {
        const char* address;
        const char* name;
        const char* found;
    } offices[] = {
        {"愛知県刈谷市住吉町５－１５", "医療法人豊田会 刈谷豊田総合病院", "4488505"},
        {"静岡県富士市今泉２９２１", "静岡県立富士東高等学校", "4178571"},
        {"愛媛県松山市南梅本町甲１６０", "独立行政法人国立病院機構四国がんセンター", "7910280"},
    };
    for (const auto& c : offices) {
        const addresscheck::Result r = s->placer->Check(c.address, "", c.name);
        EXPECT_EQ(r.kind, Kind::office) << c.name;
        EXPECT_EQ(r.code, c.found) << c.name;
    }
    EXPECT_EQ(s->placer->Check("静岡県浜松市中区伝馬町", "", "").placedAt,
              "静岡県浜松市中央区伝馬町");
}

// Every town of the table of former names, written with its former city, gets the code its
// present city gives it.
TEST(AddressSharedList, FormerNamesPlaced) {
    const Shared* s = Lists();
    if (s == nullptr) GTEST_SKIP() << "no shared lists in " << kData;
    struct FormerName {
        std::string_view prefecture, city, town, present;
    };
    static constexpr FormerName kFormerNames[] = {
#include "data/address/FormerNames.inc"
    };
    size_t checked = 0;
    for (const FormerName& f : kFormerNames) {
        if (f.town.empty()) continue;
        const std::string now =
            std::string(f.prefecture) + std::string(f.present) + std::string(f.town) + "1番地";
        const addresscheck::Result present = s->placer->Check(now, "", "");
        if (present.verdict != Verdict::assigned) continue;
        const std::string then =
            std::string(f.prefecture) + std::string(f.city) + std::string(f.town) + "1番地";
        const addresscheck::Result former = s->placer->Check(then, "", "");
        EXPECT_STREQ(addresscheck::VerdictName(former.verdict), "付与") << then;
        EXPECT_EQ(former.code, present.code) << then;
        EXPECT_EQ(former.placedAt, present.placedAt) << then;
        ++checked;
    }
    EXPECT_GT(checked, 200u);
}

}  // namespace
