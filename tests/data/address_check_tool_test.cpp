// The query tool's check of an address list, run as a process on the sample office list and a
// small area list beside it: UTF-8 and Shift-JIS lists, with and without a header, to stdout
// or a file, and the ways it is used wrongly.
#include <gtest/gtest.h>

#include <string>

#include "sample_tool.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::WriteFile;

namespace {

std::string Area(const std::string& local, const std::string& code, const std::string& pref,
                 const std::string& city, const std::string& town) {
    return local + ",\"" + code.substr(0, 3) + "  \",\"" + code + "\",\"ア\",\"イ\",\"ウ\",\"" +
           pref + "\",\"" + city + "\",\"" + town + "\",0,0,0,0,0,0\r\n";
}

const std::string kAreas =
    Area("01101", "0600042", "北海道", "札幌市中央区", "大通西（１〜１９丁目）") +
    Area("01101", "0600001", "北海道", "札幌市中央区", "北一条西（１〜１９丁目）") +
    Area("13101", "1000000", "東京都", "千代田区", "以下に掲載がない場合") +
    Area("13101", "1000004", "東京都", "千代田区", "大手町") +
    Area("13103", "1050011", "東京都", "港区", "芝公園");

// Name, address, code: an office of the sample list by its name, a town, a wrong code, the
// city's default for a town it does not list, and an address of no known city.
const std::string kRows =
    "見本商事株式会社　札幌支店,北海道札幌市中央区北一条西9丁目1-1,060-8790\r\n"
    ",東京都港区芝公園4-2-8,\r\n"
    ",\"東京都千代田区大手町1-1\",1000005\r\n"
    ",東京都千代田区霞が関1-1,\r\n"
    ",\"大阪府大阪市北区梅田1\",\r\n";
const std::string kChecked =
    "見本商事株式会社　札幌支店,北海道札幌市中央区北一条西9丁目1-1,060-8790,一致,060-8790,事業所,,"
    "北海道札幌市中央区北一条西９丁目１－１\r\n"
    ",東京都港区芝公園4-2-8,,付与,105-0011,地域,,東京都港区芝公園\r\n"
    ",\"東京都千代田区大手町1-1\",1000005,不一致,100-0004,地域,,東京都千代田区大手町\r\n"
    ",東京都千代田区霞が関1-1,,要確認,100-0000,地域,,東京都千代田区\r\n"
    ",\"大阪府大阪市北区梅田1\",,該当なし,,,,\r\n";
const std::string kSummary = "一致 1\n付与 1\n不一致 1\n候補複数 0\n該当なし 1\n要確認 1\n";

class AddressCheckToolTest : public SampleToolTest {
  protected:
    void SetUp() override {
        SampleToolTest::SetUp();
        WriteFile(dir.path() + "/data/utf_ken_all.csv", kAreas);
    }
    std::string List() const { return dir.path() + "/list.csv"; }
};

TEST_F(AddressCheckToolTest, EachEncodingWithAndWithoutHeader) {
    const std::string header = "会社,住所,郵便番号\r\n";
    const std::string addedHeader =
        "会社,住所,郵便番号,判定,郵便番号（確認）,種別,候補,住所（日本郵便）\r\n";
    const struct {
        const char* why;
        std::string in;
        const char* options;
        std::string out;
    } cases[] = {
        {"UTF-8 with a header", header + kRows, "--header", addedHeader + kChecked},
        {"UTF-8 without", kRows, "", kChecked},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + header + kRows, "--header",
         "\xEF\xBB\xBF" + addedHeader + kChecked},
        {"Shift-JIS with a header", Sjis(header + kRows), "--header", Sjis(addedHeader + kChecked)},
        {"Shift-JIS without", Sjis(kRows), "", Sjis(kChecked)},
    };
    for (const auto& c : cases) {
        WriteFile(List(), c.in);
        const ToolRun run =
            Query("check '" + List() + "' --address 2 --code 3 --name 1 " + c.options);
        EXPECT_EQ(run.status, 0) << c.why << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.why;
        EXPECT_EQ(run.err, kSummary) << c.why;
        EXPECT_EQ(ReadFile(List()), c.in) << c.why << ": the list itself is never changed";
    }
}

TEST_F(AddressCheckToolTest, ColumnsJoinedAndWrittenToAFile) {
    WriteFile(List(), "北海道,札幌市中央区,大通西5丁目\n東京都,港区,芝公園\n");
    const std::string out = dir.path() + "/out.csv";
    WriteFile(out, "an older result");
    const ToolRun run = Query("check '" + List() + "' --address 1,2,3 --output '" + out + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(out),
              "北海道,札幌市中央区,大通西5丁目,付与,060-0042,地域,,"
              "北海道札幌市中央区大通西（１〜１９丁目）\n"
              "東京都,港区,芝公園,付与,105-0011,地域,,東京都港区芝公園\n");
    EXPECT_FALSE(Exists(out + ".part"));
}

// The address cut where its record places it: prefecture and city as the list writes them (the
// prefecture even when the address leaves it out), the town and the rest as written.
TEST_F(AddressCheckToolTest, SplitAddsTheAddressCut) {
    WriteFile(List(),
              "住所\n札幌市中央区大通西５丁目１－２　大通ビル３Ｆ\n東京都千代田区霞が関1-1\n"
              "大阪市北区梅田1\n");
    const ToolRun run = Query("check '" + List() + "' --address 1 --header --split");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "住所,判定,郵便番号（確認）,種別,候補,住所（日本郵便）,都道府県,市区町村,町域,番地以降\n"
        "札幌市中央区大通西５丁目１－２　大通ビル３Ｆ,付与,060-0042,地域,,"
        "北海道札幌市中央区大通西（１〜１９丁目）,北海道,札幌市中央区,大通西,"
        "５丁目１－２　大通ビル３Ｆ\n"
        "東京都千代田区霞が関1-1,要確認,100-0000,地域,,東京都千代田区,東京都,千代田区,,"
        "霞が関1-1\n"
        "大阪市北区梅田1,該当なし,,,,,,,,大阪市北区梅田1\n");
}

TEST_F(AddressCheckToolTest, WrongUseAndUnreadableFiles) {
    WriteFile(List(), kRows);
    WriteFile(dir.path() + "/utf16.csv", std::string("\xFF\xFE"
                                                     "a\0,\0",
                                                     6));
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"check '" + List() + "'", "--address"},
        {"check --address 2", "--address"},
        {"check '" + List() + "' --address", "needs a value"},
        {"check '" + List() + "' --address 0", "column numbers"},
        {"check '" + List() + "' --address 2,", "column numbers"},
        {"check '" + List() + "' --address x", "column numbers"},
        {"check '" + List() + "' --address 2 --code -1", "column number"},
        {"check '" + List() + "' --address 2 --colour", "unexpected"},
        {"check '" + List() + "' '" + List() + "' --address 2", "unexpected"},
        {"check '" + dir.path() + "/missing.csv' --address 2", "not a file"},
        {"check '" + dir.path() + "' --address 2", "not a file"},
        {"check '" + dir.path() + "/utf16.csv' --address 2", "UTF-16"},
        {"check '" + List() + "' --address 2 --output '" + List() + "'", "the list itself"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Query(c.args);
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << "\n" << run.err;
    }
    EXPECT_EQ(ReadFile(List()), kRows);
}

TEST_F(AddressCheckToolTest, WithoutAnAreaListSaysHowToImportOne) {
    std::remove((dir.path() + "/data/utf_ken_all.csv").c_str());
    WriteFile(List(), kRows);
    const ToolRun run = Query("check '" + List() + "' --address 2");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("import"), std::string::npos) << run.err;
}

}  // namespace
