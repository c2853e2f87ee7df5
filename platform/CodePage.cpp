#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of in. At an invalid or unconvertible sequence, skip(in) says how many
    // input bytes to drop and the replacement is written instead. Returns false when anything
    // was replaced.
    template <typename Skip>
    bool Run(std::string_view in, std::string& out, std::string_view replacement, Skip skip) {
        bool clean = true;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh start for every text
        out.clear();
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (rc != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or a truncated sequence at the end (EINVAL).
            clean = false;
            const size_t drop = std::min(srcLeft, skip(std::string_view(src, srcLeft)));
            src += drop;
            srcLeft -= drop;
            out.resize(std::max(out.size(), used + replacement.size() + srcLeft * 2 + 16));
            std::copy(replacement.begin(), replacement.end(),
                      out.begin() + static_cast<std::ptrdiff_t>(used));
            used += replacement.size();
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return clean;
    }

    // Converts all of in, or stops at the first sequence it cannot convert: false then.
    bool RunExact(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        for (;;) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (rc != static_cast<size_t>(-1)) break;
            if (errno != E2BIG) return false;
            out.resize(out.size() * 2);
        }
        out.resize(used);
        return true;
    }

  private:
    iconv_t cd_;
};

size_t Utf8SequenceLength(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Never swallow bytes that do not continue the sequence.
    for (size_t i = 1; i < n; ++i) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
    }
    return n;
}

size_t Utf16UnitLength(std::string_view s, bool bigEndian) {
    if (s.size() < 2) return s.size();
    const auto hi = static_cast<unsigned char>(bigEndian ? s[0] : s[1]);
    return (hi >= 0xD8 && hi <= 0xDB && s.size() >= 4) ? 4 : 2;
}

// Each direction is opened once per thread, when first asked for: an iconv_open costs more than
// converting a line. Batch of every query 700 → 632 ms of CPU.
Converter& ConverterFor(const char* to, const char* from) {
    struct Opened {
        const char* to;
        const char* from;
        std::unique_ptr<Converter> converter;
    };
    thread_local std::vector<Opened> opened;
    for (Opened& o : opened) {
        if (std::strcmp(o.to, to) == 0 && std::strcmp(o.from, from) == 0) return *o.converter;
    }
    opened.push_back({to, from, std::make_unique<Converter>(to, from)});
    return *opened.back().converter;
}

std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, size_t (*skip)(std::string_view)) {
    std::string out;
    ConverterFor(to, from).Run(in, out, replacement, skip);
    return out;
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Code page 932 and UTF-8 give each byte below 0x80 the same character, so text of such bytes
// alone (a postal code, a number) needs no conversion (6,000 code queries 128 → 105 M
// instructions, with the lookups' own savings).
bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view ansi) {
    if (IsAscii(ansi)) return std::string(ansi);
    return Convert("UTF-8", "CP932", ansi, kReplacementUtf8,
                   [](std::string_view) -> size_t { return 1; });
}

std::optional<std::string> Cp932ToUtf8Exact(std::string_view ansi) {
    if (IsAscii(ansi)) return std::string(ansi);
    std::string utf8;
    if (!ConverterFor("UTF-8", "CP932").RunExact(ansi, utf8)) return std::nullopt;
    return utf8;
}

std::string Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Convert("CP932", "UTF-8", utf8, "?", Utf8SequenceLength);
}

std::optional<std::string> Utf8ToCp932Exact(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    std::string ansi;
    if (!ConverterFor("CP932", "UTF-8").RunExact(utf8, ansi)) return std::nullopt;
    // A character the code page holds only as another (a look-alike) is not the same text.
    if (Cp932ToUtf8(ansi) != utf8) return std::nullopt;
    return ansi;
}

std::string Utf16LeToCp932(std::string_view bytes) {
    return Convert("CP932", "UTF-16LE", bytes, "?",
                   [](std::string_view s) { return Utf16UnitLength(s, false); });
}

std::string Utf16BeToCp932(std::string_view bytes) {
    return Convert("CP932", "UTF-16BE", bytes, "?",
                   [](std::string_view s) { return Utf16UnitLength(s, true); });
}

std::string Cp932ToUtf16Le(std::string_view ansi) {
    return Convert("UTF-16LE", "CP932", ansi, std::string_view("\xFD\xFF", 2),
                   [](std::string_view) -> size_t { return 1; });
}

std::string Cp932ToUtf16Be(std::string_view ansi) {
    return Convert("UTF-16BE", "CP932", ansi, std::string_view("\xFF\xFD", 2),
                   [](std::string_view) -> size_t { return 1; });
}

bool IsValidCp932(std::string_view ansi) {
    if (IsAscii(ansi)) return true;
    std::string out;
    return ConverterFor("UTF-8", "CP932").Run(ansi, out, "", [](std::string_view) -> size_t {
        return 1;
    });
}

}  // namespace platform
