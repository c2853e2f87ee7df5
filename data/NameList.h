#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// A name list (names each followed by LF) or a hit list (hits separated by CR LF) is cut into
// its items as list controls take them: an item ends at CR, at LF or at a CR LF pair, and a
// break at the very end adds no empty item.
template <typename Found>
void ForEachListItem(std::string_view text, Found found) {
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            found(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) found(text.substr(start));
}

inline std::vector<std::string_view> ListItems(std::string_view text) {
    std::vector<std::string_view> items;
    ForEachListItem(text, [&items](std::string_view item) { items.push_back(item); });
    return items;
}
