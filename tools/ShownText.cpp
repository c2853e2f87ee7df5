/*
 * Turns arbitrary bytes into text that can be shown on one line, with control characters and
 * broken UTF-8 spelled out as escapes. Value and Message both decode the input into pieces, cut by
 * piece count, then join the escaped pieces. Cutting comes before escaping, so neither a character
 * nor an escape is ever split.
 */
#include "tools/ShownText.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "data/office/Utf8.h"

namespace shown_text {
namespace {

// One decoded character, or one byte that does not start a valid UTF-8 sequence.
struct Piece {
    std::string_view bytes;
    char32_t code;
    bool valid;
};

std::vector<Piece> Decode(std::string_view s) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < s.size();) {
        const std::string_view rest = s.substr(i);
        const std::size_t length = utf8::Length(rest);
        if (length == 0) {
            // Only one byte is consumed, so decoding resumes at the next and a valid character
            // after a stray byte survives.
            pieces.push_back({rest.substr(0, 1), static_cast<unsigned char>(rest[0]), false});
            ++i;
        } else {
            pieces.push_back({rest.substr(0, length), utf8::Decode(rest, length), true});
            i += length;
        }
    }
    return pieces;
}

bool IsControl(char32_t c) {
    // Beyond C0, DEL and C1, this covers the line and paragraph separators and the bidirectional
    // controls, which could reorder the text around them.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string Escaped(const Piece& p) {
    char buf[16];
    if (!p.valid) {
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(p.bytes[0]));
        return buf;
    }
    if (!IsControl(p.code)) return std::string(p.bytes);
    switch (p.code) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            if (p.code < 0x80) {
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(p.code));
            } else {
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(p.code));
            }
            return buf;
    }
}

std::string Join(const std::vector<Piece>& pieces, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += Escaped(pieces[i]);
    return out;
}

}  // namespace

std::string Value(std::string_view utf8, std::size_t maxCharacters) {
    const std::vector<Piece> pieces = Decode(utf8);
    if (pieces.size() <= maxCharacters) return Join(pieces, 0, pieces.size());
    // The ellipsis comes on top of maxCharacters.
    return Join(pieces, 0, maxCharacters) + "…";
}

std::string Message(std::string_view utf8, std::size_t maxCharacters) {
    const std::vector<Piece> pieces = Decode(utf8);
    if (pieces.size() <= maxCharacters) return Join(pieces, 0, pieces.size());
    // The end is kept as well as the start: a limit of 160 keeps the first 107 pieces and the last
    // 53.
    const std::size_t tail = maxCharacters / 3;
    const std::size_t head = maxCharacters - tail;
    return Join(pieces, 0, head) + "…" + Join(pieces, pieces.size() - tail, pieces.size());
}

}  // namespace shown_text
