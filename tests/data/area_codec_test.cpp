/*
 * Checks how a list of postal areas is read from Shift-JIS or UTF-8 into one stored UTF-8 line per
 * record, written back, and updated with added and removed records. Most of the reading tests
 * build Shift-JIS input from Row values, run it through ReadOk and compare it with lines spelled
 * out by Stored. Others cover the refusals, the character conversions, telling an area list from
 * an office list, and the town shown for placeholder entries. The fixture at the end runs the same
 * path over full published lists and is skipped when they are absent.
 */
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/area/AreaCodec.h"
#include "data/area/AreaUpdate.h"
#include "data/import/ListImport.h"
#include "test_support.h"

using areacodec::Problem;
using testing_support::Exists;
using testing_support::Sjis;

namespace {

// The order of the members matters, since the tests fill code, townReading and town by position
// and leave the rest at defaults. The default city and its reading must agree with the fixed text
// in Stored, or the comparisons with it fail.
struct Row {
    std::string code;
    std::string townReading;
    std::string town;
    std::string flags = "0,0,0,0,0,0";
    std::string city = "札幌市中央区";
    std::string cityReading = "ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ";
};

// A line as the Shift-JIS form writes it, from UTF-8 values.
std::string ShiftJisLine(const Row& r) {
    // Nine fields and then the six flags, fifteen in all. The flags go in as one raw string, so a
    // test can plant a bad one such as 0,0,0,0,0,10 without changing the rest of the line.
    return Sjis("01101,\"060  \",\"" + r.code + "\",\"ﾎｯｶｲﾄﾞｳ\",\"" + r.cityReading + "\",\"" +
                r.townReading + "\",\"北海道\",\"" + r.city + "\",\"" + r.town + "\"," + r.flags);
}

// Every row ends in CRLF and takes one line, so the row at index n is line n + 1 in the errors
// checked below.
std::string ShiftJisList(const std::vector<Row>& rows) {
    std::string bytes;
    for (const Row& r : rows) bytes += ShiftJisLine(r) + "\r\n";
    return bytes;
}

// The stored line for a record of these values (readings already full width).
std::string Stored(const std::string& code, const std::string& townReading, const std::string& town,
                   const std::string& flags = "0,0,0,0,0,0") {
    // Written out by hand instead of calling the codec, so that a wrong conversion cannot hide in
    // both the expected and the actual value.
    return "01101,\"060  \",\"" + code + "\",\"ホッカイドウ\",\"サッポロシチュウオウク\",\"" +
           townReading + "\",\"北海道\",\"札幌市中央区\",\"" + town + "\"," + flags;
}

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. After a
// failed read the test goes on with whatever records there are.
std::vector<std::string> ReadOk(const std::string& bytes) {
    std::vector<std::string> records;
    areacodec::Error error;
    EXPECT_TRUE(areacodec::Read(bytes, records, error)) << areacodec::DescribeEn(error);
    return records;
}

TEST(AreaJoin, SplitRecordsAreJoinedUntilTheirParenthesesBalance) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<std::string> stored;
    };
    // In the three-line case 北（１, ～３、５ and 丁目） become one town, and the flags of its first line,
    // 1,0,1,0,0,0, are the ones kept. 甲（乙（丙） opens two parentheses and closes one, so the next
    // line still belongs to it. For the readings ｱ, ｲ, ｲ the result is アイ and not アイイ, as the
    // third line only repeats the second.
    const std::vector<Case> cases = {
        {"one line each",
         {{"0600041", "ｵｵﾄﾞｵﾘﾋｶﾞｼ", "大通東"},
          {"0600042", "ｵｵﾄﾞｵﾘﾆｼ(1-19ﾁｮｳﾒ)", "大通西（１～１９丁目）"}},
         {Stored("0600041", "オオドオリヒガシ", "大通東"),
          Stored("0600042", "オオドオリニシ（１−１９チョウメ）", "大通西（１〜１９丁目）")}},
        {"three lines, readings appended",
         {{"0600001", "ｷﾀ(1", "北（１", "1,0,1,0,0,0"},
          {"0600001", "-3", "～３、５", "0,0,0,0,0,0"},
          {"0600001", "ﾁｮｳﾒ)", "丁目）", "0,0,0,0,0,0"},
          {"0600002", "ﾐﾅﾐ", "南"}},
         {Stored("0600001", "キタ（１−３チョウメ）", "北（１〜３、５丁目）", "1,0,1,0,0,0"),
          Stored("0600002", "ミナミ", "南")}},
        {"nested parentheses close only when all do",
         {{"0600003", "ｱ", "甲（乙（丙）"}, {"0600003", "ｲ", "丁）"}, {"0600004", "ｳ", "戊（己）"}},
         {Stored("0600003", "アイ", "甲（乙（丙）丁）"), Stored("0600004", "ウ", "戊（己）")}},
        {"a repeated reading is not appended again",
         {{"6050000", "ﾁｮｳ(ﾆｼ)", "町（西入、"},
          {"6050000", "ﾁｮｳ(ﾆｼ)", "東入、"},
          {"6050000", "ﾁｮｳ(ﾆｼ)", "北入）"}},
         {Stored("6050000", "チョウ（ニシ）", "町（西入、東入、北入）")}},
        {"a reading repeated only in part is still appended",
         {{"6050001", "ｱ", "甲（"}, {"6050001", "ｲ", "乙、"}, {"6050001", "ｲ", "丙）"}},
         {Stored("6050001", "アイ", "甲（乙、丙）")}},
        {"a closing parenthesis alone opens nothing",
         {{"0600005", "ｴ", "庚）"}, {"0600006", "ｵ", "辛"}},
         {Stored("0600005", "エ", "庚）"), Stored("0600006", "オ", "辛")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadOk(ShiftJisList(c.rows)), c.stored);
    }
}

TEST(AreaJoin, RefusalsNameTheLine) {
    struct Case {
        const char* name;
        std::string bytes;
        Problem problem;
        std::size_t line;
        std::string detail;
    };
    const Row ok{"0600041", "ｵｵﾄﾞｵﾘﾋｶﾞｼ", "大通東"};
    // Each bad row is a copy of a good one with a single value changed, so only one problem can be
    // reported.
    Row badFlag = ok;
    badFlag.flags = "0,0,0,0,0,x";
    Row wideFlag = ok;
    wideFlag.flags = "0,0,0,0,0,10";
    Row badCode = ok;
    badCode.code = "060004";
    // Has the same code as the open row before it and differs in the city, which shows that an
    // equal code alone does not let a line continue a record.
    Row otherCity = {"0600001", "ｲ", "丁目）"};
    otherCity.city = "札幌市北区";
    const std::vector<Case> cases = {
        {"open at the end", ShiftJisList({ok, {"0600001", "ｱ", "北（１"}}), Problem::openAtEnd, 2,
         ""},
        {"open at a change of code",
         ShiftJisList({{"0600001", "ｱ", "北（１"}, {"0600002", "ｲ", "丁目）"}}),
         Problem::openAtChange, 1, "2"},
        {"open at a change of city", ShiftJisList({ok, {"0600001", "ｱ", "北（１"}, otherCity}),
         Problem::openAtChange, 2, "3"},
        {"14 fields",
         ShiftJisList({ok}) + Sjis("01101,\"a\",\"0600041\",1,2,3,4,5,6,0,0,0,0,0\r\n"),
         Problem::fieldCount, 2, "14"},
        {"16 fields", ShiftJisLine(ok) + ",0\r\n", Problem::fieldCount, 1, "16"},
        {"a blank line", ShiftJisList({ok}) + "\r\n" + ShiftJisList({ok}), Problem::fieldCount, 2,
         "1"},
        {"six-digit code", ShiftJisList({ok, badCode}), Problem::badCode, 2, "060004"},
        {"a letter as flag", ShiftJisList({badFlag}), Problem::badFlag, 1, "x"},
        {"two digits as flag", ShiftJisList({ok, ok, wideFlag}), Problem::badFlag, 3, "10"},
        {"bytes of neither form", ShiftJisList({ok, ok}) + "\x82\r\n", Problem::badText, 3, ""},
    };
    // In the last case 0x82 opens a two-byte character in Shift-JIS, but a carriage return cannot
    // complete it, and in UTF-8 that byte cannot begin a character. Neither reading of the bytes
    // works.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records;
        areacodec::Error error;
        EXPECT_FALSE(areacodec::Read(c.bytes, records, error));
        EXPECT_EQ(error.problem, c.problem) << areacodec::DescribeEn(error);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.detail, c.detail);
        EXPECT_FALSE(areacodec::DescribeJa(error).empty());
    }
}

TEST(AreaCharacters, HalfWidthKanaComposeAsCompatibilityNormalisationDoes) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Every half-width kana alone and before each mark.
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
        // Zero stands for no mark; the others are the half-width voiced and semi-voiced marks. ｶ
        // with the voiced mark must become the single character ガ, while ア has no voiced form and
        // stays two characters. The marks lie within the outer range as well, so they are also
        // tried alone and after each other.
        for (const char16_t mark : {u'\0', u'\uFF9E', u'\uFF9F'}) {
            icu::UnicodeString text(c);
            if (mark != 0) text.append(mark);
            std::string utf8;
            text.toUTF8String(utf8);
            std::string expected;
            // ICU supplies the expected value, so no table of kana has to be kept here. Its
            // functions do nothing once status holds an error, hence the check before the result
            // is used.
            nfkc->normalize(text, status).toUTF8String(expected);
            ASSERT_TRUE(U_SUCCESS(status));
            EXPECT_EQ(areacodec::FullWidthReading(utf8), expected)
                << std::hex << static_cast<int>(c) << " " << static_cast<int>(mark);
        }
    }
}

TEST(AreaCharacters, ReadingsAndTheFormsShiftJisGives) {
    struct Case {
        std::string in;
        std::string reading;  // FullWidthReading
        std::string stored;   // StoredCharacters
    };
    // FullWidthReading widens everything, the ASCII space, hyphen and tilde included.
    // StoredCharacters leaves half-width text alone and only exchanges the full-width tilde and
    // hyphen for the wave dash and minus sign. The last row shows that characters already in the
    // stored form pass through both unchanged, which reading UTF-8 back relies on.
    const std::vector<Case> cases = {
        {"ｶﾞｯｺｳ", "ガッコウ", "ｶﾞｯｺｳ"},
        {"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ﾊﾞ", "パピプペポ　バ", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ﾊﾞ"},
        {"(1-19ﾁｮｳﾒ)", "（１−１９チョウメ）", "(1-19ﾁｮｳﾒ)"},
        {"ABC~z", "ＡＢＣ〜ｚ", "ABC~z"},
        {"１～１９－２", "１〜１９−２", "１〜１９−２"},
        {"〜−", "〜−", "〜−"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(areacodec::FullWidthReading(c.in), c.reading);
        EXPECT_EQ(areacodec::StoredCharacters(c.in), c.stored);
    }
}

TEST(AreaForms, BothFormsOfOneListGiveTheSameStoredBytes) {
    const std::vector<Row> rows = {
        {"0600042", "ｵｵﾄﾞｵﾘﾆｼ(1-19ﾁｮｳﾒ)", "大通西（１～１９丁目）"},
        {"0600001", "ｷﾀ(1", "北（１"},
        {"0600001", "ﾁｮｳﾒ)", "丁目）"},
    };
    const std::vector<std::string> fromShiftJis = ReadOk(ShiftJisList(rows));
    // The views point into fromShiftJis, which therefore has to stay unchanged while they are in
    // use.
    const std::vector<std::string_view> views(fromShiftJis.begin(), fromShiftJis.end());
    // Three input lines give two written ones, because the split record is stored joined. Reading
    // the result again finds nothing left to join.
    const std::string utf8 = areacodec::WriteList(views);
    EXPECT_EQ(utf8,
              Stored("0600042", "オオドオリニシ（１−１９チョウメ）", "大通西（１〜１９丁目）") +
                  "\r\n" + Stored("0600001", "キタ（１チョウメ）", "北（１丁目）") + "\r\n");
    // The UTF-8 form, with or without a byte-order mark, reads back to itself.
    EXPECT_EQ(ReadOk(utf8), fromShiftJis);
    EXPECT_EQ(ReadOk("\xEF\xBB\xBF" + utf8), fromShiftJis);
}

TEST(AreaForms, KindIsToldFromTheFirstRecord) {
    const std::string area = ShiftJisList({{"0600041", "ｵｵﾄﾞｵﾘﾋｶﾞｼ", "大通東"}});
    const std::string office =
        testing_support::Record("見本銀行", "東京都", "千代田区", "大手町", "１", "1008604") +
        "\r\n";
    EXPECT_TRUE(areacodec::LooksLikeAreaList(area));
    // An empty line ahead of the first record is passed over when telling the kind, although Read
    // refuses one between records.
    EXPECT_TRUE(areacodec::LooksLikeAreaList("\r\n" + area));
    EXPECT_FALSE(areacodec::LooksLikeAreaList(office));
    EXPECT_FALSE(areacodec::LooksLikeAreaList(""));
    // Fifteen fields whose last six are not all single digits are not areas either.
    EXPECT_FALSE(areacodec::LooksLikeAreaList("1,2,3,4,5,6,7,8,9,0,0,0,0,0,10\r\n"));
}

TEST(AreaForms, QuotedFieldsMayHoldCommasAndDoubledQuotes) {
    // The record is stored with its quoting intact; the quotes are undone only when the line is
    // split. The town is written "a,""b""" here and comes out of Split as a,"b", its comma not
    // counted as a separator.
    const std::string line =
        R"(01101,"060  ","0600041","ア","イ","ウ","北海道","札幌市","a,""b""",0,0,0,0,0,0)";
    std::vector<std::string> records = ReadOk(line + "\r\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], line);
    areacodec::LineSplitter splitter;
    areacodec::FieldViews fields;
    std::size_t count = 0;
    ASSERT_TRUE(splitter.Split(records[0], fields, count));
    EXPECT_EQ(fields[areacodec::kTown], "a,\"b\"");
}

TEST(AreaPlaceholders, DisplayedTownAndItsReading) {
    struct Case {
        std::string city, town, reading, shown, shownReading;
    };
    // The answer depends on the city as well as the town. 大島町の次に番地がくる場合 shows 大島町 within 西海市, but
    // nothing where the city itself is 大島町. 三宅村一円 is dropped only where the city ends in 三宅村, and
    // 一円 alone is a real town name and stays. The reading is cut to match, and text in brackets is
    // left in both.
    const std::vector<Case> cases = {
        {"札幌市中央区", "以下に掲載がない場合", "イカニケイサイガナイバアイ", "", ""},
        {"西海市", "大島町の次に番地がくる場合", "オオシマチョウノツギニバンチガクルバアイ",
         "大島町", "オオシマチョウ"},
        {"大島町", "大島町の次に番地がくる場合", "オオシマチョウノツギニバンチガクルバアイ", "",
         ""},
        {"三宅島三宅村", "三宅村一円", "ミヤケムライチエン", "", ""},
        {"八丈島八丈町", "三宅村一円", "ミヤケムライチエン", "三宅村一円", "ミヤケムライチエン"},
        {"犬上郡多賀町", "一円", "イチエン", "一円", "イチエン"},
        {"千代田区", "霞が関霞が関ビル（１階）", "カスミガセキカスミガセキビル（１カイ）",
         "霞が関霞が関ビル（１階）", "カスミガセキカスミガセキビル（１カイ）"},
        {"札幌市中央区", "大通西（１〜１９丁目）", "オオドオリニシ", "大通西（１〜１９丁目）",
         "オオドオリニシ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.city + " " + c.town);
        EXPECT_EQ(areacodec::DisplayedTown(c.city, c.town), c.shown);
        EXPECT_EQ(areacodec::DisplayedTownReading(c.city, c.town, c.reading), c.shownReading);
    }
}

TEST(AreaUpdate, AddedRecordsGoAfterTheirLocalCodeAndDuplicatesAreRefused) {
    const auto rec = [](const char* local, const char* code) {
        return std::string(local) + ",\"1  \",\"" + code +
               "\",\"ア\",\"イ\",\"ウ\",\"甲\",\"乙\",\"丙\",0,0,0,0,0,0";
    };
    // Not in order of local code: 01101 returns after 01102, so a place for new records cannot be
    // found by assuming a sorted list.
    const std::vector<std::string> list = {rec("01101", "0000001"), rec("01102", "0000002"),
                                           rec("01101", "0000003"), rec("01203", "0000004")};
    const std::vector<std::string_view> views(list.begin(), list.end());
    std::vector<std::string_view> result;
    areacodec::Summary summary;
    areacodec::Error error;
    // The result's views point into the list and the added records.
    const std::vector<std::string> added = {rec("01102", "0000005"), rec("00001", "0000006")};
    // The numbers beside each group are the lines its records came from and run parallel to the
    // records; they are used only for reporting. The removed records may be temporaries, as the
    // result does not point into them.
    ASSERT_TRUE(areacodec::ApplyChanges(views, added, {1, 2},
                                        {rec("01102", "0000002"), rec("09999", "0000009")}, {1, 3},
                                        result, summary, error));
    // 0000002 is gone, and 0000005 stands behind list[2], the last remaining record whose local
    // code is not above 01102. 00001 is below all the others and comes first. The rec() strings
    // live only until the comparison ends, so moving this expected vector into a variable would
    // leave its views dangling.
    EXPECT_EQ(result, (std::vector<std::string_view>{rec("00001", "0000006"), list[0], list[2],
                                                     rec("01102", "0000005"), list[3]}));
    EXPECT_EQ(summary.added, 2u);
    EXPECT_EQ(summary.removed, 1u);
    // Holds the given line number, 3, and not the position 1 within the removed records. A record
    // missing from the list is reported this way and does not make the update fail.
    EXPECT_EQ(summary.notInList, std::vector<std::size_t>{3});
    EXPECT_EQ(summary.prefectures, std::vector<std::string>{"甲"});

    // An added record the list holds, or one added twice, is refused by its line.
    EXPECT_FALSE(areacodec::ApplyChanges(views, {rec("01102", "0000005"), list[3]}, {1, 4}, {}, {},
                                         result, summary, error));
    // The result is not read after this call or the ones below, whose added records are
    // temporaries that are gone by then.
    EXPECT_EQ(error.problem, Problem::alreadyListed);
    EXPECT_EQ(error.line, 4u);
    EXPECT_FALSE(areacodec::ApplyChanges(views, {rec("01102", "0000005"), rec("01102", "0000005")},
                                         {2, 7}, {}, {}, result, summary, error));
    // Of two equal added records the second is blamed, so the line is 7 and not 2.
    EXPECT_EQ(error.line, 7u);
    // A record removed and added back in one month is no duplicate.
    EXPECT_TRUE(
        areacodec::ApplyChanges(views, {list[1]}, {1}, {list[1]}, {1}, result, summary, error));
}

// Japan Post's own files of 2026, when they are beside the project.
class SharedAreaLists : public testing::Test {
  protected:
    static std::string Path(const std::string& name) {
        return std::string(SORVINDA_NATIONAL_DATA_DIR) + "/" + name;
    }
    // With lines given, it receives the input line of each record, which ApplyChanges needs in
    // order to name a refused one. The checks are EXPECT because the function returns a value.
    static std::vector<std::string> Records(const std::string& name,
                                            std::vector<std::size_t>* lines = nullptr) {
        listimport::ListInput input;
        listimport::Refusal refusal;
        EXPECT_TRUE(listimport::ReadInput(Path(name), input, refusal))
            << listimport::DescribeEn(refusal);
        std::vector<std::string> records;
        areacodec::Error error;
        EXPECT_TRUE(areacodec::Read(input.bytes, records, error, lines))
            << name << ": " << areacodec::DescribeEn(error);
        return records;
    }
    static std::string Written(const std::vector<std::string>& records) {
        return areacodec::WriteList(std::vector<std::string_view>(records.begin(), records.end()));
    }
    // GTEST_SKIP leaves SetUp and the test body is then not run, so a machine lacking one of these
    // archives reports a skip and not a failure.
    void SetUp() override {
        for (const char* name : {"ken_all-2026-02.zip", "ken_all-2026-03.zip",
                                 "utf_ken_all-2026-03.zip", "area-changes-2603/add_2603.zip"}) {
            if (!Exists(Path(name))) GTEST_SKIP() << Path(name) << " not found";
        }
    }
};

TEST_F(SharedAreaLists, BothFormsOfMarchGiveJapanPostsUtf8FormByteForByte) {
    const std::string fromShiftJis = Written(Records("ken_all-2026-03.zip"));
    const std::string fromUtf8 = Written(Records("utf_ken_all-2026-03.zip"));
    listimport::ListInput original;
    listimport::Refusal refusal;
    ASSERT_TRUE(listimport::ReadInput(Path("utf_ken_all-2026-03.zip"), original, refusal));
    // EXPECT_TRUE on the comparison keeps a failure short, where EXPECT_EQ would print both lists
    // of over a hundred thousand lines.
    EXPECT_TRUE(fromShiftJis == original.bytes);
    EXPECT_TRUE(fromUtf8 == original.bytes);
    // WriteList ends each record with one CRLF, so this counts records after joining, not lines of
    // the Shift-JIS input.
    EXPECT_EQ(std::count(fromShiftJis.begin(), fromShiftJis.end(), '\n'), 124508);
}

TEST_F(SharedAreaLists, FebruaryUpdatedWithTheMonthsChangesHoldsMarchsRecords) {
    const std::vector<std::string> february = Records("ken_all-2026-02.zip");
    std::vector<std::string> march = Records("ken_all-2026-03.zip");
    // One file of each form: the two forms are one list.
    std::vector<std::size_t> addedLines, removedLines;
    const std::vector<std::string> added = Records("area-changes-2603/add_2603.zip", &addedLines);
    const std::vector<std::string> removed =
        Records("area-changes-2603/utf_del_2603.zip", &removedLines);
    // An ASSERT, since addedLines[0] is read at the end and needs at least one record.
    ASSERT_EQ(added.size(), 77u);
    std::vector<std::string_view> result;
    areacodec::Summary summary;
    areacodec::Error error;
    ASSERT_TRUE(
        areacodec::ApplyChanges(std::vector<std::string_view>(february.begin(), february.end()),
                                added, addedLines, removed, removedLines, result, summary, error))
        << areacodec::DescribeEn(error);
    // The removed records come from a UTF-8 file and February from Shift-JIS, so finding every one
    // of them depends on both forms giving the same stored bytes.
    EXPECT_TRUE(summary.notInList.empty());
    EXPECT_EQ(summary.added, 77u);
    EXPECT_EQ(summary.removed, 77u);
    // Copied into strings and sorted because an added record need not stand where March's list has
    // it. Only the order is ignored: a missing, extra or doubled record still makes the lists
    // differ.
    std::vector<std::string> updated(result.begin(), result.end());
    std::sort(updated.begin(), updated.end());
    std::sort(march.begin(), march.end());
    EXPECT_TRUE(updated == march);

    // The same month once more adds what the list already holds.
    const std::vector<std::string_view> again(result.begin(), result.end());
    std::vector<std::string_view> twice;
    EXPECT_FALSE(areacodec::ApplyChanges(again, added, addedLines, {}, {}, twice, summary, error));
    EXPECT_EQ(error.problem, Problem::alreadyListed);
    // The update stops at the first added record, so the line reported is that record's own.
    EXPECT_EQ(error.line, addedLines[0]);
}

}  // namespace
