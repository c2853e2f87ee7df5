#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/office/AnsiText.h"
#include "data/office/PrefectureLine.h"
#include "data/office/TStringList.h"
#include "platform/Memory.h"

// The text of one prefecture file and the lookups over its lines. The file is read once, when it
// is made: each line's fields, and where each city's lines lie. A line with fewer fields than a
// lookup reads raises the list's index error there, as a walk over the lines in order would.
class PrefectureFile {
  public:
    PrefectureFile() = default;
    // The file's bytes, cut into lines as a string list cuts them.
    explicit PrefectureFile(platform::ByteBuffer text);
    explicit PrefectureFile(std::string_view text);
    PrefectureFile(const PrefectureFile&) = delete;
    PrefectureFile& operator=(const PrefectureFile&) = delete;

    std::string_view Text() const { return text_.view(); }
    // The lines as a list of their own.
    TStringList Lines() const;

    // Field 1 of the lines, each city once, where it first follows a line of another city (so
    // lines of the empty city at the very start list nothing), each followed by LF.
    AnsiString Cities() const;
    // Field 2 of every line whose field 1 is the city, each followed by LF.
    AnsiString Entries(std::string_view city) const;
    // Field 0 of the first line with this city and entry; empty when there is none.
    AnsiString CodeOf(std::string_view city, std::string_view entry) const;
    // For every line whose field 0 is the code, appends the prefecture, field 1 and field 2 to
    // `hits`, with CR LF before each hit but the very first one.
    void AppendOffices(std::string_view code, std::string_view prefecture, AnsiString& hits,
                       bool& firstHit) const;

  private:
    // A line's fields as places in the text, or past its end in `unquoted_`: half the size of
    // three views, and made in one piece, as fresh pages cost more than the work on a file read
    // again.
    struct Row {
        uint32_t at[3];
        uint32_t size[3];
        uint32_t count;  // how many of the three fields the line has
    };
    // A run of rows of one city: rows `begin` to `end`.
    struct Run {
        uint32_t begin, end;
    };
    struct City {
        std::vector<Run> runs;  // in file order
        bool listed = false;
    };

    void Read();
    std::string_view Value(const Row& row, int field) const;
    // Raises the index error of a walk that reads field 1 of every line, at the first line
    // without one; nothing when every line has it.
    void FailAtFirstLineWithoutCity() const;
    // Calls found(row) for each row of the city, in file order, until it returns false. Stops
    // before the first line without a city, where a walk fails.
    template <typename Found>
    void ForEachRowOfCity(std::string_view city, Found found) const;

    platform::ByteBuffer text_;
    std::string unquoted_;               // values that held doubled quotes
    std::deque<std::string> cityNames_;  // such cities, as keys of byCity_
    std::vector<Row> rows_;
    AnsiString cities_;
    std::unordered_map<std::string_view, City> byCity_;
    // The first row with fewer than two fields, which every walk for a city fails at, and the
    // first with none, which a walk over every code fails at.
    static constexpr size_t kNone = SIZE_MAX;
    size_t firstWithoutCity_ = kNone;
    size_t firstWithoutCode_ = kNone;
    // The rows before firstWithoutCode_, by code and then in file order. Made at the second code
    // lookup of the file: comparing every row's code for every code asked was half the time of
    // a batch of codes, while sorting them for the one code a person asks after a change of the
    // list doubled that lookup's time.
    mutable std::atomic<uint32_t> codeLookups_{0};
    mutable std::once_flag byCodeMade_;
    mutable std::vector<uint32_t> byCode_;
};
