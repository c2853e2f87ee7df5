#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/AnsiText.h"
#include "data/TStringList.h"

// The lines of one prefecture file and the lookups over them. The first lookups walk the lines;
// a file asked more often has the code, city and entry of every line cut out once, and indexed.
// A file with a line of fewer than three fields is always walked, so that such a line fails
// exactly where and when the split reaches it.
class PrefectureFile {
  public:
    PrefectureFile() = default;
    explicit PrefectureFile(TStringList lines) : lines_(std::move(lines)) {}
    PrefectureFile(const PrefectureFile&) = delete;
    PrefectureFile& operator=(const PrefectureFile&) = delete;

    const TStringList& Lines() const { return lines_; }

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

    TStringList lines_;
    enum class Shape { uncut, rows, irregular } shape_ = Shape::uncut;
    std::vector<Row> rows_;
    std::deque<std::string> unquoted_;  // values with doubled quotes; a deque never moves them
    std::optional<AnsiString> cities_;

    bool Rows();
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
