#include "data/PrefectureFile.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "data/CommaText.h"

namespace {

// Orders row numbers by the code of their row, against a code on either side.
struct Before {
    const std::vector<PrefectureFile::Row>& rows;
    bool operator()(uint32_t r, std::string_view code) const { return rows[r].code < code; }
    bool operator()(std::string_view code, uint32_t r) const { return code < rows[r].code; }
};

}  // namespace

TStringList PrefectureFile::Lines() const {
    TStringList lines;
    lines.LoadAnsiFromBytes(std::string(text_.view()));
    return lines;
}

template <typename Found>
bool PrefectureFile::ForEachLine(Found found) const {
    return bytescan::ForEachLine(text_.view(), found);
}

size_t PrefectureFile::PairHash::operator()(const Pair& p) const noexcept {
    const size_t h = std::hash<std::string_view>()(p.entry);
    return h ^
           (std::hash<std::string_view>()(p.city) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

bool PrefectureFile::Cut() {
    if (shape_ != Shape::uncut) return shape_ == Shape::rows;
    LineFields fields;
    const bool regular = ForEachLine([&](std::string_view line) __attribute__((always_inline)) {
        std::string_view cut[3];
        if (!SplitSimpleFields(line, 3, cut)) {
            fields.Reset(line);
            if (fields.Count() < 3) return false;
            for (size_t f = 0; f < 3; ++f) {
                cut[f] = fields[f];
                // Unquoted values live in the splitter, which the next line reuses.
                if (cut[f].data() < line.data() || cut[f].data() >= line.data() + line.size()) {
                    cut[f] = unquoted_.emplace_back(cut[f]);
                }
            }
        }
        rows_.push_back({cut[0], cut[1], cut[2]});
        return true;
    });
    if (!regular) {
        rows_.clear();
        unquoted_.clear();
        shape_ = Shape::irregular;
        return false;
    }
    shape_ = Shape::rows;
    return true;
}

AnsiString PrefectureFile::Cities() {
    if (cities_) return *cities_;
    // Each city once, at its first appearance, even when its lines are interrupted.
    AnsiString result;
    AnsiString previous;
    bool previousPlain = false;
    std::optional<LineFields> fields;  // made for the first line that needs the full split
    // Where each run of lines of one city lies, for the entries and codes asked next: they then
    // walk that city's lines alone (ListEntries of 千代田区 on a changed file 54 → 16.5 µs,
    // FindPostalCode in the middle of Tokyo 16 → 0.5 µs).
    const std::string_view text = text_.view();
    size_t runBegin = 0;
    // The runs' map also tells which cities are listed (the walk 19.2 → 17.1 µs). Lines before
    // the first city are those of the empty city, which is only listed when it comes again
    // after another.
    constexpr uint32_t kLeading = UINT32_MAX;
    uint32_t runCity = kLeading;
    bool emptyListed = false;
    runs_.clear();
    runCities_.clear();
    // Room for the cities a prefecture has, made once (the walk 13.3 → 12.8 µs).
    runs_.reserve(128);
    runCities_.reserve(128);
    result.reserve(1024);
    const auto endRun = [&](size_t at) {
        if (at == runBegin) return;
        if (runCity == kLeading)
            runCity = runCities_.try_emplace(std::string_view(), 0).first->second;
        runs_.push_back({runBegin, at, runCity});
        runBegin = at;
    };
    bytescan::LineStart same;  // the first bytes of a line that repeats the city
    // A run of another city begins at `at`.
    const auto newCity = [&](std::string_view city, size_t at) {
        endRun(at);
        previous.assign(city);
        // The city's start tells whether it is plain, and its number is found in one look (the
        // walk 12.7 → 12.0 µs).
        same = CityLineStart(previous);
        previousPlain = same.need != 0 || IsPlainValue(previous);
        bool fresh = false;
        std::tie(runCity, fresh) = NumberOf(city);
        if (fresh || (previous.empty() && !emptyListed)) result.append(city).push_back('\n');
        emptyListed = emptyListed || previous.empty();
    };
    // Most lines repeat the city of the line before: they are passed over from their first
    // bytes, many in a row, without cutting them (ListCities on a changed file 203 → 87 µs of
    // CPU; 58 → 47 µs a line at a time, then 44.6 → 37.3 µs in one walk over the blocks).
    const char* const end = text.data() + text.size();
    for (size_t at = 0; at < text.size();) {
        if (same.need != 0) {
            at = bytescan::FirstLineNotStarting(text, at, same);
            if (at == text.size()) break;
        }
        // A line of another city in the usual shape: its city is read from the bytes the scan
        // looks at, and the scan goes on over that line with the new city (the walk 14.5 → 13.4
        // µs).
        if (const auto city = CityAtLineStart(text, at); city && *city != previous) {
            newCity(*city, at);
            continue;
        }
        const char* const start = text.data() + at;
        const char* const brk = bytescan::FindLineBreak(start, end);
        const std::string_view line(start, static_cast<size_t>(brk - start));
        at = brk == end ? text.size()
                        : static_cast<size_t>(brk - text.data()) +
                              (*brk == '\r' && brk + 1 < end && brk[1] == '\n' ? 2 : 1);
        if (previousPlain && SurelyCity(line, previous)) continue;
        if (!fields) fields.emplace();
        fields->Reset(line);
        const std::string_view city = (*fields)[1];
        if (city == previous) continue;
        newCity(city, static_cast<size_t>(start - text.data()));
    }
    endRun(text.size());
    runsKnown_ = true;
    cities_ = result;
    return result;
}

std::pair<uint32_t, bool> PrefectureFile::NumberOf(std::string_view city) {
    const auto next = static_cast<uint32_t>(runCities_.size());
    const std::string_view text = text_.view();
    if (city.empty()) city = {};
    // A city that stands in the text is its own key: it is looked up once.
    if (city.empty() ||
        (city.data() >= text.data() && city.data() + city.size() <= text.data() + text.size())) {
        const auto [known, fresh] = runCities_.try_emplace(city, next);
        return {known->second, fresh};
    }
    if (const auto known = runCities_.find(city); known != runCities_.end()) {
        return {known->second, false};
    }
    auto* copy = static_cast<char*>(runArena_.allocate(city.size(), 1));
    std::memcpy(copy, city.data(), city.size());
    runCities_.emplace(std::string_view(copy, city.size()), next);
    return {next, true};
}

template <typename Found>
std::optional<bool> PrefectureFile::ForEachLineOfCity(std::string_view city, Found found) const {
    if (!runsKnown_) return std::nullopt;
    const auto it = runCities_.find(city);
    if (it == runCities_.end()) return true;
    for (const Run& run : runs_) {
        if (run.city != it->second) continue;
        if (!bytescan::ForEachLine(text_.view().substr(run.begin, run.end - run.begin), found)) {
            return false;
        }
    }
    return true;
}

template <typename Found>
void PrefectureFile::ForEachLineWithCity(std::string_view city, Found found) const {
    LineFields fields;
    CityLine at{{}, false, &fields};
    // Every line of the city's runs is the city's: its fields are cut without looking at it.
    if (ForEachLineOfCity(
            city, [&](std::string_view line) __attribute__((always_inline)) {
                at.cut = SplitSimpleFields(line, 3, at.fields);
                if (!at.cut) fields.Reset(line);
                return found(at);
            })) {
        return;
    }
    const bool plain = IsPlainValue(city);
    ForEachLine([&](std::string_view line) __attribute__((always_inline)) {
        if (plain && SurelyOtherCity(line, city)) return true;
        fields.Reset(line);
        if (fields[1] != city) return true;
        at.cut = false;
        return found(at);
    });
}

bool PrefectureFile::Rows() {
    // A file asked once or twice is walked line by line, skipping other cities and codes
    // without cutting the line: cheaper than cutting every line first (ListEntries on a
    // changed file 348 → 182 µs, FindPostalCode in the middle of Tokyo 276 → 93 µs).
    // A file asked again and again is cut once and indexed (batch of every query 1.2 → 1.0 s
    // of CPU).
    if (shape_ == Shape::uncut && ++asked_ <= kWalksBeforeCut) return false;
    return Cut();
}

AnsiString PrefectureFile::Entries(std::string_view city) {
    AnsiString result;
    if (Rows()) {
        for (const Row& row : rows_) {
            if (row.city == city) result.append(row.entry).push_back('\n');
        }
        return result;
    }
    ForEachLineWithCity(
        city, [&](CityLine & line) __attribute__((always_inline)) {
            result.append(line.Entry()).push_back('\n');
            return true;
        });
    return result;
}

AnsiString PrefectureFile::CodeOf(std::string_view city, std::string_view entry) {
    if (Rows()) {
        if (firstByEntry_.empty()) {
            firstByEntry_.reserve(rows_.size());
            for (uint32_t r = 0; r < rows_.size(); ++r) {
                firstByEntry_.try_emplace({rows_[r].city, rows_[r].entry}, r);
            }
        }
        const auto it = firstByEntry_.find({city, entry});
        return it == firstByEntry_.end() ? AnsiString() : AnsiString(rows_[it->second].code);
    }
    AnsiString code;
    ForEachLineWithCity(
        city, [&](CityLine & line) __attribute__((always_inline)) {
            if (line.Entry() != entry) return true;
            code.assign(line.Code());
            return false;
        });
    return code;
}

void PrefectureFile::AppendOffices(std::string_view code, std::string_view prefecture,
                                   AnsiString& hits, bool& firstHit) {
    if (Rows()) {
        if (byCode_.empty()) {
            byCode_.resize(rows_.size());
            for (uint32_t r = 0; r < rows_.size(); ++r) byCode_[r] = r;
            std::stable_sort(byCode_.begin(), byCode_.end(), [this](uint32_t a, uint32_t b) {
                return rows_[a].code < rows_[b].code;
            });
        }
        const auto [from, to] =
            std::equal_range(byCode_.begin(), byCode_.end(), code, Before{rows_});
        for (auto it = from; it != to; ++it) {
            if (!firstHit) hits.append("\r\n");
            firstHit = false;
            hits.append(prefecture).append(rows_[*it].city).append(rows_[*it].entry);
        }
        return;
    }
    const bool plainCode = IsPlainValue(code);
    LineFields fields;
    ForEachLine([&](std::string_view line) __attribute__((always_inline)) {
        if (plainCode && PlainFieldEquals(line, code) == std::optional<bool>(false)) return true;
        fields.Reset(line);
        if (fields[0] != code) return true;
        // Field by field, so a short line leaves its hit begun, as it always did.
        if (!firstHit) hits.append("\r\n");
        firstHit = false;
        hits.append(prefecture).append(fields[1]).append(fields[2]);
        return true;
    });
}
