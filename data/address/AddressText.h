#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Addresses as people write them and as the area list writes them, brought to one form so that
// the two can be compared: the search's normal form, plus the address numbers.
namespace addresstext {

// The search's normal form (NFKC, no white space, kana folded, so that ヶ and ケ are one), with
// every dash the same '-', and a kanji numeral directly before 丁目, 条, 線, 番町 or 地割 written
// in digits (三丁目 = 3丁目, 北一条西 = 北1条西). UTF-8 in and out.
std::string Normalise(std::string_view utf8);

// The 丁目 a normalised address gives when what follows the town is 「N丁目…」 or 「N-M-K…」.
std::optional<unsigned> ChomeOf(std::string_view rest);

// The seven digits of a postal code written as 1008791, 100-8791 or 〒１００－８７９１; nullopt
// for anything else.
std::optional<std::string> GivenCode(std::string_view utf8);
// Seven digits as NNN-NNNN.
std::string ShownCode(std::string_view digits);

// What a town's parenthesised part says.
enum class Note {
    none,             // no parenthesised part
    chome,            // （３丁目）, （１〜１９丁目）, （１、３丁目）
    others,           // （その他）
    exceptBuildings,  // （次のビルを除く）
    floor,            // （N階）
    basement,         // （地階・階層不明）
    other,            // anything else
};

struct Town {
    std::string base;  // the town without its parenthesised part
    Note note = Note::none;
    std::vector<std::pair<unsigned, unsigned>> chome;  // ranges, both ends included
    unsigned floor = 0;
    bool HoldsChome(unsigned n) const;
};

// Reads a displayed town already in the normal form.
Town SplitTown(std::string_view normalisedTown);

// The floor an address names after a building: 「5階」 or 「5f」; 「地下1階」, 「地階」 and 「b1」
// are a basement.
struct Floor {
    enum Kind { missing, floor, basement } kind = missing;
    unsigned number = 0;
};
Floor FloorOf(std::string_view normalisedText);

}  // namespace addresstext
