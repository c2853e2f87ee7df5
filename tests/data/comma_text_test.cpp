#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ByteScan.h"
#include "data/CommaText.h"
#include "data/TStringList.h"
#include "platform/Exceptions.h"
#include "test_support.h"

using testing_support::Sjis;

namespace {

std::vector<std::string> Split(std::string_view line) {
    TStringList list;
    list.SetCommaText(line);
    std::vector<std::string> fields;
    for (int i = 0; i < list.Count(); ++i) fields.emplace_back(list.Strings(i));
    return fields;
}

struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
};

// Cases are named; gtest need not dump their bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class CommaTextSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommaTextSplit, GivesTheFieldsOfTheRule) {
    EXPECT_EQ(Split(GetParam().line), GetParam().fields);
}

// The shortcut for usual lines either gives the fields of the full split or declines.
TEST_P(CommaTextSplit, SimpleSplitAgreesOrDeclines) {
    const std::vector<std::string> full = Split(GetParam().line);
    for (size_t count = 1; count <= 4; ++count) {
        std::string_view fields[4];
        uint32_t needsQuotes = 0;
        if (!SplitSimpleFields(GetParam().line, count, fields, &needsQuotes)) continue;
        ASSERT_GE(full.size(), count);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(fields[i], full[i]) << count << ":" << i;
            EXPECT_EQ((needsQuotes >> i & 1) != 0, bytescan::HasSplittingByte(fields[i]))
                << count << ":" << i;
        }
    }
}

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

// The ways of walking lines the processor offers here; each must give the same answers.
std::vector<bytescan::detail::Vectors> OfferedVectors() {
    std::vector<bytescan::detail::Vectors> offered;
    for (const auto v : {bytescan::detail::Vectors::portable, bytescan::detail::Vectors::avx2,
                         bytescan::detail::Vectors::avx512}) {
        if (bytescan::detail::Offers(v)) offered.push_back(v);
    }
    return offered;
}

// The city told from a line's first bytes: only lines whose field 1 surely is the city pass;
// the rest is left to the split.
TEST(CityLineStart, PassesOnlyADigitCodeAndTheCityFollowedByAComma) {
    const std::string tail = Sjis("丸の内１丁目　見本株式会社") + std::string(40, 'x') + "\r\n";
    const struct {
        const char* city;
        const char* start;  // the line's first bytes, UTF-8
        bool passes;
    } cases[] = {
        {"千代田区", "1000005,千代田区,", true},
        {"港区", "1000005,港区南,", false},
        {"港区南", "1000005,港区,", false},
        {"港区", "100005,,港区,", false},
        {"港区", "\"100005\",港区,", false},
        {"港区", "1000 05,港区,", false},
        {"港区", "100000A,港区,", false},  // a code of other bytes is left to the split
        {"港区", "1000005, 港区,", false},
        {"港区", "1000005,港区 ,", false},  // the same city, left to the split
        {"港区", "1000005,港区\r\n,", false},
        {"\"港区\"", "1000005,\"港区\",", false},  // not a plain value
        {"千代田区千代田区千代田区", "1000005,千代田区千代田区千代田区,", false},  // too long
        {"千代田区千代田区千代田", "1000005,千代田区千代田区千代田,", true},       // 22 bytes
    };
    for (const auto vectors : OfferedVectors()) {
        for (const auto& c : cases) {
            const bytescan::LineStart start = CityLineStart(Sjis(c.city));
            // The line, then lines that pass, so that the walk goes on over whole blocks.
            std::string text = Sjis(c.start) + tail;
            const std::string passing = "1000005," + Sjis(c.city) + "," + tail;
            while (text.size() < 400) text += passing;
            EXPECT_EQ(bytescan::detail::FirstLineNotStarting(vectors, text, 0, start),
                      c.passes ? text.size() : 0)
                << c.start << " vectors " << static_cast<int>(vectors);
            // Too near the end of the text to look at a whole line start: never passes.
            const std::string last = Sjis(c.start);
            EXPECT_EQ(bytescan::detail::FirstLineNotStarting(vectors, last, 0, start), 0u)
                << c.start;
        }
    }
}

// The city read back from a line's first bytes: given exactly when the line passes the start
// made for that city, so that the walk can go on over the line with it.
TEST(CityAtLineStart, GivesTheCityOfALineThatPassesItsOwnStart) {
    const std::string tail = std::string(40, 'a') + "\r\n";
    const struct {
        const char* start;  // the line's first bytes, UTF-8
        const char* city;   // nullptr: none told
    } cases[] = {
        {"1000005,千代田区,", "千代田区"},
        {"1000005,千代田区千代田区千代田A,", "千代田区千代田区千代田A"},  // 23 bytes: fits
        {"1000005,千代田区千代田区千代田AB,", nullptr},                   // 24 bytes
        {"1000005,,", nullptr},                                           // empty
        {"100005,港区,", nullptr},
        {"100000A,港区,", nullptr},
        {"\"1000005\",港区,", nullptr},
        {"1000005;港区,", nullptr},
        {"1000005, 港区,", nullptr},
        {"1000005,港 区,", nullptr},
        {"1000005,港区\",", nullptr},
        {"1000005,\"港区\",", nullptr},
        {"1000005,港区\r\n,", nullptr},
        {"1000005,港区\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string text = "x\n" + Sjis(c.start) + tail;
        const auto city = CityAtLineStart(text, 2);
        ASSERT_EQ(city.has_value(), c.city != nullptr);
        if (!city) continue;
        EXPECT_EQ(*city, Sjis(c.city));
        EXPECT_EQ(city->data(), text.data() + 10);
        for (const auto vectors : OfferedVectors()) {
            EXPECT_GT(
                bytescan::detail::FirstLineNotStarting(vectors, text, 2, CityLineStart(*city)), 2u);
        }
        // Fewer bytes after the line's start than a start looks at: nothing is told.
        const std::string shortText = text.substr(0, 2 + bytescan::LineStart::kBytes - 1);
        EXPECT_FALSE(CityAtLineStart(shortText, 2).has_value());
        EXPECT_TRUE(CityAtLineStart(text.substr(0, 2 + bytescan::LineStart::kBytes), 2));
    }
}

// Every way of passing over lines stops at the same line as a plain reading: the first line
// from the given one on that does not open with seven digits, a comma, the city and a comma,
// or that starts too near the end. Lines of every length and every kind of break fall at
// every place of a block.
TEST(FirstLineNotStarting, StopsWhereAPlainReadingStops) {
    const std::string city = Sjis("千代田区");
    const bytescan::LineStart start = CityLineStart(city);
    const char* breaks[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
    testing_support::Draws next(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const uint32_t lines = 1 + next(40);
        const uint32_t odd = next(5);  // how often a line is not the city's
        for (uint32_t l = 0; l < lines; ++l) {
            std::string line = "1000005," + city + "," + std::string(next(90), 'a');
            if (odd != 0 && next(odd * 3) == 0) {
                const uint32_t at = next(static_cast<uint32_t>(line.size()));
                line[at] = "A, \"\r\n9\x8D"[next(8)];
            }
            if (next(20) == 0) line.clear();
            text += line;
            if (l + 1 < lines || next(2) == 0) text += breaks[next(round % 7 == 0 ? 5 : 1)];
        }
        // The starts of lines as a plain reading cuts them, and which of them pass.
        std::vector<size_t> starts;
        bytescan::ForEachLine(text, [&](std::string_view line) {
            starts.push_back(static_cast<size_t>(line.data() - text.data()));
            return true;
        });
        const std::string lead = "," + city + ",";
        const auto passes = [&](size_t at) {
            if (at + bytescan::LineStart::kBytes > text.size()) return false;
            for (size_t i = 0; i < 7; ++i) {
                if (text[at + i] < '0' || text[at + i] > '9') return false;
            }
            return text.compare(at + 7, lead.size(), lead) == 0;
        };
        for (size_t from = 0; from < starts.size(); ++from) {
            size_t expected = text.size();
            for (size_t s = from; s < starts.size(); ++s) {
                if (!passes(starts[s])) {
                    expected = starts[s];
                    break;
                }
            }
            for (const auto vectors : OfferedVectors()) {
                ASSERT_EQ(
                    bytescan::detail::FirstLineNotStarting(vectors, text, starts[from], start),
                    expected)
                    << "round " << round << " from " << starts[from] << " vectors "
                    << static_cast<int>(vectors);
            }
        }
    }
    // A line that does not pass, starting at each place of a block, after each kind of break.
    for (const char* brk : {"\r\n", "\n", "\r"}) {
        for (size_t length = 17; length < 200; ++length) {
            const std::string passing = "1000005," + city + "," + std::string(30, 'a') + brk;
            std::string text = "1000005," + city + "," + std::string(length - 17, 'a') + brk;
            const size_t odd = text.size();
            text += "1000005,X," + std::string(30, 'a') + brk;
            // Passing lines after it, so that it falls both where blocks are walked and where
            // the walk of the last bytes takes over.
            for (int after = 0; after < 4; ++after) {
                for (const auto vectors : OfferedVectors()) {
                    ASSERT_EQ(bytescan::detail::FirstLineNotStarting(vectors, text, 0, start), odd)
                        << "length " << length << " after " << after << " vectors "
                        << static_cast<int>(vectors);
                }
                text += passing;
            }
        }
    }
}

TEST(SimpleSplit, TakesUsualRecordsAndLeavesTheRestToTheFullSplit) {
    std::string_view fields[8];
    const std::string record = Sjis(
        "13101,\"ﾆﾎﾝｼﾖｳｼﾞ\",\"日本商事　株式会社\",\"東京都\",\"千代田区\",\"大手町\","
        "\"１丁目１－１\",\"1008791\",\"100  \",\"銀座\",0,0,0");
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
        EXPECT_FALSE(SplitSimpleFields(line, 3, fields)) << line;
    }
}

// Values are checked a vector, a word or a byte at a time depending on their length; every way
// must find each splitting byte at every place, and nothing in bytes that only look alike.
TEST(HasSplittingByte, FindsEachSplittingByteAtAnyPlaceOfAnyLength) {
    const std::string lookAlikes =
        "\xA0\xAC\xA2\x81\x40\x7F\xFFx";  // 0x40: full-width blank's trail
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

TEST(SameBytes, FindsADifferenceAtAnyPlaceOfAnyLength) {
    for (size_t n = 0; n <= 24; ++n) {
        const std::string a(n, 'x');
        EXPECT_TRUE(bytescan::SameBytes(a.data(), std::string(n, 'x').data(), n)) << n;
        for (size_t at = 0; at < n; ++at) {
            std::string b = a;
            b[at] = '\x81';
            EXPECT_FALSE(bytescan::SameBytes(a.data(), b.data(), n)) << n << " at " << at;
        }
    }
}

// Codes are ordered as the strings holding them are, high bytes above low ones.
TEST(CompareBytes, OrdersAsStringsDo) {
    const std::vector<std::string> values = {"1000005",
                                             "1000006",
                                             "0999999",
                                             "2000000",
                                             "100000",
                                             "10000050",
                                             "\x81\x40\x81\x40"
                                             "abc",
                                             "1\xFF"
                                             "00005",
                                             "1000\x80"
                                             "05",
                                             ""};
    for (const std::string& a : values) {
        for (const std::string& b : values) {
            const int want = a.compare(b);
            const int got = bytescan::CompareBytes(a, b);
            EXPECT_EQ((got > 0) - (got < 0), (want > 0) - (want < 0)) << a << " / " << b;
        }
    }
}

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
    fields.Reset(
        "\"a\"\"1\",\"b\"\"2\",\"c\"\"3\",\"d\"\"4\",\"e\"\"5\",\"f\"\"6\",\"g\"\"7\",\"h\"\"8\","
        "\"i\"\"9\"");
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
        line.append(",next");
        EXPECT_EQ(Split(line), (std::vector<std::string>{v, "next"})) << line;
    }
    std::string untouched;
    AppendCommaField(untouched, Sjis("大手町　見本"));
    EXPECT_EQ(untouched, Sjis("大手町　見本"));
}

}  // namespace
