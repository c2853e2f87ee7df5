// A file's cities, entries and codes: what the walk for the cities has learnt of where each
// city's lines lie must give exactly what a walk over every line gives, failures included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/ByteScan.h"
#include "data/CommaText.h"
#include "data/PrefectureFile.h"
#include "platform/Exceptions.h"
#include "test_support.h"

using testing_support::Sjis;

namespace {

// What a lookup gave: its text, or the message of the failure it raised.
template <typename Lookup>
std::string Outcome(Lookup lookup) {
    try {
        return "= " + lookup();
    } catch (const platform::EStringListError& e) {
        return "! " + e.Message();
    }
}

TEST(PrefectureFile, EntriesAndCodesAfterTheCitiesAreThoseOfAWholeWalk) {
    const std::vector<std::string> files = {
        "1000005,千代田区,丸の内　一\r\n1000007,港区,芝　二\r\n1000008,千代田区,丸の内　三\r\n",
        // An empty city first, which the cities leave out until it comes back.
        "1000001,,無名　一\r\n1000002,港区,芝　二\r\n1000003,,無名　三",
        // A quoted city, with a blank and a comma in it; lone CR and LF line breaks.
        "1000005,\"千代 田,区\",\"丸の内 一\"\r1000006,\"千代 田,区\",丸の内　二\n"
        "1000007,港区,芝\r\n",
        // A city of two fields only, which fails when its entries are asked for.
        "1000005,千代田区,丸の内　一\r\n1000006,港区\r\n1000007,港区,芝　二\r\n",
        // Fields after the entry, blanks before it, a doubled quote.
        "1000005,千代田区, 丸の内,x\r\n1000006,千代田区,\"芝\"\"二\",y\r\n",
    };
    const std::vector<std::string> cities = {"千代田区", "港区", "", "千代 田,区", "新宿区"};
    const std::vector<std::string> entries = {"丸の内　一", "芝　二", "無名　三", "丸の内 一",
                                              "芝",         "丸の内", "芝\"二",   "丸の内　二"};
    for (const std::string& utf8 : files) {
        SCOPED_TRACE(utf8);
        const std::string text = Sjis(utf8);
        for (const std::string& city : cities) {
            SCOPED_TRACE(city);
            const std::string c = Sjis(city);
            PrefectureFile walked{std::string_view(text)};
            PrefectureFile told{std::string_view(text)};
            told.Cities();
            EXPECT_EQ(Outcome([&] { return told.Entries(c); }),
                      Outcome([&] { return walked.Entries(c); }));
            for (const std::string& entry : entries) {
                PrefectureFile first{std::string_view(text)};
                PrefectureFile firstTold{std::string_view(text)};
                firstTold.Cities();
                const std::string e = Sjis(entry);
                EXPECT_EQ(Outcome([&] { return firstTold.CodeOf(c, e); }),
                          Outcome([&] { return first.CodeOf(c, e); }))
                    << entry;
            }
        }
    }
}

TEST(PrefectureFile, EntriesAfterTheCitiesFollowTheCitysLinesInFileOrder) {
    PrefectureFile file{std::string_view(
        Sjis("1000005,千代田区,丸の内　一\r\n1000007,港区,芝　二\r\n1000008,千代田区,丸の内　三\r\n"
             "1000009,千代田区,丸の内　一"))};
    EXPECT_EQ(file.Cities(), Sjis("千代田区\n港区\n"));
    EXPECT_EQ(file.Entries(Sjis("千代田区")), Sjis("丸の内　一\n丸の内　三\n丸の内　一\n"));
    EXPECT_EQ(file.CodeOf(Sjis("千代田区"), Sjis("丸の内　一")), "1000005");
    EXPECT_EQ(file.Entries(Sjis("新宿区")), "");

    // An empty city first is listed only when it comes back after another city; its lines are
    // its entries all the same.
    const std::string leading = Sjis(
        "1000001,,無名　一\r\n1000002,港区,芝　二\r\n1000003,,無名　三\r\n1000004,港区,芝　四");
    PrefectureFile comesBack{std::string_view(leading)};
    EXPECT_EQ(comesBack.Cities(), Sjis("港区\n\n"));
    EXPECT_EQ(comesBack.Entries(""), Sjis("無名　一\n無名　三\n"));
    EXPECT_EQ(comesBack.Entries(Sjis("港区")), Sjis("芝　二\n芝　四\n"));
    const std::string once = Sjis("1000001,,無名　一\r\n1000002,港区,芝　二\r\n");
    PrefectureFile leftOut{std::string_view(once)};
    EXPECT_EQ(leftOut.Cities(), Sjis("港区\n"));
    EXPECT_EQ(leftOut.Entries(""), Sjis("無名　一\n"));
    EXPECT_EQ(leftOut.CodeOf(Sjis("港区"), Sjis("芝　二")), "1000002");
}

// The cities against a plain reading of field 1 of every line: each city once, when it first
// follows another. Files in the usual shape, with lines of other shapes among them, cities of
// every length around what a line's first bytes hold, and every kind of line break.
TEST(PrefectureFile, CitiesAreThoseOfAPlainReadingOfEveryLine) {
    const std::vector<std::string> cities = {Sjis("千代田区"),
                                             Sjis("港区"),
                                             "",
                                             Sjis("千代田区千代田区千代田A"),
                                             Sjis("千代田区千代田区千代田AB"),
                                             "a b",
                                             "\"x,y\"",
                                             "x\"y",
                                             "z"};
    const char* breaks[] = {"\r\n", "\n", "\r"};
    testing_support::Draws next(11);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const uint32_t lines = 1 + next(60);
        size_t city = next(static_cast<uint32_t>(cities.size()));
        for (uint32_t l = 0; l < lines; ++l) {
            if (next(6) == 0) city = next(static_cast<uint32_t>(cities.size()));
            std::string code = std::to_string(1000000 + next(9000000));
            if (next(25) == 0) code.pop_back();
            if (next(25) == 0) code = "\"" + code + "\"";
            text += code + "," + cities[city] + "," + std::string(next(50), 'e');
            if (next(300) == 0) text += breaks[0] + code;  // a line of one field: both fail
            if (next(30) == 0) text += ",more";
            if (l + 1 < lines || next(2) == 0) text += breaks[round % 3 == 0 ? next(3) : 0];
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const auto plainReading = [&] {
            std::string expected;
            std::vector<std::string> listed;
            std::string previous;
            bytescan::ForEachLine(text, [&](std::string_view line) {
                LineFields fields;
                fields.Reset(line);
                const std::string c(fields[1]);
                if (c == previous) return true;
                previous = c;
                if (std::find(listed.begin(), listed.end(), c) == listed.end()) {
                    listed.push_back(c);
                    expected += c + "\n";
                }
                return true;
            });
            return expected;
        };
        PrefectureFile file{std::string_view(text)};
        const std::string cut = Outcome([&] { return file.Cities(); });
        ASSERT_EQ(cut, Outcome(plainReading));
        if (cut[0] == '!') continue;
        for (const std::string& c : cities) {
            PrefectureFile walked{std::string_view(text)};
            EXPECT_EQ(Outcome([&] { return file.Entries(c); }),
                      Outcome([&] { return walked.Entries(c); }))
                << c;
        }
    }
}

}  // namespace
