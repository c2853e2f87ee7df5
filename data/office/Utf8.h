#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 one character at a time, for the few places that walk text themselves.
namespace utf8 {

// Writes a code point at `out` (room for four bytes); returns how many bytes it took.
inline std::size_t Encode(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Appends a code point.
inline void Append(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, Encode(c, bytes));
}

// What a byte starts: the character's length (0 when it starts none) and the range its second
// byte must fall in, which shuts out overlong forms, surrogates and code points past U+10FFFF.
// Every later byte is 0x80 to 0xBF.
struct Lead {
    std::size_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

constexpr Lead LeadRule(unsigned char b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

// Looked up, not worked out: the search's normaliser walks every byte of both lists.
inline constexpr std::array<Lead, 256> kLeads = [] {
    std::array<Lead, 256> leads{};
    for (unsigned b = 0; b < 256; ++b) leads[b] = LeadRule(static_cast<unsigned char>(b));
    return leads;
}();

constexpr Lead LeadOf(unsigned char b) {
    return kLeads[b];
}

// The bytes at the start of `s` (not empty) that go together: a well-formed character whole,
// else the longest start of one there, at least one byte (its "maximal subpart"), which text
// made well-formed shows as one U+FFFD.
inline std::size_t Span(std::string_view s) {
    const Lead lead = LeadOf(static_cast<unsigned char>(s[0]));
    std::size_t i = 1;
    for (; i < lead.size && i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < (i == 1 ? lead.low : 0x80) || b > (i == 1 ? lead.high : 0xBF)) break;
    }
    return i;
}

// The length of the well-formed UTF-8 character at the start of `s`, or 0.
inline std::size_t Length(std::string_view s) {
    const Lead lead = LeadOf(static_cast<unsigned char>(s[0]));
    if (lead.size <= 1 || s.size() < lead.size) return lead.size == 1 ? 1 : 0;
    const auto second = static_cast<unsigned char>(s[1]);
    if (second < lead.low || second > lead.high) return 0;
    for (std::size_t i = 2; i < lead.size; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    }
    return lead.size;
}

// The code point of the first `length` bytes of `s`, as Length gave it (1 for a byte that starts
// no character: that byte).
inline char32_t Decode(std::string_view s, std::size_t length) {
    const auto b = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[i]));
    };
    switch (length) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                   (b(3) & 0x3F);
    }
}

// `s` with every ill-formed sequence (each maximal subpart) as U+FFFD.
inline std::string WellFormed(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = Length(std::string_view(s.data() + i, s.size() - i));
        if (n == 0) break;
        i += n;
    }
    if (i == s.size()) return std::string(s);
    std::string out(s.substr(0, i));
    while (i < s.size()) {
        const std::string_view rest = s.substr(i);
        const std::size_t span = Span(rest);
        if (Length(rest) > 0) {
            out.append(rest.substr(0, span));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        i += span;
    }
    return out;
}

}  // namespace utf8
