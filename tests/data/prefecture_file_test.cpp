// A file's cities, entries, codes and offices, read once into rows and city ranges, must be
// exactly what a plain walk over its lines in order gives, failures included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/office/ByteScan.h"
#include "data/office/CommaText.h"
#include "data/office/PrefectureFile.h"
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

// The lookups as a walk over every line, splitting each anew and reading its fields in order.
struct PlainWalk {
    std::string text;

    template <typename Visit>
    void Walk(Visit visit) const {
        bytescan::ForEachLine(text, [&](std::string_view line) {
            LineFields fields;
            fields.Reset(line);
            return visit(fields);
        });
    }
    std::string Cities() const {
        std::string listed, previous;
        std::vector<std::string> seen;
        Walk([&](LineFields& f) {
            const std::string city(f[1]);
            if (city == previous) return true;
            previous = city;
            if (std::find(seen.begin(), seen.end(), city) == seen.end()) {
                seen.push_back(city);
                listed += city + "\n";
            }
            return true;
        });
        return listed;
    }
    std::string Entries(const std::string& city) const {
        std::string entries;
        Walk([&](LineFields& f) {
            if (f[1] == city) entries += std::string(f[2]) + "\n";
            return true;
        });
        return entries;
    }
    std::string CodeOf(const std::string& city, const std::string& entry) const {
        std::string code;
        Walk([&](LineFields& f) {
            if (f[1] != city || f[2] != entry) return true;
            code = f[0];
            return false;
        });
        return code;
    }
    // The hits, and the failure after them.
    std::string Offices(const std::string& code) const {
        std::string hits;
        bool first = true;
        const std::string failure = Outcome([&] {
            Walk([&](LineFields& f) {
                if (f[0] != code) return true;
                if (!first) hits += "\r\n";
                first = false;
                hits += "P";
                hits += f[1];
                hits += f[2];
                return true;
            });
            return std::string();
        });
        return hits + failure;
    }
};

std::string Offices(const PrefectureFile& file, const std::string& code) {
    std::string hits;
    bool first = true;
    const std::string failure = Outcome([&] {
        file.AppendOffices(code, "P", hits, first);
        return std::string();
    });
    return hits + failure;
}

// Every lookup for every city, entry and code given, against the plain walk.
void ExpectAsThePlainWalk(const std::string& text, const std::vector<std::string>& cities,
                          const std::vector<std::string>& entries,
                          const std::vector<std::string>& codes) {
    const PlainWalk walk{text};
    const PrefectureFile file{std::string_view(text)};
    ASSERT_EQ(Outcome([&] { return file.Cities(); }), Outcome([&] { return walk.Cities(); }));
    for (const std::string& city : cities) {
        EXPECT_EQ(Outcome([&] { return file.Entries(city); }),
                  Outcome([&] { return walk.Entries(city); }))
            << city;
        for (const std::string& entry : entries) {
            EXPECT_EQ(Outcome([&] { return file.CodeOf(city, entry); }),
                      Outcome([&] { return walk.CodeOf(city, entry); }))
                << city << " / " << entry;
        }
    }
    // A file's first code lookup walks its rows, later ones use its rows by code: both ways.
    for (const std::string& code : codes) {
        const PrefectureFile fresh{std::string_view(text)};
        EXPECT_EQ(Offices(fresh, code), walk.Offices(code)) << code;
        EXPECT_EQ(Offices(file, code), walk.Offices(code)) << code;
        EXPECT_EQ(Offices(file, code), walk.Offices(code)) << code;
    }
}

TEST(PrefectureFile, LookupsAreThoseOfAPlainWalk) {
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
        // A line without a city after the city asked for, and before it; an empty line.
        "1000005,千代田区,丸の内　一\r\n1000006\r\n1000007,千代田区,丸の内　二\r\n",
        "1000006\r\n1000005,千代田区,丸の内　一\r\n",
        "1000005,港区,芝　一\r\n\r\n1000005,千代田区,丸の内　一\r\n",
        // A code line cut short after its code, and after its city.
        "1000005,港区,芝　一\r\n1000005\r\n",
        "1000005,港区,芝　一\r\n1000005,港区\r\n1000005,港区,芝　二\r\n",
        // Codes out of order and repeated apart: their hits in file order.
        "1000007,港区,芝　二\r\n1000005,千代田区,丸の内　一\r\n1000006,港区,芝\r\n"
        "1000007,千代田区,丸の内　三\r\n1000005,港区,芝　一\r\n",
        "",
    };
    const std::vector<std::string> cities = {"千代田区", "港区", "", "千代 田,区", "新宿区"};
    const std::vector<std::string> entries = {"丸の内　一", "芝　二", "無名　三", "丸の内 一",
                                              "芝",         "丸の内", "芝\"二",   "丸の内　二"};
    const std::vector<std::string> codes = {"1000005", "1000006", "1000007", "1000009"};
    for (const std::string& utf8 : files) {
        SCOPED_TRACE(utf8);
        std::vector<std::string> c, e;
        for (const std::string& city : cities) c.push_back(Sjis(city));
        for (const std::string& entry : entries) e.push_back(Sjis(entry));
        ExpectAsThePlainWalk(Sjis(utf8), c, e, codes);
    }
}

TEST(PrefectureFile, EntriesFollowTheCitysLinesInFileOrder) {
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

// Files in the usual shape with lines of other shapes among them: quoted and blank-holding
// cities, short codes, lines of one field, extra fields, and every kind of line break.
TEST(PrefectureFile, RandomFilesAreReadAsAPlainWalkReadsThem) {
    const std::vector<std::string> cities = {Sjis("千代田区"), Sjis("港区"), "", "a b",
                                             "\"x,y\"",        "x\"y",       "z"};
    const char* breaks[] = {"\r\n", "\n", "\r"};
    testing_support::Draws next(11);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        std::vector<std::string> entries, codes;
        const uint32_t lines = 1 + next(60);
        size_t city = next(static_cast<uint32_t>(cities.size()));
        for (uint32_t l = 0; l < lines; ++l) {
            if (next(6) == 0) city = next(static_cast<uint32_t>(cities.size()));
            std::string code = std::to_string(1000000 + next(20));
            if (next(25) == 0) code.pop_back();
            if (next(25) == 0) code = "\"" + code + "\"";
            const std::string entry = std::string(next(4), 'e') + (next(8) == 0 ? " f" : "");
            text += code + "," + cities[city] + "," + entry;
            entries.push_back(entry);
            codes.push_back(code);
            if (next(150) == 0) text += breaks[0] + code;  // a line of one field
            if (next(150) == 0) text += breaks[0] + code + "," + cities[city];  // of two
            if (next(30) == 0) text += ",more";
            if (l + 1 < lines || next(2) == 0) text += breaks[round % 3 == 0 ? next(3) : 0];
        }
        SCOPED_TRACE("round " + std::to_string(round));
        entries.resize(std::min<size_t>(entries.size(), 6));
        ExpectAsThePlainWalk(text, cities, entries, codes);
    }
}

}  // namespace
