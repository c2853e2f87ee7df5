/*
 * Tests the edition check at two levels: the parsing and comparing functions called directly, and
 * the built version checker run as a process of its own. The process cases lay out a small program
 * folder, with or without an edition file beside the checker, and read the answer from the
 * handshake folder. The checker removes that folder to let the program carry on, or makes an
 * update folder inside it when the published edition is newer. The last test puts the shipped
 * edition file through the same functions.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "edition/EditionFile.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using apptest::TempDir;

TEST(ParseEdition, AcceptsDottedNumbersOnly) {
    EXPECT_EQ(ParseEdition("5.0.0"), (std::vector<unsigned>{5, 0, 0}));
    EXPECT_EQ(ParseEdition("12"), (std::vector<unsigned>{12}));
    for (const char* bad : {"", "5.", ".5", "5..0", "5.0a", "v5.0", "5 .0", "-1.0", "5.0.0 "}) {
        EXPECT_FALSE(ParseEdition(bad).has_value()) << bad;
    }
}

TEST(IsNewer, ComparesNumberByNumber) {
    struct Case {
        std::vector<unsigned> published, installed;
        bool newer;
    };
    // Numbers compare as numbers, so 10 beats 9 although it sorts first as text. Missing numbers
    // at the end count as zero: {5, 0, 0, 0} is not newer than {5, 0, 0}, while {5, 1} wins at its
    // second number.
    const Case cases[] = {
        {{5, 0, 1}, {5, 0, 0}, true},  {{5, 1}, {5, 0, 0}, true},
        {{10, 0, 0}, {9, 9, 9}, true}, {{5, 0, 0}, {5, 0, 0}, false},
        {{5, 0}, {5, 0, 0}, false},    {{5, 0, 0, 0}, {5, 0, 0}, false},
        {{4, 9, 9}, {5, 0, 0}, false}, {{5, 0, 0}, {5, 0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNewer(c.published, c.installed), c.newer)
            << ::testing::PrintToString(c.published);
    }
}

TEST(ParseEditionFile, ReadsEditionAndOptionalLocation) {
    // Comment and blank lines are skipped and the rest trimmed, so " 5.1.0 \r" gives "5.1.0". The
    // next line is the location, and "extra" after it is ignored.
    const auto full =
        ParseEditionFile("# comment\r\n\r\n 5.1.0 \r\nhttps://example.org/sorvinda\r\nextra\n");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->numbers, (std::vector<unsigned>{5, 1, 0}));
    EXPECT_EQ(full->text, "5.1.0");
    EXPECT_EQ(full->location, "https://example.org/sorvinda");

    const auto bare = ParseEditionFile("5.0.0");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->location, "");

    EXPECT_FALSE(ParseEditionFile("").has_value());
    EXPECT_FALSE(ParseEditionFile("# only a comment\n").has_value());
    // The first line with content decides: "newest" fails the file although the line after it
    // would parse.
    EXPECT_FALSE(ParseEditionFile("newest\n5.1.0\n").has_value());
}

// The real version checker, copied beside an edition file of the test's making.
struct CheckerCase {
    const char* name;
    const char* editionFile;  // nullptr: none
    bool announces;
};
void PrintTo(const CheckerCase& c, std::ostream* os) {
    *os << c.name;
}

class VersionCheckerTest : public ::testing::TestWithParam<CheckerCase> {};

TEST_P(VersionCheckerTest, AnswersThroughTheHandshakeFolder) {
    const auto& c = GetParam();
    TempDir root;
    apptest::MakeDirs(root / "xdg", 0700);
    apptest::MakeDirs(root / "app/sub_program");
    apptest::CopyFile(VERSION_CHECKER, root / "app/sub_program/version_checker");
    if (c.editionFile != nullptr) {
        apptest::WriteFile(root / "app/sub_program/edition.txt", c.editionFile);
    }
    // The checker answers by changing this folder, so it has to exist before the checker starts.
    apptest::MakeDirs(root / "xdg/sorvinda_2");
    apptest::Process checker(
        root / "app/sub_program/version_checker", {},
        apptest::EnvironmentWith({"XDG_RUNTIME_DIR=" + root / "xdg", "TMPDIR=" + root / "xdg",
                                  "QT_QPA_PLATFORM=offscreen"}),
        root / "app");
    if (c.announces) {
        // It announces first and then shows its window, which nobody answers here.
        EXPECT_TRUE(apptest::WaitUntil(
            [&] { return apptest::IsDir(root / "xdg/sorvinda_2/update"); }, 10s));
        EXPECT_FALSE(checker.Poll().has_value());
    } else {
        EXPECT_EQ(checker.Wait(10s), 0);
        // A missing, equal, older or malformed edition gives the same answer: exit code 0 and no
        // handshake folder.
        EXPECT_FALSE(apptest::Exists(root / "xdg/sorvinda_2"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionCheckerTest,
    ::testing::Values(CheckerCase{"NoEditionFile", nullptr, false},
                      CheckerCase{"SameEdition", "5.0.0\n", false},
                      CheckerCase{"OlderEdition", "4.9.9\nhttps://example.org\n", false},
                      CheckerCase{"MalformedEdition", "five\n", false},
                      CheckerCase{"NewerEdition", "5.0.1\nhttps://example.org/sorvinda\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionChecker, ShippedEditionFileAnnouncesNothing) {
    const auto shipped = ParseEditionFile(apptest::ReadFile(SHIPPED_EDITION_FILE));
    ASSERT_TRUE(shipped.has_value());
    EXPECT_FALSE(IsNewer(shipped->numbers, {5, 0, 0}));
}

}  // namespace
