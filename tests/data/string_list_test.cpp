/*
 * Checks how a string list cuts bytes into lines on load and what it writes back on save. Loads go
 * through files in a temporary folder or straight from memory, and are held against fixed
 * expectations or against a slow reference reader run over random text. The scanning helpers are
 * also tested without the list, so a wrong cut can be traced to one level. Later tests cover
 * saving, failing files, bad indexes and a list fed from its own lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/office/ByteScan.h"
#include "data/office/TStringList.h"
#include "platform/Exceptions.h"
#include "test_support.h"

using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    TextEncoding encoding;
};

// Cases are named; gtest need not dump their bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class StringListLoad : public ::testing::TestWithParam<LoadCase> {};

// The line added first must vanish: a load replaces the contents, and empty_file would show a
// leftover line.
TEST_P(StringListLoad, CutsLinesAndDecodes) {
    TempDir dir;
    const std::string path = dir.path() + "/f.txt";
    WriteFile(path, GetParam().bytes);
    TStringList list;
    list.Add("old");
    list.LoadFromFile(path);
    EXPECT_EQ(Lines(list), GetParam().lines);
    EXPECT_EQ(list.Encoding(), GetParam().encoding);
}

// Bytes with a NUL inside get an explicit length, since a plain literal would end at the first
// NUL: a two-byte mark and four two-byte units make the 10 of utf16le_mark. The literal is split
// between \xFF and a because a hex escape would take the a as another digit. The names become test
// name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringListLoad,
    ::testing::Values(
        LoadCase{"empty_file", "", {}, TextEncoding::ansi},
        LoadCase{"crlf_at_end_adds_no_line", "a\r\nb\r\n", {"a", "b"}, TextEncoding::ansi},
        LoadCase{"no_break_at_end", "a\r\nb", {"a", "b"}, TextEncoding::ansi},
        LoadCase{"lone_cr_and_lf", "a\rb\nc", {"a", "b", "c"}, TextEncoding::ansi},
        LoadCase{"lf_cr_is_two_breaks", "a\n\rb", {"a", "", "b"}, TextEncoding::ansi},
        LoadCase{"blank_line_inside_kept", "a\r\n\r\nb\r\n", {"a", "", "b"}, TextEncoding::ansi},
        LoadCase{"only_breaks", "\r\n\r\n", {"", ""}, TextEncoding::ansi},
        LoadCase{"nul_is_part_of_a_line",
                 std::string("a\0b\r\nc", 6),
                 {std::string("a\0b", 3), "c"},
                 TextEncoding::ansi},
        LoadCase{"sjis_bytes_kept", Sjis("東京都\r\n"), {Sjis("東京都")}, TextEncoding::ansi},
        LoadCase{"utf8_mark_skipped_and_decoded",
                 "\xEF\xBB\xBF"
                 "東京都\r\nx",
                 {Sjis("東京都"), "x"},
                 TextEncoding::utf8},
        LoadCase{"utf16le_mark",
                 std::string("\xFF\xFE"
                             "a\0\r\0\n\0"
                             "b\0",
                             10),
                 {"a", "b"},
                 TextEncoding::utf16le},
        LoadCase{"utf16be_mark",
                 std::string("\xFE\xFF\0a\0\n\0b", 8),
                 {"a", "b"},
                 TextEncoding::utf16be},
        LoadCase{"invalid_sjis_kept_as_bytes",
                 "\x81\r\n\xFF"
                 "a",
                 {"\x81",
                  "\xFF"
                  "a"},
                 TextEncoding::ansi}),
    [](const auto& info) { return std::string(info.param.name); });

// Each CR ends a line and the last one opens no further line, so the count is 50000, not 50001.
TEST(StringList, LongCrOnlyTextLoadsEveryLine) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 50000; ++i) bytes.append("line\r");
    WriteFile(dir.path() + "/f", bytes);
    TStringList list;
    list.LoadFromFile(dir.path() + "/f");
    EXPECT_EQ(list.Count(), 50000);
    EXPECT_EQ(list.Strings(49999), "line");
}

// Breaks are found sixteen and sixty-four bytes at a time; a CR LF pair split across such a
// block, or a run of breaks, must still cut the text as a byte-by-byte reading does.
TEST(StringList, BreaksAcrossScanBlocksCutLikeAByteByByteReading) {
    // The plain rule the fast scanner is held to: a CR, an LF or a CR LF pair ends a line, and
    // text left after the last break is a line of its own. For a\r\n\nb it gives a, an empty line
    // and b.
    const auto reference = [](const std::string& text) {
        std::vector<std::string> lines;
        std::string line;
        size_t i = 0;
        for (; i < text.size(); ++i) {
            if (text[i] != '\r' && text[i] != '\n') {
                line.push_back(text[i]);
                continue;
            }
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    };
    testing_support::Draws draw(12345);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', 'c'};
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 0 to 199, each twice, so there are texts shorter than a block and texts
        // that end partway through a later one.
        std::string text(static_cast<size_t>(round % 200), 'x');
        for (char& c : text) c = alphabet[draw(static_cast<uint32_t>(sizeof alphabet))];
        TStringList list;
        list.LoadFromBytes(text);
        ASSERT_EQ(Lines(list), reference(text)) << "round " << round;
        // Lookups walk a file's bytes without the list: the same lines, and a walk stops where
        // it is told to.
        std::vector<std::string> walked;
        EXPECT_TRUE(bytescan::ForEachLine(text, [&](std::string_view line) {
            walked.emplace_back(line);
            return true;
        }));
        ASSERT_EQ(walked, reference(text)) << "round " << round;
        if (walked.size() >= 2) {
            std::vector<std::string> firstTwo;
            // The callback returns false on the second line, so the walk must report false and
            // hand over no third line, even when the second was the last.
            EXPECT_FALSE(bytescan::ForEachLine(text, [&](std::string_view line) {
                firstTwo.emplace_back(line);
                return firstTwo.size() < 2;
            }));
            EXPECT_EQ(firstTwo, std::vector<std::string>(walked.begin(), walked.begin() + 2));
        }
    }
    // Moves the pair along one byte at a time: at 15 and at 63 the CR is the last byte of a block
    // and the LF the first of the next. The tail then gives b and two empty lines.
    for (size_t at = 0; at < 140; ++at) {
        const std::string text = std::string(at, 'a') + "\r\nb\r\r\n\n";
        TStringList list;
        list.LoadFromBytes(text);
        ASSERT_EQ(Lines(list), reference(text)) << "pair at " << at;
    }
}

// The vector way of finding breaks must agree with a plain reading.
TEST(LineBreakMasks, MarksExactlyTheCrAndLfBytes) {
    std::string text(64 * 9, 'a');
    testing_support::Draws draw(99);
    for (char& c : text) {
        const unsigned pick = draw(7);
        // 0x8D is CR with the top bit set, so a comparison that looked at seven bits would mark it
        // wrongly.
        c = pick == 0   ? '\r'
            : pick == 1 ? '\n'
            : pick == 2 ? '\x8D'
                        : static_cast<char>(0x20 + pick);
    }
    text[63] = '\r';
    text[64] = '\n';
    uint64_t expectedCr[9] = {};
    uint64_t expectedLf[9] = {};
    for (size_t i = 0; i < text.size(); ++i) {
        // Byte i is bit i % 64 of word i / 64, so byte 70 is bit 6 of word 1. The one must be 64
        // bits wide, as shifting an int that far is undefined.
        if (text[i] == '\r') expectedCr[i / 64] |= uint64_t{1} << (i % 64);
        if (text[i] == '\n') expectedLf[i / 64] |= uint64_t{1} << (i % 64);
    }
    uint64_t cr[9] = {};
    uint64_t lf[9] = {};
    bytescan::detail::LineBreakMasks(text.data(), 9, cr, lf);
    for (int b = 0; b < 9; ++b) {
        EXPECT_EQ(cr[b], expectedCr[b]) << b;
        EXPECT_EQ(lf[b], expectedLf[b]) << b;
    }
}

TEST(StringList, FileThatAnnouncesNoSizeIsReadToItsEnd) {
    // System files such as this one report a size of 0 yet have lines.
    TStringList list;
    list.LoadFromFile("/proc/self/status");
    ASSERT_GT(list.Count(), 5);
    EXPECT_TRUE(list.Strings(0).starts_with("Name:"));
}

TEST(StringList, FailedLoadKeepsTheLinesAndNamesTheFile) {
    TempDir dir;
    TStringList list;
    list.Add("kept");
    const std::string missing = dir.path() + "/missing.csv";
    try {
        list.LoadFromFile(missing);
        FAIL() << "no error";
    } catch (const platform::EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  "ファイル " + missing + " は開けません。 指定されたファイルが見つかりません。 ");
    }
    EXPECT_EQ(Lines(list), std::vector<std::string>{"kept"});
    // Opening a folder for reading can succeed on POSIX systems, so a successful open alone does
    // not prove there is a file to load.
    EXPECT_THROW(list.LoadFromFile(dir.path()), platform::EFOpenError);  // a folder
}

TEST(StringList, SaveWritesCrLfAfterEveryLineInTheLoadedEncoding) {
    TempDir dir;
    const std::string path = dir.path() + "/out.txt";
    TStringList list;
    list.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), "");

    list.Add(Sjis("北海道"));
    list.Add("b");
    list.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), Sjis("北海道") + "\r\nb\r\n");

    WriteFile(path,
              "\xEF\xBB\xBF"
              "東京\n");
    // The lines are held as Shift-JIS after loading, so the save has to turn them back into UTF-8
    // and write the mark again; the lone LF comes back as CR LF.
    TStringList utf8;
    utf8.LoadFromFile(path);
    utf8.SaveToFile(path);
    EXPECT_EQ(ReadFile(path),
              "\xEF\xBB\xBF"
              "東京\r\n");
}

// Whatever breaks the file had, a saved list has CR LF after every line, also after lines
// added to a loaded list.
TEST(StringList, SaveAfterLoadAndAddUsesCrLfThroughout) {
    struct Case {
        std::string loaded;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", "a\r\nb\r\nc\r\n"},
        {"a\nb\n", "a\r\nb\r\nc\r\n"},
        {"a\rb", "a\r\nb\r\nc\r\n"},
        {"a\r\nb", "a\r\nb\r\nc\r\n"},
        {"a\r\n\nb\r\n", "a\r\n\r\nb\r\nc\r\n"},
        {"", "c\r\n"},
    };
    TempDir dir;
    const std::string path = dir.path() + "/list.txt";
    for (const Case& c : cases) {
        TStringList list;
        // Where the loaded text ends without a break, as in a\rb, the added line must follow a new
        // break and not run on from b.
        list.LoadFromBytes(c.loaded);
        list.Add("c");
        EXPECT_EQ(list.Text(), c.saved) << c.loaded;
        list.SaveToFile(path);
        EXPECT_EQ(ReadFile(path), c.saved) << c.loaded;
    }
}

TEST(StringList, SaveIntoMissingFolderRaisesCreateError) {
    TempDir dir;
    TStringList list;
    list.Add("x");
    const std::string path = dir.path() + "/no/such.dat";
    try {
        list.SaveToFile(path);
        FAIL() << "no error";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  "ファイル \"" + path + "\" を作成できません。指定されたパスが見つかりません。");
        EXPECT_STREQ(e.ClassName(), "EFCreateError");
    }
}

TEST(StringList, IndexErrorAndSelfAppend) {
    TStringList list;
    list.Add("a");
    list.Add("b");
    EXPECT_THROW((void)list.Strings(2), platform::EStringListError);
    EXPECT_THROW((void)list.Strings(-1), platform::EStringListError);
    // Line i + 2 copies line i, so even indexes hold a and odd ones b, up to index 101.
    for (int i = 0; i < 100; ++i) list.Add(list.Strings(i));  // grows its own buffer
    EXPECT_EQ(list.Strings(101), "b");
    // The argument comes from the list that the call replaces, so it must be read before the old
    // lines go.
    list.SetCommaText(list.Strings(0));
    EXPECT_EQ(Lines(list), std::vector<std::string>{"a"});
}

}  // namespace
