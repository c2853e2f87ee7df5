// An address list checked from one file to another: what a stop leaves, what is refused, and
// the preview of a list's first rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "data/address/AddressListFile.h"

using addresslist::Outcome;
using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::Sjis;
using testfiles::TempDir;
using testfiles::WriteFile;

namespace {

const addresscheck::AddressPlacer& Placer() {
    static const addresscheck::AddressPlacer placer(
        {{"1050011", "東京都", "港区", "芝公園"}, {"1050000", "東京都", "港区", ""}}, {});
    return placer;
}

const addresscsv::Columns kAddress{{1}, 2, 0, false};

TEST(AddressListFile, WholeResultUnderItsNameAndTheCounts) {
    TempDir dir;
    WriteFile(dir / "in.csv", Sjis("港区芝公園1,105-0011\r\n港区海岸1,\r\n大阪市,\r\n"));
    WriteFile(dir / "out.csv", "older");
    std::vector<size_t> lines;
    const addresslist::Run run =
        addresslist::CheckFile(Placer(), dir / "in.csv", dir / "out.csv", kAddress, {}, {},
                               [&](const addresscsv::AddressRow& row, const addresscheck::Result&) {
                                   lines.push_back(row.line);
                               });
    EXPECT_EQ(run.outcome, Outcome::done) << run.message;
    EXPECT_EQ(ReadFile(dir / "out.csv"),
              Sjis("港区芝公園1,105-0011,一致,105-0011,地域,,東京都港区芝公園\r\n"
                   "港区海岸1,,要確認,105-0000,地域,,東京都港区\r\n大阪市,,該当なし,,,,\r\n"));
    EXPECT_EQ(addresslist::CountsLine(run.counts),
              "一致 1、付与 0、不一致 0、候補複数 0、該当なし 1、要確認 1");
    EXPECT_EQ(lines, (std::vector<size_t>{1, 2, 3}));
    EXPECT_FALSE(Exists(dir / "out.csv.part"));
}

TEST(AddressListFile, AStopWritesNothing) {
    TempDir dir;
    WriteFile(dir / "in.csv", "港区芝公園1,\n港区芝公園2,\n港区芝公園3,\n");
    WriteFile(dir / "out.csv", "older");
    std::vector<double> shares;
    const addresslist::Run run = addresslist::CheckFile(Placer(), dir / "in.csv", dir / "out.csv",
                                                        kAddress, {}, [&](double share) {
                                                            shares.push_back(share);
                                                            return shares.size() < 2;
                                                        });
    EXPECT_EQ(run.outcome, Outcome::stopped);
    EXPECT_EQ(ReadFile(dir / "out.csv"), "older");
    EXPECT_FALSE(Exists(dir / "out.csv.part"));
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_GT(shares[0], 0.0);
    EXPECT_LE(shares[1], 1.0);
}

TEST(AddressListFile, Refused) {
    TempDir dir;
    WriteFile(dir / "in.csv", "港区芝公園1,\n");
    WriteFile(dir / "utf16.csv", std::string("\xFE\xFF\0a", 4));
    const struct {
        std::string in, out;
        Outcome outcome;
    } cases[] = {
        {dir / "missing.csv", dir / "out.csv", Outcome::unreadable},
        {dir.path(), dir / "out.csv", Outcome::unreadable},
        {dir / "utf16.csv", dir / "out.csv", Outcome::utf16},
        {dir / "in.csv", dir / "in.csv", Outcome::sameFile},
        {dir / "in.csv", dir / "no folder/out.csv", Outcome::notWritten},
    };
    for (const auto& c : cases) {
        const addresslist::Run run = addresslist::CheckFile(Placer(), c.in, c.out, kAddress);
        EXPECT_EQ(run.outcome, c.outcome) << c.in << " " << c.out;
        EXPECT_FALSE(run.message.empty());
    }
    EXPECT_EQ(ReadFile(dir / "in.csv"), "港区芝公園1,\n");
    EXPECT_FALSE(Exists(dir / "out.csv"));
}

TEST(AddressListFile, PreviewOfTheFirstRows) {
    TempDir dir;
    WriteFile(dir / "sjis.csv", Sjis("住所,番号\r\n\r\n\"港区,芝\",1\r\nc,d\r\ne,f\r\n"));
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(addresslist::Preview(dir / "sjis.csv", 3, rows, error));
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"住所", "番号"}, {"港区,芝", "1"}, {"c", "d"}}));
    EXPECT_FALSE(addresslist::Preview(dir / "missing.csv", 3, rows, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
