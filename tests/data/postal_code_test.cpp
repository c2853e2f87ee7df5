/*
 * Asks of each text in one table whether it starts with seven ASCII digits and whether it is
 * exactly those seven.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/office/PostalCode.h"
#include "test_support.h"

using testing_support::Sjis;

namespace {

struct CodeCase {
    const char* name;
    std::string text;
    bool startsWithCode;
    // True only where startsWithCode is too: 12345678 starts with a code but, at eight digits, is
    // not one.
    bool isCode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in CodeCase's namespace.
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

class PostalCodeRule : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PostalCodeRule, BothTestsGiveTheirAnswer) {
    EXPECT_EQ(StartsWithPostalCode(GetParam().text), GetParam().startsWithCode);
    EXPECT_EQ(IsPostalCode(GetParam().text), GetParam().isCode);
}

// Slash and colon are the ASCII neighbours of 0 and 9, so a digit range one too wide fails here.
const CodeCase kCases[] = {
    {"SevenDigits", "1234567", true, true},
    {"SevenZeros", "0000000", true, true},
    {"SevenNines", "9999999", true, true},
    {"EightDigits", "12345678", true, false},
    {"DigitsThenLetter", "1234567a", true, false},
    {"SixDigits", "123456", false, false},
    {"Empty", "", false, false},
    {"LetterAmongThem", "12a4567", false, false},
    {"HyphenAmongThem", "100-879", false, false},
    {"SpaceAtEnd", "123456 ", false, false},
    {"SlashBelowZero", "123456/", false, false},
    {"ColonAboveNine", ":234567", false, false},
    {"ZeroByte", std::string{'1', '2', '3', '\0', '5', '6', '7'}, false, false},
    {"FullWidthDigits", Sjis("１２３４５６７"), false, false},
};

// Row names become test name suffixes, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, PostalCodeRule, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
