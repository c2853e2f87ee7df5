// End-to-end check of the engine on Japan Post's real national list, against a reference
// reading of the same file made here independently.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/SearchProgram.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ProgramFolder;
using testing_support::ReadFile;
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
        if (end == std::string::npos) end = bytes.size();
        std::vector<std::string> f;
        size_t start = pos;
        for (;;) {
            const size_t comma = bytes.find(',', start);
            const size_t stop = comma == std::string::npos || comma > end ? end : comma;
            std::string v = bytes.substr(start, stop - start);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            f.push_back(v);
            if (stop == end) break;
            start = stop + 1;
        }
        offices.push_back({f.at(3), f.at(4), f.at(5) + f.at(6) + "\x81\x40" + f.at(2), f.at(7)});
        pos = end + 2;
    }
    return offices;
}

class NationalListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string source = std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV";
        if (!Exists(source)) GTEST_SKIP() << "national list not found at " << source;
        const std::string bytes = ReadFile(source);
        WriteFile(folder.DataPath("JIGYOSYO.CSV"), bytes);
        offices = ReferenceRead(bytes);
        for (const Office& o : offices) {
            if (prefectures.empty() || prefectures.back() != o.prefecture) {
                prefectures.push_back(o.prefecture);
            }
        }
        program.emplace(nullptr);
        names = program->BuildPrefectureFiles();
    }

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
            if (entries.find(o->city) == entries.end()) cities += o->city + "\n";
            entries[o->city] += o->entry + "\n";
        }
        ASSERT_EQ(program->ListCities(prefecture), cities);
        for (const auto& [city, list] : entries) {
            ASSERT_EQ(program->ListEntries(city), list);
        }
        std::map<std::pair<std::string, std::string>, std::string> first;
        for (const Office* o : own) first.try_emplace({o->city, o->entry}, o->code);
        for (const auto& [key, code] : first) {
            ASSERT_EQ(program->FindPostalCode(key.first, key.second), code);
        }
    }
    EXPECT_TRUE(folder.boxes().empty());
}

}  // namespace
