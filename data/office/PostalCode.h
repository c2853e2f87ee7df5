#pragma once

#include <cstdint>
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

// The code as a number, for sorting and ranges; the caller has checked that it is all digits.
constexpr uint32_t PostalCodeValue(std::string_view digits) {
    uint32_t value = 0;
    for (const char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
    return value;
}
