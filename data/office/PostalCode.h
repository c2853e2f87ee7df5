#pragma once

#include <string_view>

// Postal codes are seven ASCII digits without hyphen, kept as Ansi text.

// The window's code test: the first seven bytes are ASCII digits; what follows is not looked
// at. The code field takes seven characters at most, so there it passes exactly the seven-digit
// codes.
constexpr bool StartsWithPostalCode(std::string_view text) {
    if (text.size() < 7) return false;
    for (std::size_t i = 0; i < 7; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Exactly seven ASCII digits: for input that nothing has cut to seven characters.
constexpr bool IsPostalCode(std::string_view text) {
    return text.size() == 7 && StartsWithPostalCode(text);
}
