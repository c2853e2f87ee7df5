#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Addresses as people write them and as the area list writes them, brought to one form so that
// the two can be compared: the search's normal form, plus the address numbers.
namespace addresstext {

// The search's normal form (NFKC, no white space, kana folded, so that ヶ and ケ are one, variant
// kanji folded), with every dash the same '-', the katakana ニ, ロ, エ, カ and タ read as the
// kanji they look like (二, 口, 工, 力, 夕), and a kanji numeral directly before 丁目,
// 条, 線, 番町 or 地割 written in digits (三丁目 = 3丁目, 北一条西 = 北1条西). UTF-8 in and out.
std::string Normalise(std::string_view utf8);

// What follows, in the address as written, the first `normalisedBytes` bytes of its normal form,
// without the blanks it starts with: where an address read in its normal form is cut.
std::string_view RawAfter(std::string_view utf8, size_t normalisedBytes);

// The number a normalised text starts with (「283番地の1」 gives 283), after a 字 or 大字 name
// does not count; nullopt when it does not start with one.
std::optional<unsigned> LotOf(std::string_view rest);

// The 丁目 a normalised address gives when what follows the town is 「N丁目…」 or 「N-M-K…」.
std::optional<unsigned> ChomeOf(std::string_view rest);

// The seven digits of a postal code written as 1008791, 100-8791 or 〒１００－８７９１; nullopt
// for anything else.
std::optional<std::string> GivenCode(std::string_view utf8);
// Seven digits as NNN-NNNN.
std::string ShownCode(std::string_view digits);

// What a town's parenthesised part says.
enum class Note {
    none,   // no parenthesised part
    chome,  // （３丁目）, （１〜１９丁目）, （１、３丁目）
    lots,  // （２８３番地）, （１〜５００番地）; a town of 「…の次に番地がくる場合」
    anyChome,         // （丁目）: the town's addresses with a 丁目
    anyLot,           // （番地）: the town's addresses without one
    others,           // （その他）
    exceptBuildings,  // （次のビルを除く）
    floor,            // （N階）
    basement,         // （地階・階層不明）
    other,            // anything else: the names it lists are its parts
};

struct Town {
    std::string base;  // the town without its parenthesised part
    Note note = Note::none;
    std::vector<std::pair<unsigned, unsigned>> chome;  // ranges, both ends included
    std::vector<std::pair<unsigned, unsigned>> lots;   // ranges; none for any lot
    unsigned floor = 0;
    // Note::other: what the brackets list, separated by 、 (小字, streets, areas).
    std::vector<std::string> parts;
    bool HoldsChome(unsigned n) const;
    bool HoldsLot(unsigned n) const;
};

// Reads a displayed town already in the normal form. 「XXの次にN〜M番地がくる場合」 (the city
// followed by its lot number) is a town without a name whose lots are N to M.
Town SplitTown(std::string_view normalisedTown);

// The floor an address names after a building: 「5階」 or 「5f」; 「地下1階」, 「地階」 and 「b1」
// are a basement.
struct Floor {
    enum Kind { missing, floor, basement } kind = missing;
    unsigned number = 0;
};
Floor FloorOf(std::string_view normalisedText);

}  // namespace addresstext
