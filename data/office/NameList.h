#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "data/office/ByteScan.h"

// What a lookup that finds nothing returns: 該当なし！ in Shift-JIS.
inline constexpr std::string_view kNoMatchText = "\x8A\x59\x93\x96\x82\xC8\x82\xB5\x81\x49";

// A name list (names each followed by LF) or a hit list (hits separated by CR LF) is cut into
// its items as list controls take them: an item ends at CR, at LF or at a CR LF pair, and a
// break at the very end adds no empty item.
template <typename Found>
void ForEachListItem(std::string_view text, Found found) {
    bytescan::ForEachLine(text, [&found](std::string_view item) {
        found(item);
        return true;
    });
}

inline std::vector<std::string_view> ListItems(std::string_view text) {
    std::vector<std::string_view> items;
    ForEachListItem(text, [&items](std::string_view item) { items.push_back(item); });
    return items;
}
