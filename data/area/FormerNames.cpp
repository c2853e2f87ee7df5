/*
 * Finds the city names an older list has and a newer one lacks, ties each to the city where its
 * towns now are, and turns such names into a tab-separated table and back. Retired compares two
 * stored lists by city, then by code and town. Parse and Write handle the table's text, and since
 * Write sorts and drops doubles, names from an old table and from Retired can be joined in any
 * order before it.
 */
#include "data/area/FormerNames.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "data/area/AreaCodec.h"

namespace formernames {
namespace {

// The three views point into the strings `kept` holds, so a Record must not outlive that deque;
// the town is its own string.
struct Record {
    std::string_view code, prefecture, city;
    std::string town;
};

// The town as the table names it: without its brackets, and nothing for the city's default or
// for the city followed by its lots.
std::string TownKey(std::string_view town) {
    constexpr std::string_view kNotListed = "以下に掲載がない場合";
    constexpr std::string_view kLotsNext = "の次に番地がくる場合";
    // Both texts give the empty key, so a city's default record matches the default record of its
    // successor.
    if (town == kNotListed || town.ends_with(kLotsNext)) return {};
    // 伝馬町（一丁目） becomes 伝馬町. Without a bracket find gives npos, and substr then takes the whole
    // town.
    return std::string(town.substr(0, town.find("（")));
}

// Calls `take` with the fields of each record of a stored list; they live until its next call.
template <class Take>
void EachRecord(std::string_view list, areacodec::LineSplitter& splitter, Take take) {
    areacodec::FieldViews f;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = areacodec::LineEnd(list, start);
        std::size_t count = 0;
        if (splitter.Split(list.substr(start, end - start), f, count)) take(f);
        start = end + 1;
    }
}

// The records `keep` picks, their fields kept in `kept`.
template <class Keep>
std::vector<Record> Records(std::string_view list, areacodec::LineSplitter& splitter,
                            std::deque<std::string>& kept, Keep keep) {
    std::vector<Record> records;
    EachRecord(list, splitter, [&](const areacodec::FieldViews& f) {
        if (!keep(f)) return;
        // The fields live only until the next record, so they are copied. The deque keeps its
        // elements in place as it grows; in a vector, growth would move the strings and could
        // leave earlier views dangling.
        kept.emplace_back(f[areacodec::kCode]);
        const std::string_view code = kept.back();
        kept.emplace_back(f[areacodec::kPrefecture]);
        const std::string_view prefecture = kept.back();
        kept.emplace_back(f[areacodec::kCity]);
        records.push_back(Record{code, prefecture, kept.back(), TownKey(f[areacodec::kTown])});
    });
    return records;
}

std::string CityKey(const areacodec::FieldViews& f) {
    std::string key(f[areacodec::kPrefecture]);
    // The prefecture keeps cities of the same name in different prefectures apart, and the tab
    // marks where one name ends and the other begins.
    key.append("\t").append(f[areacodec::kCity]);
    return key;
}

}  // namespace

std::vector<Name> Retired(std::string_view older, std::string_view newer) {
    areacodec::LineSplitter splitter;
    // Most imports retire no city: the records of the older list are kept only for the cities the
    // newer one no longer has, and the newer one's only for the codes those records carry.
    std::set<std::string, std::less<>> presentCities;
    EachRecord(newer, splitter,
               [&](const areacodec::FieldViews& f) { presentCities.insert(CityKey(f)); });
    std::deque<std::string> kept;
    const std::vector<Record> before = Records(
        older, splitter, kept,
        [&](const areacodec::FieldViews& f) { return !presentCities.contains(CityKey(f)); });
    // No city was retired, so the second pass over the newer list is spared.
    if (before.empty()) return {};
    std::set<std::string_view> codes;
    for (const Record& r : before) codes.insert(r.code);
    const std::vector<Record> after = Records(
        newer, splitter, kept, [&](const auto& f) { return codes.contains(f[areacodec::kCode]); });
    // One code can belong to several records, hence a multimap. It points into `after`, which must
    // not change from here on.
    std::multimap<std::string_view, const Record*> byCode;
    for (const Record& r : after) byCode.emplace(r.code, &r);
    // A set, as several records with one code and town, differing only in their brackets, would
    // give the same name repeatedly.
    std::set<Name> names;
    for (const Record& r : before) {
        const auto [from, to] = byCode.equal_range(r.code);
        for (auto it = from; it != to; ++it) {
            const Record& now = *it->second;
            // A shared code is not enough; prefecture and town key must match too. The city found
            // always differs from the former one, because `before` holds only cities the newer
            // list lacks in that prefecture.
            if (now.prefecture == r.prefecture && now.town == r.town) {
                names.insert(Name{std::string(r.prefecture), std::string(r.city), r.town,
                                  std::string(now.city)});
            }
        }
    }
    // A default code tells the present city only when one city has it.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> defaults;
    // If the default of city X matches both Y and Z, its set holds two cities and both names are
    // dropped below; with Y alone the name is kept. Names with a town are kept in either case.
    for (const Name& n : names) {
        if (n.town.empty()) defaults[{n.prefecture, n.city}].insert(n.present);
    }
    std::vector<Name> out;
    for (const Name& n : names) {
        if (n.town.empty() && defaults[{n.prefecture, n.city}].size() != 1) continue;
        out.push_back(n);
    }
    return out;
}

std::vector<Name> Parse(std::string_view bytes) {
    std::vector<Name> names;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // The last line need not end in LF.
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        start = end + 1;
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', from);
            // On the last field `tab` is npos, and the count, still far larger than the line,
            // makes substr take the rest.
            fields.emplace_back(line.substr(from, tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        // Only the town may be empty, as that stands for the city's default: "a\tb\t\tc" is kept.
        // A blank line gives one field and is passed over.
        if (fields.size() != 4 || fields[0].empty() || fields[1].empty() || fields[3].empty()) {
            continue;
        }
        names.push_back(Name{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                             std::move(fields[3])});
    }
    return names;
}

std::string Write(std::vector<Name> names) {
    // Sorting comes first because unique drops only neighbours that are equal. No names give empty
    // text, not a table with a heading.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string out;
    for (const Name& n : names) {
        out += n.prefecture + '\t' + n.city + '\t' + n.town + '\t' + n.present + '\n';
    }
    return out;
}

std::string BesideList(const std::string& listPath) {
    const std::size_t slash = listPath.find_last_of('/');
    // "a/b/list.csv" gives "a/b/former_names.tsv"; a path without a slash gives the bare file
    // name.
    return (slash == std::string::npos ? std::string() : listPath.substr(0, slash + 1)) + kFileName;
}

}  // namespace formernames
