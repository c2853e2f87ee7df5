/*
 * Checks how the about file's bytes become a version and a description, how the description is
 * rewritten, and how it is fitted to the lists in use. The lowest layer picks the first two
 * non-empty lines out of raw bytes; Read turns them into UTF-8 and fills in fallbacks, and
 * WithComments puts a new description in place of the old. RecordCounter counts a list's records,
 * and DescribeLists weighs such counts against the description. The line and record tables are run
 * on whole input and on input cut into pieces, which must give the same result.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/import/AboutFile.h"
#include "data/import/ListImportService.h"
#include "platform/CodePage.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// One text and the lines expected from it, fewer than two when the text has fewer. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct LinesCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

// Carries the table that both tests below run, so the one-call form and the piecewise form are
// held to the same results.
class FirstTwoLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(FirstTwoLinesTest, WholeText) {
    EXPECT_EQ(about_file::FirstTwoLines(GetParam().bytes), GetParam().lines);
}

// Pieces of one byte put a boundary at every place, so a line, a CR LF or a double-byte character
// is always split between calls.
TEST_P(FirstTwoLinesTest, FedByteByByte) {
    about_file::LineCollector collector;
    for (const char c : GetParam().bytes) collector.Feed(std::string_view(&c, 1));
    // Tells the collector that no more bytes come. A last line without a break, like "db" in
    // "v\ndb", has nothing else to end it.
    collector.Finish();
    EXPECT_EQ(collector.Lines(), GetParam().lines);
}

// Longer than the 511 bytes kept of a line, so the rest has to be dropped without spilling into
// the next line.
const std::string kLong(600, 'x');
// Two bytes, then double-byte characters: the cut at 511 bytes would split one.
const std::string kLongDoubleByte = "ab" + [] {
    // Makes 602 bytes in all, with a character starting at every even offset from 2. Bytes 510 and
    // 511 form one character, so keeping 511 bytes would leave half of it; the expected cut is at
    // 510.
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\x82\xA0";
    return s;
}();

// Literals are split after \x1A because a hex escape takes in all hex digits that follow, and "b"
// or "c" would be read as part of it. Texts with a zero byte give their length, as they would
// otherwise end there. In the last case the second line starts at byte 801, so the limit on a
// line's length must not act as a limit on how far the text is searched.
INSTANTIATE_TEST_SUITE_P(
    AboutFile, FirstTwoLinesTest,
    testing::Values(LinesCase{"empty", "", {}}, LinesCase{"only_breaks", "\r\n\n\r\n\n", {}},
                    LinesCase{"lf", "v 5.0.0\ndb\n", {"v 5.0.0", "db"}},
                    LinesCase{"cr_lf", "v\r\ndb\r\n", {"v", "db"}},
                    LinesCase{"every_cr_dropped", "a\rb\r\nc\r", {"ab", "c"}},
                    LinesCase{"no_final_break", "v\ndb", {"v", "db"}},
                    LinesCase{"one_line", "v\n\n\n", {"v"}},
                    LinesCase{"empty_lines_skipped", "\n\nv\n\n\ndb\n", {"v", "db"}},
                    LinesCase{"spaces_are_text", "   \n db ", {"   ", " db "}},
                    LinesCase{"third_line_ignored", "a\nb\nc\nd\n", {"a", "b"}},
                    LinesCase{"eof_mark_ends_text",
                              "a\n\x1A"
                              "b\n",
                              {"a"}},
                    LinesCase{"eof_mark_mid_line",
                              "ab\x1A"
                              "cd\nx\n",
                              {"ab"}},
                    LinesCase{"eof_mark_first",
                              "\x1A"
                              "a\nb\n",
                              {}},
                    LinesCase{"zero_byte_ends_line_text", std::string("a\0b\nc\n", 6), {"a", "c"}},
                    LinesCase{"zero_byte_line_is_empty", std::string("\0x\nv\nd", 6), {"v", "d"}},
                    LinesCase{"long_line_cut", kLong + "\ndb\n", {std::string(511, 'x'), "db"}},
                    LinesCase{"long_line_cut_on_character",
                              kLongDoubleByte + "\ndb",
                              {kLongDoubleByte.substr(0, 510), "db"}},
                    LinesCase{"lines_past_512_bytes_still_found",
                              std::string(400, 'v') + "\n" + std::string(400, '\n') +
                                  std::string(300, 'd'),
                              {std::string(400, 'v'), std::string(300, 'd')}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(AboutFileRead, FallbacksAndConversion) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();

    // A file that is not there gives both fallbacks and no error.
    const about_file::AboutText missing = about_file::Read(folder + "/about.dat");
    EXPECT_EQ(missing.version, "バージョンは不明です！");
    EXPECT_EQ(missing.comments, "データベース情報は不明です！");

    // A path that names a folder has no text to read and is treated like a missing file.
    const about_file::AboutText directory = about_file::Read(folder);
    EXPECT_EQ(directory.version, "バージョンは不明です！");
    EXPECT_EQ(directory.comments, "データベース情報は不明です！");

    // The leading empty line is skipped, so the version is still found, and with no second line
    // only the description falls back. The file is Shift-JIS while the results are compared as
    // UTF-8.
    ui_test::WriteFile(folder + "/one.dat", ui_test::Sjis("\r\nバージョン 5.0.0\r\n"));
    const about_file::AboutText one = about_file::Read(folder + "/one.dat");
    EXPECT_EQ(one.version, "バージョン 5.0.0");
    EXPECT_EQ(one.comments, "データベース情報は不明です！");

    // Longer than the read buffer: the lines are found wherever they lie.
    ui_test::WriteFile(
        folder + "/long.dat",
        std::string(10000, '\n') + ui_test::Sjis("版\n郵便番号簿\n") + std::string(10000, 'z'));
    const about_file::AboutText longFile = about_file::Read(folder + "/long.dat");
    EXPECT_EQ(longFile.version, "版");
    EXPECT_EQ(longFile.comments, "郵便番号簿");
}

// Covers Read with two paths: the program's about file first, then the one beside the list.
TEST(AboutFileRead, DescriptionBesideTheUsersListVersionFromTheProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string program = folder + "/program.dat";
    ui_test::WriteFile(program, ui_test::Sjis("バージョン 5.1.0\r\n見本\r\n"));
    ui_test::WriteFile(folder + "/imported.dat",
                       ui_test::Sjis("バージョン 5.0.0\r\n読み込んだデータ\r\n"));
    // Has no second line, so the description has to come from the program's file, just as when the
    // list's file is missing.
    ui_test::WriteFile(folder + "/version-only.dat", ui_test::Sjis("バージョン 5.0.0\r\n"));
    // The list's about file, and the description shown; the version is always the program's.
    const std::pair<const char*, const char*> cases[] = {
        {"program.dat", "見本"},
        {"imported.dat", "読み込んだデータ"},
        {"version-only.dat", "見本"},
        {"missing.dat", "見本"},
    };
    // The version 5.0.0 in two of the lists' files must not show through; 5.1.0 is expected in
    // each case.
    for (const auto& [list, comments] : cases) {
        SCOPED_TRACE(list);
        const about_file::AboutText text = about_file::Read(program, folder + "/" + list);
        EXPECT_EQ(text.version, "バージョン 5.1.0");
        EXPECT_EQ(text.comments, comments);
    }
    // Without the program's own file there is no version to show a description under.
    const about_file::AboutText none =
        about_file::Read(folder + "/missing.dat", folder + "/imported.dat");
    // Both texts fall back although imported.dat has a version and a description of its own.
    EXPECT_EQ(none.version, about_file::kUnknownVersion);
    EXPECT_EQ(none.comments, about_file::kUnknownComments);
}

// A text before and after the rewrite; an empty "after" means the rewrite is refused.
struct RewriteCase {
    const char* name;
    std::string before;
    std::optional<std::string> after;  // with "D" as the new description
};

TEST(AboutFileRewrite, DescriptionReplacedOrAddedEverythingElseKept) {
    // A zero byte inside a plain literal would end the string when it is converted, so it is
    // joined in as a string of its own.
    const std::string nul(1, '\0');
    // A replaced description keeps the break that followed it. An added one goes right after the
    // version line and takes over that line's kind of break: "v\n\n" becomes "v\nD\n\n". With no
    // break to copy, as in "v", a CR LF is put in between. Without a version line the text is
    // refused, since the description would then be read as the version.
    const RewriteCase cases[] = {
        {"cr_lf, later lines kept", "v\r\nold\r\nthird\r\n", "v\r\nD\r\nthird\r\n"},
        {"lf", "v\nold\n", "v\nD\n"},
        {"empty lines kept", "\n\nv\n\n\nold\nx", "\n\nv\n\n\nD\nx"},
        {"no final break", "v\nold", "v\nD"},
        {"a line of spaces is the description", "v\n  \nold\n", "v\nD\nold\n"},
        {"a line that starts with a zero byte is empty", "v\n" + nul + "x\nold\n",
         "v\n" + nul + "x\nD\n"},
        {"version only, cr_lf", "v\r\n", "v\r\nD\r\n"},
        {"version only, lf, empty lines after", "v\n\n", "v\nD\n\n"},
        {"version only, no break", "v", "v\r\nD"},
        {"text after the end mark kept",
         "v\nold\r\n\x1A"
         "tail",
         "v\nD\r\n\x1A"
         "tail"},
        {"description added before the end mark",
         "v\x1A"
         "old\n",
         "v\r\nD\x1A"
         "old\n"},
        {"no version line", "\r\n\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"only after the end mark",
         "\x1A"
         "v\nold\n",
         std::nullopt},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> after = about_file::WithComments(c.before, "D");
        EXPECT_EQ(after, c.after);
        // A refused rewrite has nothing to read back.
        if (!after) continue;
        // Read back: the same version line, and the new description.
        const std::vector<AnsiString> before = about_file::FirstTwoLines(c.before);
        // A rewrite only succeeds when there is a version line, so the first element exists here;
        // at() would throw if that rule broke.
        EXPECT_EQ(about_file::FirstTwoLines(*after),
                  (std::vector<AnsiString>{before.at(0), AnsiString("D")}));
    }
    // A description reading would not show whole is refused.
    for (const std::string& bad : {std::string(), std::string("a\nb"), std::string("a\rb"),
                                   std::string("a\0b", 3), std::string(512, 'x')}) {
        // An empty text would leave no description line, a line feed would split it, a carriage
        // return would be dropped on reading and a zero byte would cut it short. 512 bytes is one
        // more than reading keeps.
        EXPECT_FALSE(about_file::WithComments("v\nold\n", bad)) << bad.size();
    }
}

TEST(AboutFileRead, BundledFileHasBothLines) {
    const about_file::AboutText bundled =
        about_file::Read(std::string(SORVINDA_SAMPLE_DIR) + "/data/about.dat");
    // Being different from the fallbacks shows that both lines were found in the bundled file.
    EXPECT_NE(bundled.version, about_file::kUnknownVersion);
    EXPECT_NE(bundled.comments, about_file::kUnknownComments);
    EXPECT_EQ(bundled.version.find('\r'), std::string::npos);
}

// The describing tests below use kSampleComments as the sample's description, so they speak for
// the bundled file only while it holds the same text.
TEST(AboutFileRead, BundledDescriptionIsTheSamplesOwn) {
    const about_file::AboutText bundled =
        about_file::Read(std::string(SORVINDA_SAMPLE_DIR) + "/data/about.dat");
    EXPECT_EQ(bundled.comments, about_file::kSampleComments);
}

// A list's bytes and the number of records they hold. The names may contain spaces and hyphens,
// which are replaced when the tests are named.
struct CountCase {
    const char* name;
    std::string bytes;
    std::size_t records;
};

class RecordCounterTest : public testing::TestWithParam<CountCase> {};

// Fed whole, and cut at every place (a CR LF cut between its two bytes included).
TEST_P(RecordCounterTest, CountsAsReadingCutsWhateverThePieces) {
    const std::string& bytes = GetParam().bytes;
    about_file::RecordCounter whole;
    whole.Feed(bytes);
    // Count needs no closing call, and an unfinished last record is already included: "a" alone
    // gives 1.
    EXPECT_EQ(whole.Count(), GetParam().records);
    // Runs up to and including the size, so the first or the last piece may be empty. A cut at 2
    // in "a\r\nb\r\n" puts the LF at the start of the second piece, where it must not count as
    // another break.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        about_file::RecordCounter pieces;
        pieces.Feed(std::string_view(bytes).substr(0, cut));
        pieces.Feed(std::string_view(bytes).substr(cut));
        EXPECT_EQ(pieces.Count(), GetParam().records) << "cut at " << cut;
    }
}

// CR LF is one break, and a CR or LF on its own is one too. A break ends a record, so an empty
// record between two breaks counts, while nothing is added after a final break: "a\r\rb" holds
// "a", an empty record and "b", which makes 3.
INSTANTIATE_TEST_SUITE_P(
    AboutFile, RecordCounterTest,
    testing::Values(CountCase{"empty", "", 0}, CountCase{"no break at the end", "a", 1},
                    CountCase{"crlf", "a\r\nb\r\n", 2},
                    CountCase{"last without break", "a\r\nb", 2},
                    CountCase{"lf and cr alone", "a\nb\rc\n", 3},
                    CountCase{"empty records inside", "\r\n\r\n", 2},
                    CountCase{"cr cr is two breaks", "a\r\rb", 3},
                    CountCase{"lf cr is two breaks", "a\n\rb", 3},
                    // Shift-JIS second bytes are never a break.
                    CountCase{"double-byte text", "\x8E\x96\x8B\xC6\x8F\x8A\r\n\x8C\xA9", 2}),
    [](const testing::TestParamInfo<CountCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "double-byte text"
        // becomes "double_byte_text".
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ' || c == '-') c = '_';
        }
        return name;
    });

// A description stays while it fits the lists read. One that calls another list the sample, or
// gives a count that is not the list's, is replaced by the real count; words in any other form are
// not judged.
TEST(AboutFileDescribe, WrongDescriptionsGiveWayToTheCountOthersStay) {
    const std::string sample = about_file::kSampleComments;
    const std::string imported = "事業所の個別郵便番号データ（22,245件、2026年6月5日に読み込み）";
    const std::string own = "事業所の個別郵便番号 2020年版";
    // Stands for a list that was not read, which differs from one read with no records: an area
    // count of 0 still adds its part, an empty one adds nothing.
    const std::optional<std::size_t> none;
    // The lists are given as the office count, whether they are the sample, and the area count.
    // Without an office count there is nothing to correct the text by, so it stays. The fallback
    // text also stays as it is and gets no area part.
    const struct {
        const char* what;
        std::string comments;
        about_file::ListsRead lists;
        std::string shown;
    } cases[] = {
        {"the sample", sample, {7, true, none}, sample},
        {"a list placed by hand",
         sample,
         {22245, false, none},
         "事業所の個別郵便番号データ（22,245件）"},
        {"the sample with an area list",
         sample,
         {7, true, 124500},
         sample + "、地域の郵便番号データ（124,500件）"},
        {"placed by hand, with an area list",
         sample,
         {3, false, 2},
         "事業所の個別郵便番号データ（3件）、地域の郵便番号データ（2件）"},
        {"an imported list", imported, {22245, false, none}, imported},
        {"an imported list, with an area list",
         imported,
         {22245, false, 0},
         imported + "、地域の郵便番号データ（0件）"},
        {"placed by hand after an import",
         imported,
         {1234567, false, none},
         "事業所の個別郵便番号データ（1,234,567件）"},
        {"counted without the day",
         "事業所の個別郵便番号データ（5件）",
         {6, false, none},
         "事業所の個別郵便番号データ（6件）"},
        {"the maker's own words", own, {22245, false, none}, own},
        {"no count in the brackets",
         "事業所の個別郵便番号データ（件）",
         {5, false, none},
         "事業所の個別郵便番号データ（件）"},
        {"an office list that could not be read", sample, {none, false, none}, sample},
        {"no description",
         about_file::kUnknownComments,
         {3, false, 2},
         about_file::kUnknownComments},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(about_file::DescribeLists(c.comments, c.lists), c.shown) << c.what;
    }
}

TEST(AboutFileDescribe, ImportDescriptionNamesItsOwnCount) {
    // What an import writes is a description the About box keeps for that list, and only that.
    const std::string written = listimport::ListDescription(22245, {2026, 6, 5});
    // Ties the import's wording to the form DescribeLists recognises. With the matching count the
    // text is kept, day included.
    EXPECT_EQ(about_file::DescribeLists(written, {22245, false, {}}), written);
    // One office fewer and the text must give way. If the import's wording changed alone, it would
    // pass for someone's own words, stay in place and fail here.
    EXPECT_EQ(about_file::DescribeLists(written, {22244, false, {}}),
              about_file::OfficesCounted(22244));
}

}  // namespace
