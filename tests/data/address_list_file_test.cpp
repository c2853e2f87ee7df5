// An address list checked from one file to another: what a stop leaves, what is refused, and
// the preview of a list's first rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "data/address/AddressListFile.h"
#include "tools/AddressListWords.h"

using addresslist::Outcome;
using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::Sjis;
using testfiles::TempDir;
using testfiles::WriteFile;

namespace {

// The static is built on the first call and then shared by the tests of this file, which reach it
// only through a const reference.
const addresscheck::AddressPlacer& Placer() {
    // The second record has no town, so it serves as the city's default: 港区海岸1, whose town is not
    // in these records, comes out below as 105-0000 with 要確認.
    static const addresscheck::AddressPlacer placer(
        {{"1050011", "東京都", "港区", "芝公園"}, {"1050000", "東京都", "港区", ""}}, {});
    return placer;
}

// Columns count from 1, and 0 stands for no column. Here the address is in column 1 and its code
// in column 2, so "港区芝公園1,105-0011" has a code to compare.
const addresscsv::Columns kAddress{{1}, 2, 0, false};

// One row for each of three verdicts: a code that agrees, a town that is not listed and falls back
// to the city's default, and a city without a record.
TEST(AddressListFile, WholeResultUnderItsNameAndTheCounts) {
    TempDir dir;
    WriteFile(dir / "in.csv", Sjis("港区芝公園1,105-0011\r\n港区海岸1,\r\n大阪市,\r\n"));
    // An older result already has the output's name, so the comparison below also shows that it is
    // replaced whole and not added to.
    WriteFile(dir / "out.csv", "older");
    std::vector<size_t> lines;
    const addresslist::Run run =
        addresslist::CheckFile(Placer(), dir / "in.csv", dir / "out.csv", kAddress, {}, {},
                               [&](const addresscsv::AddressRow& row, const addresscheck::Result&) {
                                   lines.push_back(row.line);
                               });
    EXPECT_EQ(run.outcome, Outcome::done) << AddressListWords(run.failure);
    // A row keeps its own fields and gains five: verdict, code, kind, one that is empty here, and
    // the address as placed. The third row finds nothing, so only its verdict is filled. The text
    // goes out in the list's Shift-JIS with its CRLF line ends.
    EXPECT_EQ(ReadFile(dir / "out.csv"),
              Sjis("港区芝公園1,105-0011,一致,105-0011,地域,,東京都港区芝公園\r\n"
                   "港区海岸1,,要確認,105-0000,地域,,東京都港区\r\n大阪市,,該当なし,,,,\r\n"));
    EXPECT_EQ(addresslist::CountsLine(run.counts),
              "一致 1、付与 0、不一致 0、候補複数 0、該当なし 1、要確認 1");
    // The row callback runs once for each row, in the list's order, with lines counted from 1.
    EXPECT_EQ(lines, (std::vector<size_t>{1, 2, 3}));
    EXPECT_FALSE(Exists(dir / "out.csv.part"));
}

TEST(AddressListFile, AStopWritesNothing) {
    TempDir dir;
    WriteFile(dir / "in.csv", "港区芝公園1,\n港区芝公園2,\n港区芝公園3,\n");
    WriteFile(dir / "out.csv", "older");
    std::vector<double> shares;
    // The progress callback answers whether to go on. The first call makes the size 1 and returns
    // true, the second makes it 2 and returns false, which ends the run before it can replace the
    // older result.
    const addresslist::Run run = addresslist::CheckFile(Placer(), dir / "in.csv", dir / "out.csv",
                                                        kAddress, {}, [&](double share) {
                                                            shares.push_back(share);
                                                            return shares.size() < 2;
                                                        });
    EXPECT_EQ(run.outcome, Outcome::stopped);
    EXPECT_EQ(ReadFile(dir / "out.csv"), "older");
    EXPECT_FALSE(Exists(dir / "out.csv.part"));
    // Exactly two calls means that progress is not reported again after the stop. It is an ASSERT
    // because the lines below index both elements.
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_GT(shares[0], 0.0);
    EXPECT_LE(shares[1], 1.0);
}

TEST(AddressListFile, Refused) {
    TempDir dir;
    WriteFile(dir / "in.csv", "港区芝公園1,\n");
    // The length is given because the text holds a zero byte, at which a plain literal would end
    // after the byte order mark.
    WriteFile(dir / "utf16.csv", std::string("\xFE\xFF\0a", 4));
    // The table holds only paths, so it may name link.csv, hard.csv and utf16le.csv before they
    // are made below; they must exist before the loop runs.
    const struct {
        std::string in, out;
        Outcome outcome;
    } cases[] = {
        {dir / "missing.csv", dir / "out.csv", Outcome::unreadable},
        {dir.path(), dir / "out.csv", Outcome::unreadable},
        {dir / "utf16.csv", dir / "out.csv", Outcome::utf16},
        {dir / "in.csv", dir / "in.csv", Outcome::sameFile},
        {dir / "in.csv", dir / "link.csv", Outcome::sameFile},
        {dir / "in.csv", dir / "hard.csv", Outcome::sameFile},
        {dir / "in.csv", dir / "no folder/out.csv", Outcome::notWritten},
        {dir / "in.csv", dir.path(), Outcome::notWritten},
        {dir / "utf16le.csv", dir / "out.csv", Outcome::utf16},
    };
    // A symbolic link and a hard link reach the list under another name, so comparing the two
    // paths as text would not find that they are one file.
    ASSERT_EQ(::symlink((dir / "in.csv").c_str(), (dir / "link.csv").c_str()), 0);
    ASSERT_EQ(::link((dir / "in.csv").c_str(), (dir / "hard.csv").c_str()), 0);
    // UTF-16 without a byte order mark, so only the zero after each character can give it away.
    WriteFile(dir / "utf16le.csv", std::string("a\0,\0b\0\n\0", 8));
    for (const auto& c : cases) {
        const addresslist::Run run = addresslist::CheckFile(Placer(), c.in, c.out, kAddress);
        EXPECT_EQ(run.outcome, c.outcome) << c.in << " " << c.out;
        EXPECT_FALSE(AddressListWords(run.failure).empty());
    }
    // The sameFile cases named the list itself as the output, so its bytes must be as they were.
    EXPECT_EQ(ReadFile(dir / "in.csv"), "港区芝公園1,\n");
    EXPECT_FALSE(Exists(dir / "out.csv"));
}

TEST(AddressListFile, PreviewOfTheFirstRows) {
    TempDir dir;
    // The blank line gives no row, the quoted comma stays inside its field, and the limit of 3
    // counts the heading row, so "e,f" is left out.
    WriteFile(dir / "sjis.csv", Sjis("住所,番号\r\n\r\n\"港区,芝\",1\r\nc,d\r\ne,f\r\n"));
    std::vector<std::vector<std::string>> rows;
    addresslist::Failure failure;
    ASSERT_TRUE(addresslist::Preview(dir / "sjis.csv", 3, rows, failure));
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"住所", "番号"}, {"港区,芝", "1"}, {"c", "d"}}));
    EXPECT_FALSE(addresslist::Preview(dir / "missing.csv", 3, rows, failure));
    EXPECT_FALSE(AddressListWords(failure).empty());
}

TEST(AddressListFile, WhereTheResultWouldGo) {
    TempDir dir;
    WriteFile(dir / "in.csv", "港区芝公園1,\n");
    WriteFile(dir / "older.csv", "older");
    ASSERT_EQ(::link((dir / "in.csv").c_str(), (dir / "hard.csv").c_str()), 0);
    // One case for each answer CheckOutput is expected to give. /dev/null exists but is a device,
    // so it counts as a stream and not as a file to replace.
    const struct {
        std::string output;
        addresslist::Destination destination;
    } cases[] = {
        {dir / "new.csv", addresslist::Destination::newFile},
        {dir / "older.csv", addresslist::Destination::replaces},
        {"/dev/null", addresslist::Destination::stream},
        {dir / "hard.csv", addresslist::Destination::sameFile},
        {dir.path(), addresslist::Destination::refused},
    };
    for (const auto& c : cases) {
        const addresslist::OutputCheck check = addresslist::CheckOutput(dir / "in.csv", c.output);
        EXPECT_EQ(check.destination, c.destination) << c.output;
        const bool refused = c.destination == addresslist::Destination::sameFile ||
                             c.destination == addresslist::Destination::refused;
        // Both sides are booleans: there are words exactly when the output is refused, and a new,
        // replaced or stream output has none.
        EXPECT_EQ(AddressListWords(check.failure).empty(), !refused)
            << c.output << ": " << AddressListWords(check.failure);
    }
    EXPECT_EQ(AddressListWords(addresslist::CheckOutput(dir / "in.csv", dir.path()).failure),
              "'" + dir.path() + "' cannot take the result: it is a folder");
}

// The list is readable by its owner alone. With a usual umask of 022 a new file would be 0644, so
// 0600 must come from the list.
TEST(AddressListFile, TheResultIsNoWiderThanTheList) {
    TempDir dir;
    WriteFile(dir / "in.csv", "港区芝公園1,\n");
    ::chmod((dir / "in.csv").c_str(), 0600);
    const addresslist::Run run =
        addresslist::CheckFile(Placer(), dir / "in.csv", dir / "out.csv", kAddress);
    ASSERT_EQ(run.outcome, Outcome::done) << AddressListWords(run.failure);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.csv").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AddressListFile, AColumnNoRowHasIsRefused) {
    TempDir dir;
    // The rows have 2 and 3 fields, the last one empty. The widest decides: column 3 is accepted
    // although the first row lacks it, and column 4 is refused.
    WriteFile(dir / "in.csv", "港区芝公園1,105-0011\n港区海岸1,,\n");
    const struct {
        addresscsv::Columns columns;
        const char* says;  // empty: checked
    } cases[] = {
        {{{3}, 0, 0, false}, ""},
        {{{4}, 0, 0, false}, "the list has no column 4: its first rows have 3 at most"},
        {{{1, 999999}, 0, 0, false}, "no column 999999"},
        {{{1}, 5, 0, false}, "no column 5"},
        {{{1}, 0, 7, false}, "no column 7"},
    };
    // The output is removed before each case, since the accepted one writes it and the check that
    // a refusal leaves no file would find that one.
    for (const auto& c : cases) {
        ::unlink((dir / "out.csv").c_str());
        const addresslist::Run run =
            addresslist::CheckFile(Placer(), dir / "in.csv", dir / "out.csv", c.columns);
        if (*c.says == 0) {
            EXPECT_EQ(run.outcome, Outcome::done) << AddressListWords(run.failure);
            continue;
        }
        EXPECT_EQ(run.outcome, Outcome::noColumn) << c.says;
        // Some cases give only a part of the message, so it is searched for and not compared
        // whole.
        EXPECT_NE(AddressListWords(run.failure).find(c.says), std::string::npos)
            << AddressListWords(run.failure);
        EXPECT_FALSE(Exists(dir / "out.csv")) << c.says;
    }
}

TEST(AddressListFile, TheToolWordsEveryFailure) {
    using addresslist::Cause;
    using addresslist::Failure;
    // Failure::Of is given a cause, a path and an errno value here; the reason, the column and the
    // widest row are set afterwards.
    Failure refused = Failure::Of(Cause::placeRefused, "d");
    refused.why = "it is a folder";
    Failure column = Failure::Of(Cause::noColumn);
    column.column = 4;
    column.widest = 3;
    // System errors are worded by strerror on both sides, so the test holds whatever the
    // platform's text is. ENXIO is the exception with words of its own: opening a pipe for writing
    // without waiting gives it when there is no reader.
    const struct {
        Failure failure;
        std::string said;
    } cases[] = {
        {Failure::Of(Cause::none), ""},
        {Failure::Of(Cause::notAFile, "a.csv"), "'a.csv' is not a file that can be read"},
        {Failure::Of(Cause::cannotRead, "a.csv", EACCES),
         std::string("'a.csv' cannot be read: ") + std::strerror(EACCES)},
        {Failure::Of(Cause::readCut, "a.csv"), "'a.csv' could not be read to its end"},
        {Failure::Of(Cause::utf16, "a.csv"),
         "'a.csv' is UTF-16 text; save it as CSV in UTF-8 or Shift-JIS first"},
        {column, "the list has no column 4: its first rows have 3 at most"},
        {Failure::Of(Cause::sameFile, "a.csv"), "the output may not be the list itself: 'a.csv'"},
        {refused, "'d' cannot take the result: it is a folder"},
        {Failure::Of(Cause::cannotOpen, "p", ENXIO),
         "'p' cannot be written: nothing reads from it"},
        {Failure::Of(Cause::cannotOpen, "o.csv", ENOSPC),
         std::string("'o.csv' cannot be written: ") + std::strerror(ENOSPC)},
        {Failure::Of(Cause::notWritten, "o.csv", EIO),
         std::string("'o.csv' could not be written: ") + std::strerror(EIO)},
        {Failure::Of(Cause::stopped), "stopped"},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressListWords(c.failure), c.said);
}

}  // namespace
