#pragma once

#include <cstddef>
#include <string_view>

// Japan Post's list of business offices: the columns the program reads, and the entry the lists
// show for an office. The build, the import and the name index read the list through these.
namespace office_list {

inline constexpr std::size_t kLocalCode = 0;  // the local government code, as the area list's
inline constexpr std::size_t kReading = 1;  // the name's reading, in half-width kana
inline constexpr std::size_t kName = 2;
inline constexpr std::size_t kPrefecture = 3;
inline constexpr std::size_t kCity = 4;
inline constexpr std::size_t kTown = 5;
inline constexpr std::size_t kBlock = 6;  // what follows the town: block, building
inline constexpr std::size_t kCode = 7;
// Fields a record must have.
inline constexpr std::size_t kColumnsRead = 8;

// Between the address and the name of an entry: U+3000 in Shift-JIS, which the comma-text rule
// does not split at.
inline constexpr std::string_view kEntrySpace = "\x81\x40";

// An office's entry: town and block joined, U+3000, the name.
template <typename Text>
void AppendEntry(Text& out, std::string_view town, std::string_view block, std::string_view name) {
    out.append(town);
    out.append(block);
    out.append(kEntrySpace);
    out.append(name);
}

}  // namespace office_list
