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
                if (codes.size() == 1 && r.town.note == Note::none) {
                    add("city default", {place + "ＸＹＺ1-1", "", "", r.code, Verdict::assigned});
                }
                continue;
            }
            if (prefix) continue;
            if (codes.size() == 1 && r.town.note == Note::none) {
                add("plain town", {place + Base(r) + "1番地", "", "", r.code, Verdict::assigned});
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

}  // namespace
