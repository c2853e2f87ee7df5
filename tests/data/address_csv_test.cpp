// Address lists as CSV: rows read whole whatever pieces the bytes arrive in, every existing byte
// written back as it was, the five columns added in the list's own encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "data/address/AddressCsv.h"

using addresscsv::Added;
using addresscsv::AddressRow;
using addresscsv::Columns;
using addresscsv::Encoding;
using testfiles::Sjis;

using namespace std::string_literals;

namespace {

// Bytes handed over at most `piece` at a time, as a file read in small blocks would.
addresscsv::Source From(const std::string& bytes, size_t piece = 1 << 20) {
    return [&bytes, piece, at = size_t{0}](char* buffer, size_t size) mutable {
        const size_t n = std::min({size, piece, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return n;
    };
}

// Echoes what the row gave, so that the added columns show what was read.
Added Echo(const AddressRow& row) {
    return {row.address, row.code, row.name, std::to_string(row.line), {}, {}};
}

std::string Checked(const std::string& in, const Columns& columns,
                    Encoding encoding = Encoding::utf8, size_t piece = 1 << 20,
                    std::vector<AddressRow>* rows = nullptr) {
    std::string out;
    const bool done = addresscsv::CheckList(
        From(in, piece), [&](std::string_view bytes) { out.append(bytes); }, encoding, columns,
        [&](const AddressRow& row) {
            if (rows != nullptr) rows->push_back(row);
            return Echo(row);
        });
    EXPECT_TRUE(done);
    return out;
}

struct ListCase {
    const char* why;
    std::string in;
    Columns columns;
    std::string out;
};

std::vector<ListCase> ListCases() {
    const Columns first{{1}, 0, 0, false};
    return {
        {"LF rows", "a,b\nc,d\n", first, "a,b,a,,,1,\nc,d,c,,,2,\n"},
        {"CR LF rows", "a,b\r\nc,d\r\n", first, "a,b,a,,,1,\r\nc,d,c,,,2,\r\n"},
        {"each row keeps its own line end", "a\r\nb\nc\rd", first,
         "a,a,,,1,\r\nb,b,,,2,\nc,c,,,3,\rd,d,,,4,"},
        {"no line end after the last row", "a\nb", first, "a,a,,,1,\nb,b,,,2,"},
        {"a quoted comma stays in its field", "\"東京都,港区\",x\n", first,
         "\"東京都,港区\",x,\"東京都,港区\",,,1,\n"},
        {"doubled quotes are one quote", "\"a\"\"b\",c\n", first, "\"a\"\"b\",c,\"a\"\"b\",,,1,\n"},
        {"a line break inside quotes belongs to the field", "\"a\r\nb\",c\r\nd\r\n", first,
         "\"a\r\nb\",c,\"a\r\nb\",,,1,\r\nd,d,,,3,\r\n"},
        {"an empty row stays as it is", "a\n\nb\n", first, "a,a,,,1,\n\nb,b,,,3,\n"},
        {"columns joined in order, code and name read", "1008791,東京都,千代田区,大手町1,社\n",
         Columns{{2, 3, 4}, 1, 5, false},
         "1008791,東京都,千代田区,大手町1,社,東京都千代田区大手町1,1008791,社,1,\n"},
        {"a column the row lacks is empty", "a\n", Columns{{1, 4}, 3, 9, false}, "a,a,,,1,\n"},
        {"the header row gets the names", "住所,番号\r\n港区,1\r\n", Columns{{1}, 2, 0, true},
         "住所,番号,判定,郵便番号（確認）,種別,候補,住所（日本郵便）\r\n港区,1,港区,1,,2,\r\n"},
        {"a list quoting every field has the new ones quoted", "\"a\",\"b\"\n\"c\",d\n", first,
         "\"a\",\"b\",\"a\",\"\",\"\",\"1\",\"\"\n\"c\",d,\"c\",\"\",\"\",\"2\",\"\"\n"},
        {"a quote left open is closed before the new columns", "a\n\"b,c\nd", first,
         "a,a,,,1,\n\"b,c\nd\",\"b,c\nd\",,,2,"},
        {"a quote inside an unquoted field is a character", "a\"b,c\n", first,
         "a\"b,c,\"a\"\"b\",,,1,\n"},
        {"text after a closing quote is part of the field", "\"a\"b,c\n", first,
         "\"a\"b,c,ab,,,1,\n"},
        {"blanks around fields are kept", " a , b \n", first, " a , b , a ,,,1,\n"},
        {"empty fields", ",,\n", Columns{{3}, 2, 1, false}, ",,,,,,1,\n"},
        {"the byte order mark stays first and is not part of a field",
         "\xEF\xBB\xBF住所\r\n港区\r\n", Columns{{1}, 0, 0, true},
         "\xEF\xBB\xBF住所,判定,郵便番号（確認）,種別,候補,住所（日本郵便）\r\n港区,港区,,,2,\r\n"},
        {"a byte order mark alone", "\xEF\xBB\xBF", first, "\xEF\xBB\xBF"},
        {"nothing", "", first, ""},
    };
}

TEST(AddressCsv, EveryByteBackWithTheColumnsAdded) {
    for (const ListCase& c : ListCases()) {
        EXPECT_EQ(Checked(c.in, c.columns), c.out) << c.why;
    }
}

TEST(AddressCsv, PiecesOfAnySizeReadTheSame) {
    for (const ListCase& c : ListCases()) {
        for (const size_t piece : {1, 2, 3, 5}) {
            EXPECT_EQ(Checked(c.in, c.columns, Encoding::utf8, piece), c.out)
                << c.why << " in pieces of " << piece;
        }
    }
}

TEST(AddressCsv, ShiftJisFieldsReadAsTextAndColumnsWrittenInShiftJis) {
    // 表 and ソ end in the byte of a backslash, 能 in that of '|'; none of them may split.
    const std::string in = Sjis("\"表参道,ソ\",能\r\n") + Sjis("港区芝公園,1050011\r\n");
    std::vector<AddressRow> rows;
    const std::string out = Checked(in, Columns{{1}, 2, 0, false}, Encoding::shiftJis, 3, &rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].address, "表参道,ソ");
    EXPECT_EQ(rows[0].code, "能");
    EXPECT_EQ(rows[1].address, "港区芝公園");
    EXPECT_EQ(out, Sjis("\"表参道,ソ\",能,\"表参道,ソ\",能,,1,\r\n") +
                       Sjis("港区芝公園,1050011,港区芝公園,1050011,,2,\r\n"));
}

TEST(AddressCsv, HeaderNamesInShiftJis) {
    const std::string out = Checked(Sjis("住所\r\n"), Columns{{1}, 0, 0, true}, Encoding::shiftJis);
    EXPECT_EQ(out, Sjis("住所,判定,郵便番号（確認）,種別,候補,住所（日本郵便）\r\n"));
}

// The record's address fifth; with the cut asked for, its four columns after it, named in the
// header, and empty where the check gives fewer.
TEST(AddressCsv, PlacedAddressAndTheCut) {
    const auto check = [](const AddressRow& row) {
        Added added{"付与", "105-0011", "地域", "", "東京都港区芝公園", {}};
        if (row.line == 2) added.split = {"東京都", "港区", "芝公園", "4-2-8"};
        return added;
    };
    Columns columns{{1}, 0, 0, true, true};
    std::string out;
    const std::string in = "住所\n港区芝公園4-2-8\n?\n";
    addresscsv::CheckList(
        From(in), [&](std::string_view bytes) { out.append(bytes); }, Encoding::utf8, columns,
        check);
    EXPECT_EQ(
        out,
        "住所,判定,郵便番号（確認）,種別,候補,住所（日本郵便）,都道府県,市区町村,町域,番地以降\n"
        "港区芝公園4-2-8,付与,105-0011,地域,,東京都港区芝公園,東京都,港区,芝公園,4-2-8\n"
        "?,付与,105-0011,地域,,東京都港区芝公園,,,,\n");
    columns.split = false;
    out.clear();
    addresscsv::CheckList(
        From(in), [&](std::string_view bytes) { out.append(bytes); }, Encoding::utf8, columns,
        check);
    EXPECT_EQ(out,
              "住所,判定,郵便番号（確認）,種別,候補,住所（日本郵便）\n"
              "港区芝公園4-2-8,付与,105-0011,地域,,東京都港区芝公園\n"
              "?,付与,105-0011,地域,,東京都港区芝公園\n");
}

TEST(AddressCsv, RowsStartOnTheirLines) {
    std::vector<AddressRow> rows;
    Checked("a\n\"b\nc\r\nd\rx\"\n\ne\r\n", Columns{{1}, 0, 0, false}, Encoding::utf8, 1, &rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 1u);
    EXPECT_EQ(rows[1].line, 2u);
    EXPECT_EQ(rows[1].address, "b\nc\r\nd\rx");
    EXPECT_EQ(rows[2].line, 7u);
}

TEST(AddressCsv, ProgressCanStopTheRun) {
    const std::string in = "a\nb\nc\n";
    std::string out;
    int rows = 0;
    const bool done = addresscsv::CheckList(
        From(in), [&](std::string_view bytes) { out.append(bytes); }, Encoding::utf8,
        Columns{{1}, 0, 0, false}, Echo, [&](uint64_t) { return ++rows < 2; });
    EXPECT_FALSE(done);
    EXPECT_EQ(out, "a,a,,,1,\nb,b,,,2,\n");
}

TEST(AddressCsv, FieldsAndQuoting) {
    const struct {
        const char* raw;
        std::vector<std::string> fields;
        bool allQuoted;
    } cases[] = {
        {"", {""}, false},
        {"a", {"a"}, false},
        {",", {"", ""}, false},
        {"\"\"", {""}, true},
        {"\"a\",\"b\"", {"a", "b"}, true},
        {"\"a\",b", {"a", "b"}, false},
        {"\"a\",", {"a", ""}, false},
        {"\"a\"x", {"ax"}, false},
        {"\"a\"\"\"", {"a\""}, true},
        {"\"a", {"a"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fields;
        addresscsv::SplitFields(c.raw, fields);
        EXPECT_EQ(fields, c.fields) << c.raw;
        EXPECT_EQ(addresscsv::AllQuoted(c.raw), c.allQuoted) << c.raw;
    }
    std::string out;
    addresscsv::AppendFields(out, {"a", "b c", "d,e", "f\"g", "h\ni", ""}, false);
    EXPECT_EQ(out, ",a,b c,\"d,e\",\"f\"\"g\",\"h\ni\",");
}

TEST(AddressCsv, EncodingToldFromContent) {
    const struct {
        std::string bytes;
        Encoding encoding;
        bool utf16;
        const char* why;
    } cases[] = {
        {"", Encoding::utf8, false, "nothing"},
        {"abc,1\r\n", Encoding::utf8, false, "ASCII alone"},
        {"東京都,港区\r\n", Encoding::utf8, false, "Japanese in UTF-8"},
        {"\xEF\xBB\xBF東京都", Encoding::utf8WithBom, false, "byte order mark"},
        {"\xEF\xBB\xBF", Encoding::utf8WithBom, false, "byte order mark alone"},
        {Sjis("東京都,港区\r\n"), Encoding::shiftJis, false, "Japanese in Shift-JIS"},
        {Sjis("ｱｲｳ"), Encoding::shiftJis, false, "half-width kana in Shift-JIS"},
        {"abc" + Sjis("港"), Encoding::shiftJis, false, "Shift-JIS after ASCII"},
        {"\xC0\x80", Encoding::shiftJis, false, "overlong NUL"},
        {"\xE0\x80\xAF", Encoding::shiftJis, false, "overlong three-byte form"},
        {"\xED\xA0\x80", Encoding::shiftJis, false, "a surrogate"},
        {"\xF4\x90\x80\x80", Encoding::shiftJis, false, "past U+10FFFF"},
        {"\xF0\x9F\x98\x80", Encoding::utf8, false, "four bytes, well formed"},
        {"\xE6\x9D", Encoding::utf8, false, "cut off by the end of the file"},
        {"\xE6\x9D,", Encoding::shiftJis, false, "cut off inside the file"},
        {"\xFF\xFE"
         "a\0"s,
         Encoding::shiftJis, true, "UTF-16 little-endian"},
        {"\xFE\xFF\0"
         "a"s,
         Encoding::shiftJis, true, "UTF-16 big-endian"},
    };
    for (const auto& c : cases) {
        addresscsv::EncodingSniffer whole;
        whole.Feed(c.bytes);
        EXPECT_EQ(whole.Result(), c.encoding) << c.why;
        EXPECT_EQ(whole.Utf16(), c.utf16) << c.why;
        addresscsv::EncodingSniffer bytewise;
        for (const char b : c.bytes) bytewise.Feed(std::string_view(&b, 1));
        EXPECT_EQ(bytewise.Result(), c.encoding) << c.why << " fed byte by byte";
    }
}

}  // namespace
