// End-to-end check of the engine on Japan Post's real national list, against a reference
// reading of the same file made here independently.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/office/SearchProgram.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ProgramFolder;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::Utf8;
using testing_support::WriteFile;

namespace {

struct Office {
    std::string prefecture, city, entry, code;
};

// The national list quotes every text field and holds no comma inside one.
std::vector<Office> ReferenceRead(const std::string& bytes) {
    std::vector<Office> offices;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find("\r\n", pos);
        // A last record without a line end runs to the end of the bytes; the step past its missing
        // CR LF then puts pos beyond the size and ends the loop.
        if (end == std::string::npos) end = bytes.size();
        std::vector<std::string> f;
        size_t start = pos;
        for (;;) {
            // Searching for the single byte is sound in Shift-JIS: second bytes start at 0x40, so
            // neither a comma (0x2C) nor a quote (0x22) can be half of a character.
            const size_t comma = bytes.find(',', start);
            // The search may run on into the next record, so a comma beyond the end counts as none
            // and the field stops at the record's end.
            const size_t stop = comma == std::string::npos || comma > end ? end : comma;
            std::string v = bytes.substr(start, stop - start);
            // The size check keeps a lone quote as it is, where size minus two would wrap round. A
            // quoted empty field becomes an empty string.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            f.push_back(v);
            if (stop == end) break;
            start = stop + 1;
        }
        // A record with fewer than eight fields makes at() throw, so a malformed list fails the
        // test.
        offices.push_back({f.at(3), f.at(4), f.at(5) + f.at(6) + "\x81\x40" + f.at(2), f.at(7)});
        pos = end + 2;
    }
    return offices;
}

class NationalListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string source = std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV";
        // The skip returns from SetUp at once and the test body does not run, so no test meets an
        // empty program.
        if (!Exists(source)) GTEST_SKIP() << "national list not found at " << source;
        const std::string bytes = ReadFile(source);
        WriteFile(folder.DataPath("JIGYOSYO.CSV"), bytes);
        offices = ReferenceRead(bytes);
        for (const Office& o : offices) {
            // Only neighbours are compared, so this relies on the list being grouped by
            // prefecture. One that came back later would be added twice and break the count of 47.
            if (prefectures.empty() || prefectures.back() != o.prefecture) {
                prefectures.push_back(o.prefecture);
            }
        }
        program.emplace(folder.reporter(), nullptr);
        names = program->BuildPrefectureFiles();
    }

    // Declared before program and so destroyed after it: the folder and its reporter outlive the
    // program that was given them.
    ProgramFolder folder;
    std::vector<Office> offices;
    std::vector<std::string> prefectures;
    std::optional<SearchProgram> program;
    std::string names;
};

TEST_F(NationalListTest, EveryCodeFindsExactlyItsOffices) {
    ASSERT_TRUE(folder.boxes().empty());
    std::string expectedNames;
    for (const auto& p : prefectures) expectedNames += p + "\n";
    EXPECT_EQ(names, expectedNames);
    ASSERT_EQ(prefectures.size(), 47u);

    std::map<std::string, std::string> hits;  // code -> hit list in prefecture then file order
    for (const Office& o : offices) {
        std::string& h = hits[o.code];
        // An entry holds at least its full-width space, so an empty string here means the code's
        // first office, and the separator falls only between offices.
        if (!h.empty()) h += "\r\n";
        h += o.prefecture + o.city + o.entry;
    }
    size_t checked = 0;
    for (const auto& [code, expected] : hits) {
        ASSERT_EQ(program->FindByPostalCode(code), expected) << code;
        ++checked;
    }
    EXPECT_EQ(checked, hits.size());
    EXPECT_EQ(program->FindByPostalCode("0000000"), SearchProgram::NoMatch());
    EXPECT_TRUE(folder.boxes().empty());
}

TEST_F(NationalListTest, EveryPrefectureCityAndEntryLeadsToItsCode) {
    for (const std::string& prefecture : prefectures) {
        std::vector<const Office*> own;
        for (const Office& o : offices) {
            if (o.prefecture == prefecture) own.push_back(&o);
        }
        std::string cities;
        std::map<std::string, std::string> entries;
        for (const Office* o : own) {
            // The lookup must come before the line below, which creates the key; the other way
            // round no city would ever be listed. Cities keep file order here, while the map sorts
            // them.
            if (entries.find(o->city) == entries.end()) cities += o->city + "\n";
            entries[o->city] += o->entry + "\n";
        }
        // The calls below name no prefecture, yet their expected values come from this prefecture
        // alone, so ListCities has to run first. City names can recur: 府中市 is in both Tokyo and
        // Hiroshima.
        ASSERT_EQ(program->ListCities(prefecture), cities);
        for (const auto& [city, list] : entries) {
            ASSERT_EQ(program->ListEntries(city), list);
        }
        std::map<std::pair<std::string, std::string>, std::string> first;
        // When two offices share city and entry, try_emplace keeps the first in file order, and
        // that code is the expected answer.
        for (const Office* o : own) first.try_emplace({o->city, o->entry}, o->code);
        for (const auto& [key, code] : first) {
            ASSERT_EQ(program->FindPostalCode(key.first, key.second), code);
        }
    }
    EXPECT_TRUE(folder.boxes().empty());
}

// The answer lines of the query tool's batch, as it writes them.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    // The text must already be UTF-8, because a Shift-JIS second byte can equal the backslash.
    // Unsigned bytes keep those from 0x80 up out of the control range, so they pass unchanged.
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

// Every query the list allows, through the query tool's batch, against the plain reading.
TEST_F(NationalListTest, BatchOverEveryQueryGivesTheAnswersOfAPlainReading) {
    const std::string kNoMatch = "該当なし！";
    std::map<std::string, std::string> hits;                             // code
    std::map<std::string, std::string> cities;                           // prefecture
    std::map<std::pair<std::string, std::string>, std::string> entries;  // prefecture, city
    std::map<std::vector<std::string>, std::string> codes;               // prefecture, city, entry
    std::set<std::pair<std::string, std::string>> citySeen;
    for (const Office& o : offices) {
        std::string& h = hits[o.code];
        if (!h.empty()) h += "\r\n";
        h += o.prefecture + o.city + o.entry;
        // The insert succeeds only for a new pair, which lists each city once, in order of first
        // appearance.
        if (citySeen.insert({o.prefecture, o.city}).second) cities[o.prefecture] += o.city + "\n";
        entries[{o.prefecture, o.city}] += o.entry + "\n";
        codes.try_emplace({o.prefecture, o.city, o.entry}, o.code);
    }

    std::string queries;
    std::string expected;
    size_t count = 0;
    // Adds one query line and its expected answer together, keeping both in step. For code and
    // 1008604 the line is the two words with a tab between, and the JSON holds them as an array
    // before the result. The query is taken by value because its words are converted in place; the
    // first is a plain ASCII command and needs no conversion.
    const auto ask = [&](std::vector<std::string> query, const std::string& answer) {
        std::string json = "{\"query\": [";
        for (size_t i = 0; i < query.size(); ++i) {
            if (i > 0) query[i] = Utf8(query[i]);
            queries += (i ? "\t" : "") + query[i];
            json += (i ? ", " : "") + JsonString(query[i]);
        }
        queries += "\n";
        expected += json + "], \"result\": " + JsonString(Utf8(answer)) + "}\n";
        ++count;
    };
    for (const auto& [code, h] : hits) ask({"code", code}, h);
    ask({"code", "0000000"}, SearchProgram::NoMatch());
    for (const std::string& p : prefectures) ask({"cities", p}, cities[p]);
    for (const auto& [key, list] : entries) ask({"entries", key.first, key.second}, list);
    for (const auto& [key, code] : codes) ask({"find", key[0], key[1], key[2]}, code);
    // Pairs the first prefecture with the city and entry of the list's last office, each present
    // but not together.
    ask({"find", prefectures[0], offices.back().city, offices.back().entry},
        SearchProgram::NoMatch());
    // Guards against a nearly empty list, with which the comparison would pass while proving
    // little.
    ASSERT_GT(count, 45000u);

    TempDir tool;
    WriteFile(tool.path() + "/queries.tsv", queries);
    ::mkdir((tool.path() + "/data").c_str(), 0755);
    WriteFile(tool.path() + "/data/JIGYOSYO.CSV", ReadFile(folder.DataPath("JIGYOSYO.CSV")));
    const std::string command = std::string(SORVINDA_QUERY_TOOL) + " --data '" + tool.path() +
                                "' batch <'" + tool.path() + "/queries.tsv' >'" + tool.path() +
                                "/answers.jsonl'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string answers = ReadFile(tool.path() + "/answers.jsonl");
    if (answers == expected) return;
    // Name the first queries that differ.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        // The body sets end before the loop step reads it. A last line without a newline is still
        // kept.
        for (size_t start = 0, end; start < text.size(); start = end + 1) {
            end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            out.push_back(text.substr(start, end - start));
        }
        return out;
    };
    const std::vector<std::string> got = lines(answers), want = lines(expected);
    EXPECT_EQ(got.size(), want.size());
    for (size_t i = 0, shown = 0; i < std::min(got.size(), want.size()) && shown < 5; ++i) {
        if (got[i] == want[i]) continue;
        EXPECT_EQ(got[i], want[i]);
        ++shown;
    }
    // Still needed after the loop: answers lacking just the final newline split into equal lines
    // although the bytes differ.
    FAIL() << "the batch answers differ from the plain reading";
}

}  // namespace
