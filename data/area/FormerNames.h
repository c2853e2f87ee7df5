#pragma once

#include <string>
#include <string_view>
#include <vector>

// City names the area list has retired while their towns live on, with their codes, under
// another city of the same prefecture (浜松市中区伝馬町 became 浜松市中央区伝馬町). Each import of
// a newer list adds those it retires to a small table kept beside the list, which the address
// check and the search read besides the table shipped with the program.
namespace formernames {

// The table's file, beside the stored area list.
inline constexpr const char* kFileName = "former_names.tsv";
// A table larger than this is no table of ours.
inline constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

struct Name {
    std::string prefecture;
    std::string city;  // the former name
    std::string town;  // without its brackets; empty for the city's default
    std::string present;
    auto operator<=>(const Name&) const = default;
};

// The names the newer of two stored lists (UTF-8, one record a line) retires: for each city of
// the older list that the newer one lacks, each town whose code the newer list gives to a town
// of the same name in another city of the prefecture; the city's default only where one present
// city has it. Sorted, each once.
std::vector<Name> Retired(std::string_view older, std::string_view newer);

// The table's lines: prefecture, former city, town and present city, separated by tabs, LF
// after each. Lines that are not four fields are passed over.
std::vector<Name> Parse(std::string_view bytes);
// Sorted, each once.
std::string Write(std::vector<Name> names);

// `path` with the file name replaced by the table's: where the table of a list lies.
std::string BesideList(const std::string& listPath);

}  // namespace formernames
