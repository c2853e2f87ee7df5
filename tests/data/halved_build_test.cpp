// A large list is built in two parts at once. Whatever the list holds, the files, names,
// ranges, loaded lines and messages must be those of the build on one thread, failures too.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/SearchProgram.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "test_support.h"

using testing_support::ListDir;
using testing_support::ProgramFolder;
using testing_support::ReadFile;
using testing_support::Record;
using testing_support::Sjis;

namespace {

// All a build leaves behind.
struct Built {
    // The names as BuildPrefectureFiles returns them, in its order.
    std::string names;
    std::vector<std::string> ranges;
    std::string loaded;
    // Keyed by file name, so the order in which the folder is listed has no effect on the
    // comparison.
    std::map<std::string, std::string> files;
    std::vector<std::string> boxes;
    bool operator==(const Built&) const = default;
};

// Runs one build and copies out its results while the program still exists; the loaded text is
// made a string of its own, so nothing in Built refers to the program afterwards.
Built Build(ProgramFolder& folder, bool oneThread) {
    // Two builds share one folder and its boxes pile up. Counting first leaves each build with
    // just its own messages: if the first showed one box, the second starts collecting at index 1.
    const size_t boxesBefore = folder.boxes().size();
    SearchProgram program(nullptr);
    // The choice has to be made before the build starts. With false the program is free to halve
    // the list.
    program.KeepBuildToOneThread(oneThread);
    Built built;
    built.names = program.BuildPrefectureFiles();
    built.ranges = testing_support::Lines(program.RangeIndex());
    built.loaded = std::string(program.PrefectureLines().Text());
    const std::string dir = folder.DataPath("prefectures");
    for (const std::string& name : ListDir(dir)) built.files[name] = ReadFile(dir + "/" + name);
    for (size_t b = boxesBefore; b < folder.boxes().size(); ++b) {
        built.boxes.push_back(folder.boxes()[b].text);
    }
    return built;
}

// Records enough to pass the size from which a list is halved, in prefecture runs.
std::vector<std::string> LargeList() {
    std::vector<std::string> records;
    const char* prefectures[] = {"北海道", "青森県", "東京都", "大阪府", "沖縄県"};
    size_t bytes = 0;
    // The extra 1 MiB keeps the list above the threshold when a case swaps a few records for
    // shorter ones.
    for (int n = 0; bytes < SearchProgram::kHalvedFrom + (1 << 20); ++n) {
        // The remainder lies between 0 and 8999999, so each code has seven digits: n = 1 gives
        // 1007919, n = 2 gives 1015838.
        const std::string code = std::to_string(1000000 + (n * 7919) % 9000000);
        // The prefecture changes every 20000 records: 0 to 19999 are 北海道, 20000 starts 青森県, and
        // 100000 would come round to 北海道 again.
        records.push_back(Record("見本株式会社　第" + std::to_string(n) + "営業所",
                                 prefectures[(n / 20000) % 5], "市" + std::to_string(n % 37),
                                 "本町", "１丁目" + std::to_string(n % 11), code));
        // The two extra bytes stand for the line break after each record.
        bytes += records.back().size() + 2;
    }
    return records;
}

TEST(HalvedBuild, GivesWhatTheBuildOnOneThreadGives) {
    // On one processor both builds would take the same path, and comparing them would show
    // nothing.
    if (platform::UsableProcessors() < 2) GTEST_SKIP() << "one processor: no list is halved";
    const std::vector<std::string> base = LargeList();
    const size_t middle = base.size() / 2;
    const std::string longField(SearchProgram::kMaxFieldBytes + 1, 'x');
    const struct {
        const char* name;
        std::vector<std::pair<size_t, std::string>> changes;  // records replaced, by index
        std::vector<std::pair<size_t, std::string>> inserted;
    } cases[] = {
        {"as made", {}, {}},
        // A prefecture of the first part back in the second, one met only there, an empty
        // code opening a run (an empty range takes the next code whole), quoted fields.
        {"prefectures and codes across the parts",
         {{middle + 10, Record("再", "北海道", "札幌市", "", "", "0600000")},
          {middle + 11, Record("新", "熊本県", "熊本市", "", "", "")},
          {middle + 12, Record("新", "熊本県", "熊本市", "", "", "8600000")},
          {middle + 13, Record("新", "熊本県", "熊本市", "a,b", "\"c\"", "")},
          {middle + 14, "13101,\"ｶﾅ\",\"x\",\"熊本県\",\"熊本市\",\"y\",\"z\",\"8600001\""}},
         {}},
        {"a field too long in the second part",
         {{middle + 100, "13101,a,b,c,d,e,f," + longField}},
         {}},
        {"a short line in the second part", {{middle + 100, "13101,a,b"}}, {}},
        {"a new prefecture on a line without a code in the second part",
         {{middle + 100, Sjis("13101,ｶﾅ,x,宮崎県,宮崎市,y,z")}},
         {}},
        {"a failure in the first part", {{middle - 100, "13101,a,b"}}, {}},
        {"a failure in each part",
         {{middle - 100, "13101,a,b,c,d,e,f," + longField}, {middle + 100, "13101"}},
         {}},
        {"line breaks of every kind around the middle",
         {},
         {{middle, "\r"}, {middle + 1, "\n"}, {middle + 2, "\r\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records = base;
        for (const auto& [at, record] : c.changes) records[at] = record;
        for (auto it = c.inserted.rbegin(); it != c.inserted.rend(); ++it) {
            // The extra breaks are appended to the text of existing records, so no index shifts:
            // the record at middle gets a carriage return ahead of its usual line ending.
            records[it->first] += it->second;
        }
        ProgramFolder folder;
        folder.WriteSourceRecords(records);
        const Built one = Build(folder, true);
        const Built two = Build(folder, false);
        EXPECT_EQ(two.names, one.names);
        EXPECT_EQ(two.ranges, one.ranges);
        EXPECT_EQ(two.loaded.size(), one.loaded.size());
        // Compared as a plain truth value, so that a mismatch does not print megabytes of text;
        // the sizes above give the first hint.
        EXPECT_TRUE(two.loaded == one.loaded);
        EXPECT_EQ(two.boxes, one.boxes);
        // With equal counts, finding each file of the one build in the other is enough to show
        // that neither has a file more.
        ASSERT_EQ(two.files.size(), one.files.size());
        for (const auto& [name, bytes] : one.files) {
            EXPECT_TRUE(two.files.count(name) == 1 && two.files.at(name) == bytes) << name;
        }
    }
}

}  // namespace
