#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/AnsiText.h"
#include "data/CommaText.h"
#include "data/TStringList.h"
#include "platform/Memory.h"

// The text of one prefecture file and the lookups over its lines. The first lookups walk the
// text line by line; a file asked more often has the code, city and entry of every line cut out
// once, and indexed. A file with a line of fewer than three fields is always walked, so that
// such a line fails exactly where and when the split reaches it.
class PrefectureFile {
  public:
    PrefectureFile() = default;
    // The file's bytes, cut into lines as a string list cuts them.
    explicit PrefectureFile(platform::ByteBuffer text) : text_(std::move(text)) {}
    explicit PrefectureFile(std::string_view text) : text_(text) {}
    PrefectureFile(const PrefectureFile&) = delete;
    PrefectureFile& operator=(const PrefectureFile&) = delete;

    std::string_view Text() const { return text_.view(); }
    // The lines as a list of their own.
    TStringList Lines() const;

    // Field 1 of the lines, each city once at its first appearance, each followed by LF.
    AnsiString Cities();
    // Field 2 of every line whose field 1 is the city, each followed by LF.
    AnsiString Entries(std::string_view city);
    // Field 0 of the first line with this city and entry; empty when there is none.
    AnsiString CodeOf(std::string_view city, std::string_view entry);
    // For every line whose field 0 is the code, appends the prefecture, field 1 and field 2 to
    // `hits`, with CR LF before each hit but the very first one.
    void AppendOffices(std::string_view code, std::string_view prefecture, AnsiString& hits,
                       bool& firstHit);

    struct Row {
        std::string_view code, city, entry;
    };

  private:
    // Cuts the rows; false when a line has fewer than three fields.
    bool Cut();

    // Calls found(line) for each line until it returns false. No index of the lines is made:
    // a file read again is walked once, straight from its bytes (ListCities on Tokyo's file read
    // again 74 → 56 µs, with the scans it uses).
    template <typename Found>
    bool ForEachLine(Found found) const;

    platform::ByteBuffer text_;
    enum class Shape { uncut, rows, irregular } shape_ = Shape::uncut;
    std::vector<Row> rows_;
    std::list<std::string> unquoted_;  // values with doubled quotes; a list never moves them
    std::optional<AnsiString> cities_;

    bool Rows();
    // Where the lines of each city lie, as the walk for the cities found them: runs of lines of
    // one city, in file order. Known only once the cities were walked to the end.
    struct Run {
        size_t begin, end;  // byte offsets: the first line's start, the next run's start
        uint32_t city;      // index into runCities_
    };
    bool runsKnown_ = false;
    std::vector<Run> runs_;
    // The cities of the runs, numbered in order of appearance. Kept in one arena, freed at once
    // with the file (ListCities on a changed file 33.3 → 32.5 µs), which starts in room of the
    // file's own, enough for the cities of a prefecture. With the list above and the split made
    // only when needed, nothing is allocated up front (a small file made, walked and dropped
    // 290 → 240 ns).
    alignas(std::max_align_t) std::byte arenaStart_[4096];
    std::pmr::monotonic_buffer_resource runArena_{arenaStart_, sizeof arenaStart_};
    std::pmr::unordered_map<std::string_view, uint32_t> runCities_{&runArena_};
    // The number of a run's city, and whether it is new. A new city is kept where it stands in
    // the text, or else as a copy in the arena.
    std::pair<uint32_t, bool> NumberOf(std::string_view city);
    // A line whose field 1 is the city asked for, its code and entry cut as far as they are read,
    // so that a short line fails where a walk reading them fails.
    struct CityLine {
        std::string_view fields[3];
        bool cut;  // `fields` holds them; otherwise `split` gives them
        LineFields* split;
        std::string_view Entry() { return cut ? fields[2] : (*split)[2]; }
        std::string_view Code() { return cut ? fields[0] : (*split)[0]; }
    };
    // Calls found(line) for each line of the city, through its runs where they are known, until
    // it returns false.
    template <typename Found>
    void ForEachLineWithCity(std::string_view city, Found found) const;
    // Calls found(line) for each line of the city until it returns false; nullopt when the runs
    // are not known.
    template <typename Found>
    std::optional<bool> ForEachLineOfCity(std::string_view city, Found found) const;
    static constexpr int kWalksBeforeCut = 2;
    int asked_ = 0;
    struct Pair {
        std::string_view city, entry;
        bool operator==(const Pair&) const = default;
    };
    struct PairHash {
        size_t operator()(const Pair& p) const noexcept;
    };
    std::vector<uint32_t> byCode_;  // row numbers ordered by code, ties in file order
    std::unordered_map<Pair, uint32_t, PairHash> firstByEntry_;  // the first row of each pair
};
