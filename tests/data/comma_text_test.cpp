/*
 * Checks how a line of comma-separated text is split into fields, and how a value is written so
 * that it splits back. The full split of TStringList is the reference: a table of named lines
 * fixes its rules, and the same lines are then given to the shortcut SplitSimpleFields, which must
 * agree or decline. LineFields reads fields on demand and must report a bad index as the full
 * split would. HasSplittingByte finds the bytes that make quotes necessary, and the round trip
 * through AppendCommaField ties writing to reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/office/ByteScan.h"
#include "data/office/CommaText.h"
#include "data/office/TStringList.h"
#include "platform/Exceptions.h"
#include "test_support.h"

using testing_support::Sjis;

namespace {

// Runs the full split and copies the fields into strings of their own, so the result outlives the
// list.
std::vector<std::string> Split(std::string_view line) {
    TStringList list;
    list.SetCommaText(line);
    std::vector<std::string> fields;
    for (int i = 0; i < list.Count(); ++i) fields.emplace_back(list.Strings(i));
    return fields;
}

// The line is a std::string and not a C string so that a case can hold a NUL byte.
struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
};

// Cases are named; gtest need not dump their bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state; it lets both tests below run over the same table of cases.
class CommaTextSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommaTextSplit, GivesTheFieldsOfTheRule) {
    EXPECT_EQ(Split(GetParam().line), GetParam().fields);
}

// The shortcut for usual lines either gives the fields of the full split or declines.
TEST_P(CommaTextSplit, SimpleSplitAgreesOrDeclines) {
    const std::vector<std::string> full = Split(GetParam().line);
    // Asks for the first 1 to 4 fields in turn, as the shortcut may take a line for a small count
    // and decline it for a larger one. Declining is always allowed; a wrong answer is not.
    for (size_t count = 1; count <= 4; ++count) {
        std::string_view fields[4];
        uint32_t needsQuotes = 0;
        if (!SplitSimpleFields(GetParam().line, count, fields, &needsQuotes)) continue;
        // Stops here if the full split has fewer fields, since full[i] would otherwise be read
        // past its end.
        ASSERT_GE(full.size(), count);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(fields[i], full[i]) << count << ":" << i;
            // Bit i of needsQuotes belongs to field i and must be set exactly when that field
            // holds a splitting byte. If the shortcut takes "a, b",c then bit 0 is set for the
            // comma and blank inside the quotes, and bit 1 is clear.
            EXPECT_EQ((needsQuotes >> i & 1) != 0, bytescan::HasSplittingByte(fields[i]))
                << count << ":" << i;
        }
    }
}

// Easily confused rules stand side by side: "a,b," ends in an empty field, but "a,b,  " does not.
// Case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextSplit,
    ::testing::Values(
        SplitCase{"plain", "a,b,c", {"a", "b", "c"}},
        SplitCase{"trailing_comma_adds_empty_field", "a,b,", {"a", "b", ""}},
        SplitCase{"comma_then_blanks_adds_nothing", "a,b,  ", {"a", "b"}},
        SplitCase{"two_commas_give_empty_field", "a,,b", {"a", "", "b"}},
        SplitCase{"leading_comma_gives_empty_first", ",a", {"", "a"}},
        SplitCase{"empty_line_has_no_fields", "", {}},
        SplitCase{"only_blanks_has_no_fields", " \t ", {}},
        SplitCase{"blanks_around_fields_dropped", "  a , b\t", {"a", "b"}},
        SplitCase{"blank_splits_unquoted_words", "a b,c", {"a", "b", "c"}},
        SplitCase{"control_characters_are_blanks",
                  "a\x01"
                  "b",
                  {"a", "b"}},
        SplitCase{"full_width_space_is_ordinary", Sjis("本町　見本"), {Sjis("本町　見本")}},
        SplitCase{"quoted_keeps_commas_and_blanks", "\"a, b\",c", {"a, b", "c"}},
        SplitCase{"long_quoted_with_blank_past_sixteen_bytes",
                  "\"abcdefghijklmnopqrstu vwxyz\",\"abcdefghijklmnopqrstuvwxyz\",c",
                  {"abcdefghijklmnopqrstu vwxyz", "abcdefghijklmnopqrstuvwxyz", "c"}},
        SplitCase{"blank_after_closing_quote_in_same_block", "\"ab\",c d", {"ab", "c", "d"}},
        SplitCase{"doubled_quotes_give_one", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        SplitCase{"unclosed_quote_runs_to_end", "a,\"b,c \"\"d", {"a", "b,c \"d"}},
        SplitCase{"text_after_closing_quote_is_own_field", "\"ab\"cd,e", {"ab", "cd", "e"}},
        SplitCase{"two_quotes_make_one_empty_field", "\"\"", {""}},
        SplitCase{"quote_inside_unquoted_is_ordinary", "a\"b,c", {"a\"b", "c"}},
        SplitCase{"nul_ends_the_text", std::string("a,b\0,c", 6), {"a", "b"}},
        SplitCase{"trailing_comma_after_quoted", "\"a\",", {"a", ""}},
        SplitCase{"blank_before_comma_after_quote", "\"a\" ,b", {"a", "b"}},
        SplitCase{"sjis_trail_byte_0x5c_is_ordinary", Sjis("表示,能"), {Sjis("表示"), Sjis("能")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimpleSplit, TakesUsualRecordsAndLeavesTheRestToTheFullSplit) {
    std::string_view fields[8];
    const std::string record = Sjis(
        "13101,\"ﾆﾎﾝｼﾖｳｼﾞ\",\"日本商事　株式会社\",\"東京都\",\"千代田区\",\"大手町\","
        "\"１丁目１－１\",\"1008791\",\"100  \",\"銀座\",0,0,0");
    // Only the first 8 of the record's 13 fields are asked for; the rest does not keep the
    // shortcut from taking the line.
    ASSERT_TRUE(SplitSimpleFields(record, 8, fields));
    EXPECT_EQ(fields[0], "13101");
    EXPECT_EQ(fields[3], Sjis("東京都"));
    EXPECT_EQ(fields[5], Sjis("大手町"));
    EXPECT_EQ(fields[7], "1008791");
    ASSERT_TRUE(SplitSimpleFields("a,\"\",,d", 4, fields));
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "");
    EXPECT_EQ(fields[3], "d");

    for (const std::string& line :
         std::vector<std::string>{"a,b", "a,b,", " a,b,c", "a b,c,d", "\"a\"\"b\",c,d",
                                  "\"a\" ,b,c", "a, b,c", "\"abc", std::string("a,\0,c", 5)}) {
        // Besides lines with blanks, doubled or unclosed quotes or a NUL, the shortcut declines
        // "a,b", which has too few fields, and "a,b,", although the full split finds three fields
        // there, the last one empty.
        EXPECT_FALSE(SplitSimpleFields(line, 3, fields)) << line;
    }
}

// Values are checked sixteen bytes at a time, then byte by byte: each splitting byte is found at
// every place, and nothing in bytes that only look alike.
TEST(HasSplittingByte, FindsEachSplittingByteAtAnyPlaceOfAnyLength) {
    // The first three bytes are blank, comma and quote with the high bit set. Bytes from 0x80 up
    // are also negative as signed chars, so a signed comparison would take them for control
    // characters.
    const std::string lookAlikes =
        "\xA0\xAC\xA2\x81\x40\x7F\xFFx";  // 0x40: full-width blank's trail
    // Lengths up to 40 cover values shorter than a block of sixteen, one and two whole blocks, and
    // tails left over after them.
    for (size_t n = 0; n <= 40; ++n) {
        std::string value;
        for (size_t i = 0; i < n; ++i) value.push_back(lookAlikes[i % lookAlikes.size()]);
        EXPECT_FALSE(bytescan::HasSplittingByte(value)) << n;
        for (size_t at = 0; at < n; ++at) {
            for (const char c : {' ', '\t', '\0', '\x01', ',', '"', '\x20'}) {
                std::string marked = value;
                marked[at] = c;
                EXPECT_TRUE(bytescan::HasSplittingByte(marked))
                    << n << " at " << at << " byte " << static_cast<int>(c);
            }
        }
    }
}

// Fields are read out of order first, then the count is asked for. An index past the end must give
// the message of the full list, whose range ends at the count less one: 0..1 for "a,b" and 0..-1
// for an empty line.
TEST(LineFields, ReadsLazilyButReportsTheFullSplitsIndexError) {
    LineFields fields;
    fields.Reset("0608621,city,entry");
    EXPECT_EQ(fields[1], "city");
    EXPECT_EQ(fields[0], "0608621");
    EXPECT_EQ(fields.Count(), 3u);

    const struct {
        std::string line;
        size_t index;
        std::string message;
    } cases[] = {
        {"", 7,
         "リスト インデックスが範囲外です(7)。TStringList オブジェクトの範囲は 0..-1 です。"},
        {"a,b", 3,
         "リスト インデックスが範囲外です(3)。TStringList オブジェクトの範囲は 0..1 です。"},
        {"a,b,c,d,e", 7,
         "リスト インデックスが範囲外です(7)。TStringList オブジェクトの範囲は 0..4 です。"},
    };
    // One object serves all cases, so Reset must also work after an access that threw.
    for (const auto& c : cases) {
        fields.Reset(c.line);
        try {
            (void)fields[c.index];
            ADD_FAILURE() << "no error for '" << c.line << "'";
        } catch (const platform::EStringListError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_STREQ(e.ClassName(), "EStringListError");
        }
    }
}

TEST(LineFields, UnquotedFieldsSurviveLaterFields) {
    // Views of earlier quoted fields must stay valid while later fields are read.
    LineFields fields;
    // Each of the nine fields has a doubled quote, so its value is not a stretch of the line:
    // "a""1" becomes a"1 and has to be kept elsewhere. Storing later values must not move earlier
    // ones.
    fields.Reset(
        "\"a\"\"1\",\"b\"\"2\",\"c\"\"3\",\"d\"\"4\",\"e\"\"5\",\"f\"\"6\",\"g\"\"7\",\"h\"\"8\","
        "\"i\"\"9\"");
    // Taken before the other fields are read, and compared only after field 8 has been.
    const std::string_view first = fields[0];
    EXPECT_EQ(fields[8], "i\"9");
    EXPECT_EQ(first, "a\"1");
    EXPECT_EQ(fields[4], "e\"5");
}

TEST(AppendCommaField, QuotesOnlyWhatWouldNotSplitBack) {
    const std::vector<std::string> values = {
        "plain", Sjis("大手町　見本"), "a b", "a,b", "say \"hi\"", "", "\"", "tab\there", " lead"};
    for (const std::string& v : values) {
        std::string line;
        AppendCommaField(line, v);
        // A second field follows so that a quote left open or a value split in two shows up in the
        // result.
        line.append(",next");
        EXPECT_EQ(Split(line), (std::vector<std::string>{v, "next"})) << line;
    }
    std::string untouched;
    AppendCommaField(untouched, Sjis("大手町　見本"));
    // A full-width blank does not split, so the value is written without quotes.
    EXPECT_EQ(untouched, Sjis("大手町　見本"));
}

}  // namespace
