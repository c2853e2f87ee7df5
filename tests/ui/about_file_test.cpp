#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "data/AboutFile.h"
#include "platform/CodePage.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

struct LinesCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

class FirstTwoLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(FirstTwoLinesTest, WholeText) {
    EXPECT_EQ(about_file::FirstTwoLines(GetParam().bytes), GetParam().lines);
}

TEST_P(FirstTwoLinesTest, FedByteByByte) {
    about_file::LineCollector collector;
    for (const char c : GetParam().bytes) collector.Feed(std::string_view(&c, 1));
    collector.Finish();
    EXPECT_EQ(collector.Lines(), GetParam().lines);
}

const std::string kLong(600, 'x');
// Two bytes, then double-byte characters: the cut at 511 bytes would split one.
const std::string kLongDoubleByte = "ab" + [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\x82\xA0";
    return s;
}();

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

    const about_file::AboutText missing = about_file::Read(folder + "/about.dat");
    EXPECT_EQ(missing.version, "バージョンは不明です！");
    EXPECT_EQ(missing.comments, "データベース情報は不明です！");

    const about_file::AboutText directory = about_file::Read(folder);
    EXPECT_EQ(directory.version, "バージョンは不明です！");
    EXPECT_EQ(directory.comments, "データベース情報は不明です！");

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

TEST(AboutFileRead, BundledFileHasBothLines) {
    const about_file::AboutText bundled =
        about_file::Read(std::string(SORVINDA_SAMPLE_DIR) + "/data/about.dat");
    EXPECT_NE(bundled.version, about_file::kUnknownVersion);
    EXPECT_NE(bundled.comments, about_file::kUnknownComments);
    EXPECT_EQ(bundled.version.find('\r'), std::string::npos);
}

}  // namespace
