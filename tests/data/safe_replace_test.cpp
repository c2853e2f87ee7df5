#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/SafeReplace.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

using platform::ReplaceStep;

const std::vector<ReplaceStep> kSteps = {ReplaceStep::makeFolder, ReplaceStep::createTemp,
                                         ReplaceStep::write,      ReplaceStep::sync,
                                         ReplaceStep::keepBackup, ReplaceStep::rename};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeReplaceTest, ReplacesKeepsTheLastPreviousFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string list = dir / "JIGYOSYO.CSV";
    WriteFile(list, "first\r\n");
    std::vector<ReplaceStep> seen;
    std::string error;
    ASSERT_TRUE(platform::ReplaceFile(list, "second\r\n", error, [&](ReplaceStep step) {
        seen.push_back(step);
        return 0;
    })) << error;
    EXPECT_EQ(seen, kSteps);
    EXPECT_EQ(ReadFile(list), "second\r\n");
    EXPECT_EQ(ReadFile(list + ".bak"), "first\r\n");

    ASSERT_TRUE(platform::ReplaceFile(list, "third\r\n", error)) << error;
    EXPECT_EQ(ReadFile(list), "third\r\n");
    EXPECT_EQ(ReadFile(list + ".bak"), "second\r\n");
    EXPECT_EQ(Sorted(ListDir(dir.path())),
              (std::vector<std::string>{"JIGYOSYO.CSV", "JIGYOSYO.CSV.bak"}));
}

TEST(SafeReplaceTest, WithoutAPreviousFileMakesTheFolderAndKeepsNoBackup) {
    TempDir dir;
    const std::string list = dir / "share/sorvinda/JIGYOSYO.CSV";
    std::string error;
    ASSERT_TRUE(platform::ReplaceFile(list, "only\r\n", error)) << error;
    EXPECT_EQ(ReadFile(list), "only\r\n");
    EXPECT_EQ(ListDir(dir / "share/sorvinda"), std::vector<std::string>{"JIGYOSYO.CSV"});
}

TEST(SafeReplaceTest, AFailureAtAnyStepLeavesTheFileAsItWas) {
    for (const bool withBackup : {false, true}) {
        for (const ReplaceStep failing : kSteps) {
            SCOPED_TRACE(std::string(platform::ReplaceStepName(failing)) +
                         (withBackup ? ", older backup present" : ""));
            TempDir dir;
            const std::string list = dir / "JIGYOSYO.CSV";
            const std::string current = "current,\x82\xa0\r\nsecond line\r\n";
            WriteFile(list, current);
            if (withBackup) WriteFile(list + ".bak", "older\r\n");
            std::string error;
            std::vector<ReplaceStep> seen;
            EXPECT_FALSE(platform::ReplaceFile(list, "new\r\n", error, [&](ReplaceStep step) {
                seen.push_back(step);
                return step == failing ? EIO : 0;
            }));
            EXPECT_EQ(seen.back(), failing);
            EXPECT_EQ(ReadFile(list), current);
            EXPECT_NE(error.find(platform::ReplaceStepName(failing)), std::string::npos) << error;
            // No half-written file stays behind; a backup is only ever a whole earlier list.
            for (const std::string& name : ListDir(dir.path())) {
                EXPECT_TRUE(name == "JIGYOSYO.CSV" || name == "JIGYOSYO.CSV.bak") << name;
            }
            if (Exists(list + ".bak")) {
                const std::string backup = ReadFile(list + ".bak");
                EXPECT_TRUE(backup == current || (withBackup && backup == "older\r\n")) << backup;
            } else {
                EXPECT_FALSE(withBackup);
            }
        }
    }
}

TEST(SafeReplaceTest, RealFailuresAreReportedAndChangeNothing) {
    TempDir dir;
    // A file where the folder should be.
    WriteFile(dir / "data", "not a folder");
    std::string error;
    EXPECT_FALSE(platform::ReplaceFile(dir / "data/JIGYOSYO.CSV", "x\r\n", error));
    EXPECT_NE(error.find(platform::ReplaceStepName(ReplaceStep::makeFolder)), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "data"), "not a folder");

    // A folder where the list should be: it cannot be kept, so nothing is replaced.
    TempDir other;
    ASSERT_TRUE(platform::ReplaceFile(other / "JIGYOSYO.CSV/inner", "inner\r\n", error)) << error;
    EXPECT_FALSE(platform::ReplaceFile(other / "JIGYOSYO.CSV", "x\r\n", error));
    EXPECT_EQ(ReadFile(other / "JIGYOSYO.CSV/inner"), "inner\r\n");
    EXPECT_EQ(ListDir(other.path()), std::vector<std::string>{"JIGYOSYO.CSV"});
}

}  // namespace
