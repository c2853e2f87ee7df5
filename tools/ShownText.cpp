#include "tools/ShownText.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace shown_text {
namespace {

// One decoded character, or one byte that does not start a valid UTF-8 sequence.
struct Piece {
    std::string_view bytes;
    char32_t code;
    bool valid;
};

// The piece that starts at `i`.
Piece PieceAt(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80           ? 1
                      : (b >> 5) == 0x6  ? 2
                      : (b >> 4) == 0xE  ? 3
                      : (b >> 3) == 0x1E ? 4
                                         : 0;
    char32_t code = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        valid = (c & 0xC0) == 0x80;
        code = (code << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not text either.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kLeast[len] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) len = 1;
    return {s.substr(i, len), code, valid};
}

std::vector<Piece> Decode(std::string_view s) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < s.size(); i += pieces.back().bytes.size()) {
        pieces.push_back(PieceAt(s, i));
    }
    return pieces;
}

void AppendHex(std::string& out, unsigned char byte) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", byte);
    out += buf;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string Escaped(const Piece& p) {
    char buf[16];
    if (!p.valid) {
        std::string out;
        AppendHex(out, static_cast<unsigned char>(p.bytes[0]));
        return out;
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
    return Join(pieces, 0, maxCharacters) + "…";
}

std::string Utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        const Piece p = PieceAt(bytes, i);
        if (p.valid) {
            out += p.bytes;
        } else {
            AppendHex(out, static_cast<unsigned char>(p.bytes[0]));
        }
        i += p.bytes.size();
    }
    return out;
}

std::string Message(std::string_view utf8, std::size_t maxCharacters) {
    const std::vector<Piece> pieces = Decode(utf8);
    if (pieces.size() <= maxCharacters) return Join(pieces, 0, pieces.size());
    const std::size_t tail = maxCharacters / 3;
    const std::size_t head = maxCharacters - tail;
    return Join(pieces, 0, head) + "…" + Join(pieces, pieces.size() - tail, pieces.size());
}

}  // namespace shown_text
