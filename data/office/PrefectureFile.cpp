/*
 * Turns the text of one prefecture file into tables of rows, cities and codes, and answers the
 * lookups from them without splitting a line again. Read runs once, from the constructors, and
 * fills everything but the code order, which AppendOffices makes on demand. Rows and city keys
 * refer to places in text_ or to copies kept beside it, so text_ must not change afterwards. Read
 * also notes the first short lines, so that a lookup throws where a walk through the lines would.
 */
#include "data/office/PrefectureFile.h"

#include <algorithm>

#include "data/office/ByteScan.h"
#include "data/office/CommaText.h"

PrefectureFile::PrefectureFile(platform::ByteBuffer text) : text_(std::move(text)) {
    Read();
}

PrefectureFile::PrefectureFile(std::string_view text) : text_(text) {
    Read();
}

TStringList PrefectureFile::Lines() const {
    TStringList lines;
    lines.LoadAnsiFromBytes(std::string(text_.view()));
    return lines;
}

void PrefectureFile::Read() {
    const std::string_view text = text_.view();
    // The rows in one piece, made once: fresh pages cost more than counting the lines.
    size_t lines = 1;
    // Starts from one because the last line may have no break; the number only sizes the reserve,
    // so one too many does no harm.
    bytescan::ForEachLineBreak(text.data(), text.size(), [&lines](size_t, bool) { ++lines; });
    rows_.reserve(lines);
    prefecture_line::Reader reader;
    std::string_view previous;
    City* city = nullptr;
    bytescan::ForEachLine(text, [&](std::string_view line) {
        const prefecture_line::Fields fields = reader.Read(line);
        const std::string_view values[3] = {fields.code, fields.city, fields.entry};
        Row row{};
        row.count = static_cast<uint32_t>(fields.count);
        for (size_t f = 0; f < fields.count; ++f) {
            const std::string_view v = values[f];
            row.size[f] = static_cast<uint32_t>(v.size());
            // The end itself counts as inside, for an empty field that closes the text.
            if (v.data() >= text.data() && v.data() <= text.data() + text.size()) {
                row.at[f] = static_cast<uint32_t>(v.data() - text.data());
            } else {
                // Places run on past the text: with 100 bytes of text and 10 in unquoted_, the
                // next value gets place 110, which Value reads at 10 of unquoted_.
                row.at[f] = static_cast<uint32_t>(text.size() + unquoted_.size());
                unquoted_.append(v);
            }
        }
        const auto r = static_cast<uint32_t>(rows_.size());
        rows_.push_back(row);
        if (fields.count == 0 && firstWithoutCode_ == kNone) firstWithoutCode_ = r;
        if (fields.count < 2) {
            if (firstWithoutCity_ == kNone) firstWithoutCity_ = r;
            city = nullptr;  // the next line of a city opens a run
            return true;
        }
        if (city == nullptr || fields.city != previous) {
            // The key must outlive the reader: a city the text holds as it is, or a copy.
            std::string_view key = fields.city;
            if (key.empty() || key.data() < text.data() || key.data() > text.data() + text.size()) {
                key = key.empty() ? std::string_view() : cityNames_.emplace_back(key);
            }
            // The pointer stays good while the map grows, as an unordered_map does not move its
            // elements.
            city = &byCity_[key];
            // Listed where it first follows a line of another city; the walk starts from the
            // empty city, so lines of the empty city at the very start list nothing.
            if (fields.city != previous && !city->listed) {
                city->listed = true;
                cities_.append(fields.city).push_back('\n');
            }
            // Opened empty and stretched by this same line below. Lines of cities A, A, B, A give
            // A the runs 0 to 2 and 3 to 4, and B the run 2 to 3.
            city->runs.push_back({r, r});
            previous = fields.city;
        }
        city->runs.back().end = r + 1;
        return true;
    });
}

std::string_view PrefectureFile::Value(const Row& row, int field) const {
    const std::string_view text = text_.view();
    const size_t at = row.at[field];
    // An empty value may have a place past the text, where substr would throw, so its place is
    // clamped to the end.
    return at < text.size() || row.size[field] == 0
               ? text.substr(std::min(at, text.size()), row.size[field])
               : std::string_view(unquoted_).substr(at - text.size(), row.size[field]);
}

void PrefectureFile::FailAtFirstLineWithoutCity() const {
    if (firstWithoutCity_ != kNone) {
        ThrowListIndexError(1, static_cast<long long>(rows_[firstWithoutCity_].count));
    }
}

template <typename Found>
void PrefectureFile::ForEachRowOfCity(std::string_view city, Found found) const {
    const auto it = byCity_.find(city);
    if (it == byCity_.end()) return;
    for (const Run& run : it->second.runs) {
        for (uint32_t r = run.begin; r < run.end; ++r) {
            // The line without a city is in no run itself, so "greater" is enough, and with kNone
            // the test never holds. Later runs lie further down still, so the whole walk can end.
            if (r > firstWithoutCity_) return;
            const Row& row = rows_[r];
            // Concerns the asked city alone: a line of another city may lack its entry unnoticed.
            if (row.count < 3) ThrowListIndexError(2, static_cast<long long>(row.count));
            if (!found(row)) return;
        }
    }
}

AnsiString PrefectureFile::Cities() const {
    FailAtFirstLineWithoutCity();
    return cities_;
}

AnsiString PrefectureFile::Entries(std::string_view city) const {
    AnsiString result;
    ForEachRowOfCity(city, [&](const Row& row) {
        result.append(Value(row, 2)).push_back('\n');
        return true;
    });
    // Comes after the rows, so a missing entry higher up in the file is raised first.
    FailAtFirstLineWithoutCity();
    return result;
}

AnsiString PrefectureFile::CodeOf(std::string_view city, std::string_view entry) const {
    AnsiString code;
    bool found = false;
    ForEachRowOfCity(city, [&](const Row& row) {
        if (Value(row, 2) != entry) return true;
        code = Value(row, 0);
        found = true;
        return false;
    });
    // A match ends the walk before any later short line. The flag is needed because the matching
    // line's code may itself be empty.
    if (!found) FailAtFirstLineWithoutCity();
    return code;
}

void PrefectureFile::AppendOffices(std::string_view code, std::string_view prefecture,
                                   AnsiString& hits, bool& firstHit) const {
    const auto append = [&](const Row& row) {
        // Field by field, so a short line leaves its hit begun, as a walk leaves it.
        if (!firstHit) hits.append("\r\n");
        firstHit = false;
        hits.append(prefecture);
        if (row.count < 2) ThrowListIndexError(1, static_cast<long long>(row.count));
        hits.append(Value(row, 1));
        if (row.count < 3) ThrowListIndexError(2, static_cast<long long>(row.count));
        hits.append(Value(row, 2));
    };
    // fetch_add gives the count before this call, so the first lookup scans the rows. Relaxed
    // order is enough, since call_once is what makes byCode_ visible to other threads.
    if (codeLookups_.fetch_add(1, std::memory_order_relaxed) == 0) {
        for (const Row& row : rows_) {
            if (row.count == 0) ThrowListIndexError(0, 0);
            if (row.size[0] == code.size() && Value(row, 0) == code) append(row);
        }
        return;
    }
    const auto codeOf = [this](uint32_t r) { return Value(rows_[r], 0); };
    std::call_once(byCodeMade_, [&] {
        // The scan throws at the first row without a code, so hits below it must not turn up here
        // either.
        const size_t end = std::min(firstWithoutCode_, rows_.size());
        byCode_.resize(end);
        for (size_t r = 0; r < end; ++r) byCode_[r] = static_cast<uint32_t>(r);
        // Stable, so offices sharing a code come out in the order the scan gives.
        std::stable_sort(byCode_.begin(), byCode_.end(),
                         [&](uint32_t a, uint32_t b) { return codeOf(a) < codeOf(b); });
    });
    // equal_range compares row with code and code with row, so it needs both forms.
    struct ByCode {
        decltype(codeOf) of;
        bool operator()(uint32_t r, std::string_view c) const { return of(r) < c; }
        bool operator()(std::string_view c, uint32_t r) const { return c < of(r); }
    };
    const auto [from, to] = std::equal_range(byCode_.begin(), byCode_.end(), code, ByCode{codeOf});
    for (auto r = from; r != to; ++r) append(rows_[*r]);
    // Thrown last, so the hits above that row are already in, as after the scan.
    if (firstWithoutCode_ != kNone) ThrowListIndexError(0, 0);
}
