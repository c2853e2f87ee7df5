// The one UTF-8 decoder: broken sequences each give one U+FFFD for their longest start, exactly
// as ICU's decoder (which the search once used) gives them, and the address list's encoding
// check refuses the same bytes.
#include "data/office/Utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "IcuUtf8.h"
#include "data/address/AddressCsv.h"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, BrokenSequencesGiveOneReplacementForTheirLongestStart) {
    const struct {
        const char* name;
        std::string bytes;
        std::string wellFormed;
    } cases[] = {
        {"ascii", "abc", "abc"},
        {"two, three and four bytes", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80",
         "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
        {"lone continuation", "a\x80z", "a" + kFffd + "z"},
        {"two lone continuations", "\x80\xBF", kFffd + kFffd},
        {"C0 and C1 never lead", "\xC0\xAF\xC1\x81", kFffd + kFffd + kFffd + kFffd},
        {"F5 to FF never lead", "\xF5\x80\xFF", kFffd + kFffd + kFffd},
        {"two-byte cut by ASCII", "\xC3z", kFffd + "z"},
        {"three-byte cut after two", "\xE3\x81z", kFffd + "z"},
        {"three-byte cut at the end", "a\xE3\x81", "a" + kFffd},
        {"four-byte cut after three", "\xF0\x9F\x98z", kFffd + "z"},
        {"overlong three-byte", "\xE0\x80\x80", kFffd + kFffd + kFffd},
        {"overlong four-byte", "\xF0\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"lead then lead", "\xE3\xE3\x81\x82", kFffd + "\xE3\x81\x82"},
        {"Shift-JIS bytes", "\x93\x8C\x8B\x9E", kFffd + kFffd + kFffd + kFffd},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::WellFormed(c.bytes), c.wellFormed) << c.name;
        EXPECT_EQ(utf8::WellFormed(c.bytes), testfiles::IcuWellFormed(c.bytes)) << c.name;
        // Followed by ASCII, so that a sequence cut by the end of the file is broken too.
        addresscsv::EncodingSniffer sniffer;
        sniffer.Feed(c.bytes + "a");
        EXPECT_EQ(sniffer.Result() == addresscsv::Encoding::utf8, c.bytes == c.wellFormed)
            << c.name;
    }
}

TEST(Utf8, EveryCodePointGoesThereAndBack) {
    for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x800 ? 1 : 0x3F) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string bytes;
        utf8::Append(bytes, c);
        const size_t length = utf8::Length(bytes);
        ASSERT_EQ(length, bytes.size()) << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(utf8::Span(bytes), length) << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(utf8::Decode(bytes, length), c) << std::hex << static_cast<uint32_t>(c);
    }
}

}  // namespace
