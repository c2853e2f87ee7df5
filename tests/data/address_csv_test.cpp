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
    // The string is captured by reference and has to outlive the source. The position is the
    // lambda's own state, and past the end it returns 0: seven bytes with a piece of 3 come as 3,
    // 3, 1 and then 0.
    return [&bytes, piece, at = size_t{0}](char* buffer, size_t size) mutable {
        const size_t n = std::min({size, piece, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return n;
    };
}

// Low byte first, with no byte order mark. ASCII has its NUL second (a is 61 00), but U+3000 is 00
// 30 and 一 is 00 4E, with the NUL first.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Echoes what the row gave, so that the added columns show what was read.
Added Echo(const AddressRow& row) {
    return {row.address, row.code, row.name, std::to_string(row.line), {}, {}};
}

// Echo is the check here, so the five added columns read address, code, name, line and an empty
// one. No progress callback is passed, so the run has to reach the end. rows, if given, collects
// what the check was handed.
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

// Both tests below use these cases, so an expected output must not depend on the piece size.
// Whether new columns are quoted is settled by the first row: "c",d has an unquoted field, yet its
// new columns are quoted because "a","b" came before it.
std::vector<ListCase> ListCases() {
    // Columns count from 1, and 0 means the list has no such column: here the address is in the
    // first, with no code, no name and no header.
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
        // Reads this small part CR from LF, the halves of a doubled quote and the three bytes of a
        // mark or a kanji, so what the reader must remember between reads is put to use.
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
    // Reads of 3 bytes cut two-byte characters in half. The fields reach the check as UTF-8, and
    // what it returns is written in Shift-JIS; the echoed address is quoted because of its comma.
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
    // The callback returns true at its first call and false at its second, so a and b are written
    // whole, c is not, and the run reports false.
    const bool done = addresscsv::CheckList(
        From(in), [&](std::string_view bytes) { out.append(bytes); }, Encoding::utf8,
        Columns{{1}, 0, 0, false}, Echo, [&](uint64_t) { return ++rows < 2; });
    EXPECT_FALSE(done);
    EXPECT_EQ(out, "a,a,,,1,\nb,b,,,2,\n");
}

TEST(AddressCsv, FieldsAndQuoting) {
    // An empty row has one empty field, and a trailing comma adds another. AllQuoted wants both
    // quotes around each field and nothing after them: "a", fails on its empty second field, "a"x
    // on the x and "a on the missing close.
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
    // A comma goes in front of each field, because the fields follow a row already written; the
    // last comma is the empty field. A blank alone brings no quotes.
    addresscsv::AppendFields(out, {"a", "b c", "d,e", "f\"g", "h\ni", ""}, false);
    EXPECT_EQ(out, ",a,b c,\"d,e\",\"f\"\"g\",\"h\ni\",");
}

TEST(AddressCsv, EncodingToldFromContent) {
    // Shift-JIS is what remains when the bytes are not well-formed UTF-8. A character cut off by
    // the end of the input does not count against UTF-8, but one cut off by a comma does. UTF-16
    // is a separate answer, so a list of ASCII and NUL bytes can be flagged while its encoding
    // still reads UTF-8. The s suffix keeps NULs at which a plain literal would end.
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
        {"a\0,\0b\0\r\0\n\0"s, Encoding::utf8, true, "UTF-16 little-endian without a mark"},
        {"\0a\0,\0b\0\r\0\n"s, Encoding::utf8, true, "UTF-16 big-endian without a mark"},
        {Utf16Le(u"東京都\u3000港区,1000005\r\n一丁目,1\r\n"), Encoding::shiftJis, true,
         "UTF-16 of kanji, an ideographic space and 一 (NUL bytes in the other places too)"},
        {"a,b\0,c\0\0d\r\n"s, Encoding::utf8, false, "NUL bytes in both places"},
        {"a\0"s + std::string(100, 'x'), Encoding::utf8, false, "one NUL among many bytes"},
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

// A row too long to hold, read as it comes: its pieces make it up byte for byte, none longer
// than a row may be held, and the rows after it are read as usual.
TEST(AddressCsv, RowsTooLongToHoldComeInPieces) {
    const std::string cell(3 * addresscsv::kLongestField, 'x');
    // Each field is just over a thousandth of the longest row, so 2001 of them pass that limit
    // about twice with no field being long. The comma after the last one opens an empty field,
    // which makes 2002.
    const std::string many = std::string(addresscsv::kLongestRow / 1000 + 1, 'y');
    std::string wide;
    for (int f = 0; f < 2001; ++f) wide += many + ",";
    // The open quote takes in next,row as well, so that case has no line end of its own and two
    // fields: commas within the quote part nothing.
    const struct {
        const char* why;
        std::string first;  // the long row, without its line end
        std::string end;
        size_t fields;
        bool openQuote;
    } cases[] = {
        {"a field longer than an address can be", "a," + cell + ",b", "\r\n", 3, false},
        {"a quoted one with line breaks", "\"" + cell + "\r\n" + cell + "\",b", "\n", 2, false},
        {"many fields, each short, too many bytes", wide, "\n", 2002, false},
        {"an unbalanced quote: the rest of the file", "a,\"" + cell + "\nb,c\nd", "", 2, true},
    };
    for (const auto& c : cases) {
        const std::string in = c.first + c.end + "next,row\n";
        for (const size_t piece : {size_t{1000}, size_t{1} << 20}) {
            addresscsv::RowReader reader(From(in, piece), 4096);
            addresscsv::Row row;
            ASSERT_TRUE(reader.Next(row)) << c.why;
            EXPECT_TRUE(row.tooLong) << c.why;
            EXPECT_FALSE(row.ended) << c.why;
            std::string whole(row.raw);
            size_t pieces = 1;
            while (reader.Piece(row)) {
                EXPECT_LE(row.raw.size(), addresscsv::kLongestRow + 4096) << c.why;
                whole += row.raw;
                ++pieces;
                // ended comes with the last piece; a further call must then return false without
                // taking bytes from the next row.
                if (row.ended) break;
            }
            EXPECT_FALSE(reader.Piece(row)) << c.why;
            EXPECT_GT(pieces, 2u) << c.why;
            EXPECT_TRUE(row.ended) << c.why;
            // line still tells where the row began, though its quoted field may hold breaks.
            // fields and openQuote are looked at after the last piece, when the whole row has been
            // seen.
            EXPECT_EQ(row.line, 1u) << c.why;
            EXPECT_EQ(row.fields, c.fields) << c.why;
            EXPECT_EQ(row.openQuote, c.openQuote) << c.why;
            if (c.openQuote) {
                EXPECT_EQ(whole, c.first + "next,row\n") << c.why;
                continue;
            }
            EXPECT_EQ(whole, c.first) << c.why;
            EXPECT_EQ(row.lineEnd, c.end) << c.why;
            ASSERT_TRUE(reader.Next(row)) << c.why;
            EXPECT_EQ(row.raw, "next,row") << c.why;
            EXPECT_FALSE(row.tooLong) << c.why;
            EXPECT_EQ(row.fields, 2u) << c.why;
            EXPECT_EQ(row.line, 2u + (c.first.find("\r\n") != std::string::npos)) << c.why;
        }
    }
    // A long row nobody reads on is skipped whole.
    const std::string in = "a," + cell + "\nnext\n";
    addresscsv::RowReader reader(From(in));
    addresscsv::Row row;
    ASSERT_TRUE(reader.Next(row));
    // Next is called with the long row partly read, so it has to pass over the remainder and still
    // count its line.
    ASSERT_TRUE(reader.Next(row));
    EXPECT_EQ(row.raw, "next");
    EXPECT_EQ(row.line, 2u);
}

// A long row is passed through as it is, never placed, and the run goes on.
TEST(AddressCsv, ALongRowIsPassedThroughAndNotPlaced) {
    const std::string cell(2 * addresscsv::kLongestField, 'x');
    const std::string in = "住所\r\n東京都港区," + cell + "\r\n港区\r\n\"" + cell + "\n";
    std::vector<AddressRow> rows;
    const std::string out = Checked(in, Columns{{1}, 0, 0, true}, Encoding::utf8, 1000, &rows);
    // A long row gets empty answers and its line number, even where the address column itself was
    // short: 東京都港区 is not looked up. On the last row the missing quote is added after the LF, then
    // the columns, and no line end follows.
    EXPECT_EQ(out, "住所,判定,郵便番号（確認）,種別,候補,住所（日本郵便）\r\n東京都港区," + cell +
                       ",,,,2,\r\n港区,港区,,,3,\r\n\"" + cell + "\n\",,,,4,");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].tooLong);
    EXPECT_EQ(rows[0].address, "");
    EXPECT_FALSE(rows[1].tooLong);
    EXPECT_TRUE(rows[2].tooLong);
}

TEST(AddressCsv, TheWidestOfTheFirstRowsAndAColumnNamedTwiceReadOnce) {
    // rows limits how many rows are looked at, and empty ones do not count towards it: with a
    // limit of 2, the blank lines around a are passed over and b,c still gives 2. With a limit of
    // 1, c,d,e is not reached.
    const struct {
        std::string in;
        size_t rows;
        size_t widest;
    } cases[] = {
        {"", 100, 0},
        {"\n\n", 100, 0},
        {"a,b\nc,d,e\nf\n", 100, 3},
        {"a,b\nc,d,e\nf\n", 1, 2},
        {"\n\na\n\nb,c\n", 2, 2},
        {"\"a,b\",c\n", 100, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addresscsv::WidestRow(From(c.in), c.rows), c.widest) << c.in;
    }
    EXPECT_EQ(Checked("東京都港区,x\n", Columns{{1, 1, 1}, 0, 0, false}),
              "東京都港区,x,東京都港区,,,1,\n");
    // The order of first mention is kept: column 2, then 1, and the second 2 is dropped.
    EXPECT_EQ(Checked("港区,東京都\n", Columns{{2, 1, 2}, 0, 0, false}),
              "港区,東京都,東京都港区,,,1,\n");
}

}  // namespace
