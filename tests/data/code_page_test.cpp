// Conversions between code page 932 and UTF-8 give what iconv itself gives, shortcuts included.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Memory.h"

namespace {

std::string Iconv(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(CodePage, EveryTextGivesWhatIconvGives) {
    std::string everyAscii;
    for (int c = 0; c < 0x80; ++c) everyAscii.push_back(static_cast<char>(c));
    const std::vector<std::string> ansiTexts = {
        everyAscii,
        "0368560",
        "",
        "\x93\x8C\x8B\x9E\x93\x73",                        // 東京都
        "1000005,\x90\xE7\x91\xE3\x93\x63\x8B\xE6,a\\b~",  // 千代田区 amid ASCII
    };
    for (const std::string& ansi : ansiTexts) {
        const std::string utf8 = Iconv("UTF-8", "CP932", ansi);
        EXPECT_EQ(platform::Cp932ToUtf8(ansi), utf8);
        EXPECT_EQ(platform::Utf8ToCp932(utf8), Iconv("CP932", "UTF-8", utf8));
        EXPECT_EQ(platform::Utf8ToCp932(utf8), ansi);
        EXPECT_TRUE(platform::IsValidCp932(ansi));
        EXPECT_EQ(platform::Cp932ToUtf8Exact(ansi), utf8);
    }
    // Bytes that start no character of code page 932.
    for (const std::string bad : {"\x81", "\x80", "a\x80", "\x81\x7F", "\x93\x8C\x8B"}) {
        EXPECT_FALSE(platform::IsValidCp932(bad)) << bad.size() << " bytes";
        EXPECT_EQ(platform::Cp932ToUtf8Exact(bad), std::nullopt) << bad.size() << " bytes";
    }
    // Each character code page 932 cannot hold becomes one '?', whatever its length in UTF-8.
    const struct {
        const char* utf8;
        const char* ansi;
    } lacking[] = {
        {"\xE2\x82\xAC", "?"},      // the euro sign
        {"\xF0\x9F\x98\x80", "?"},  // 😀
        {"\xF0\xA0\xAE\xB7", "?"},  // 𠮷
        {"a\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7"
         "b",
         "a??b"},
    };
    for (const auto& c : lacking) EXPECT_EQ(platform::Utf8ToCp932(c.utf8), c.ansi) << c.utf8;
}

// The one lead-byte test agrees with the converter: a lead byte takes the next byte with it, any
// other byte (0xFD to 0xFF among them) leaves the next byte to be read on its own.
TEST(CodePage, LeadBytesAreThoseTheConverterPairs) {
    // Each lead byte's pair with 0x40 is an assigned character.
    for (const unsigned char lead : {0x81, 0x9F, 0xE0, 0xFC}) {
        EXPECT_TRUE(platform::IsCp932LeadByte(lead)) << int{lead};
        const std::string utf8 = platform::Cp932ToUtf8(std::string{static_cast<char>(lead), '@'});
        EXPECT_EQ(utf8.size(), 3u) << int{lead};
        EXPECT_EQ(utf8.find('@'), std::string::npos) << int{lead};
    }
    for (const unsigned char single : {0x41, 0x80, 0xA0, 0xDF, 0xFD, 0xFE, 0xFF}) {
        EXPECT_FALSE(platform::IsCp932LeadByte(single)) << int{single};
        const std::string utf8 = platform::Cp932ToUtf8(std::string{static_cast<char>(single), '@'});
        EXPECT_TRUE(utf8.ends_with("@")) << int{single};
    }
}

// The buffer files are read into: grows keeping its bytes, large ones aligned for huge pages.
TEST(ByteBuffer, GrowsKeepingItsBytes) {
    platform::ByteBuffer buffer;
    std::string expected;
    for (int i = 0; i < 40000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        buffer.append(piece);
        expected += piece;
    }
    buffer.push_back('!');
    expected.push_back('!');
    EXPECT_EQ(buffer.view(), expected);
    buffer.resize_for_overwrite(3 << 20);
    EXPECT_EQ(buffer.view().substr(0, expected.size()), expected);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % platform::kLargeBufferSlack, 0u);
    platform::ByteBuffer moved = std::move(buffer);
    EXPECT_EQ(moved.size(), size_t{3} << 20);
    EXPECT_TRUE(buffer.empty());
}

}  // namespace

namespace {

TEST(CodePage, ExactFormOnlyForTextTheCodePageHoldsAsItIs) {
    const struct {
        const char* name;
        std::string utf8;
        std::optional<std::string> ansi;
    } cases[] = {
        {"ASCII", "1008791", "1008791"},
        {"kanji and kana", "東京都ｶﾅ", "\x93\x8C\x8B\x9E\x93\x73\xB6\xC5"},
        {"empty", "", ""},
        {"a character it lacks", "東京😀", std::nullopt},
        {"Hangul after text it holds", std::string(1000, 'a') + "한", std::nullopt},
        {"broken UTF-8", "\xE6\x9D", std::nullopt},
        {"a lacking character first, held ones after", "😀" + std::string(100, 'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Utf8ToCp932Exact(c.utf8), c.ansi);
        // Where it holds, the form is the one the general conversion gives.
        if (c.ansi) {
            EXPECT_EQ(platform::Utf8ToCp932(c.utf8), *c.ansi);
        }
    }
}

}  // namespace
