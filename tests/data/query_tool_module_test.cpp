// The query tool starts without ICU and libzip, which only name queries, import and update need:
// they come with a library beside the tool's real executable, loaded at the first such verb.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sample_tool.h"
#include "test_support.h"
#include "tool_process.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

const std::string kModule = "sorvinda-query-more.so";
const std::string kCodeQuery = "code\t1088790";
const std::string kCodeAnswer =
    "{\"query\": [\"code\", \"1088790\"], \"result\": "
    "\"東京都港区芝５丁目７－１　見本証券株式会社\"}";
const std::string kNameQuery = "name\t見本証券";
const std::string kNameAnswer =
    "{\"query\": [\"name\", \"見本証券\"], \"result\": "
    "\"1088790\\t東京都\\t港区\\t芝５丁目７－１　見本証券株式会社\"}";

class QueryToolModuleTest : public ::testing::Test {
  protected:
    void SetUp() override { CopySampleList(dir.path()); }
    // The libraries the process has mapped, by the names in its map.
    static bool Maps(pid_t pid, const std::string& name) {
        return ReadFile("/proc/" + std::to_string(pid) + "/maps").find(name) != std::string::npos;
    }
    // A copy of the tool alone in `folder`, with `module` beside it when not empty.
    static std::string CopyOfTool(const TempDir& folder, const std::string& module) {
        const std::string tool = folder / "sorvinda-query";
        WriteFile(tool, ReadFile(SORVINDA_QUERY_TOOL), 0755);
        if (!module.empty()) WriteFile(folder / kModule, module, 0755);
        return tool;
    }
    TempDir dir;
};

TEST_F(QueryToolModuleTest, LookupsStartWithoutTheLibraryAndNameQueriesLoadIt) {
    tool_process::Batch batch(dir.path());
    ASSERT_EQ(batch.Ask(kCodeQuery), kCodeAnswer);
    for (const std::string& library : {kModule, std::string("libicuuc"), std::string("libzip")}) {
        EXPECT_FALSE(Maps(batch.Pid(), library)) << library << " mapped before a name query";
    }
    EXPECT_EQ(batch.Ask(kNameQuery), kNameAnswer);
    EXPECT_TRUE(Maps(batch.Pid(), kModule));
    EXPECT_TRUE(Maps(batch.Pid(), "libicuuc"));
    // Later queries of either kind use what is there.
    EXPECT_EQ(batch.Ask(kNameQuery), kNameAnswer);
    EXPECT_EQ(batch.Ask(kCodeQuery), kCodeAnswer);
    EXPECT_EQ(batch.Finish(), 0);
}

TEST_F(QueryToolModuleTest, TheLibraryIsFoundBesideTheRealExecutableNotTheLinkOrFolders) {
    // Started through a link in another folder, from a third folder, on data in a fourth.
    const TempDir links, elsewhere;
    ASSERT_EQ(::symlink(SORVINDA_QUERY_TOOL, (links / "sorvinda-query").c_str()), 0);
    for (const std::string& folder : {links.path(), dir.path(), elsewhere.path()}) {
        WriteFile(folder + "/" + kModule, "not a library");
    }
    const tool_process::Run run =
        tool_process::Exec({"/bin/sh", "-c",
                            "cd '" + elsewhere.path() + "' && '" + (links / "sorvinda-query") +
                                "' --data '" + dir.path() + "' name 見本証券"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1088790\t東京都\t港区\t芝５丁目７－１　見本証券株式会社\n");
}

TEST_F(QueryToolModuleTest, AMissingOrBrokenLibraryFailsOnlyTheVerbsThatNeedIt) {
    const struct {
        std::string module;  // beside the copy of the tool; none when empty
        std::string reason;  // the loader's, at the end of the message
    } cases[] = {
        {"", "cannot be loaded: cannot open shared object file: No such file or directory"},
        {"not a library", "cannot be loaded: "},
    };
    for (const auto& c : cases) {
        const TempDir folder;
        const std::string tool = CopyOfTool(folder, c.module);
        const std::string message = "sorvinda-query: name, import and update need " +
                                    (folder / kModule) + ", which " + c.reason;
        SCOPED_TRACE(c.module.empty() ? "missing" : "broken");

        for (const std::vector<std::string>& verb :
             {std::vector<std::string>{"name", "見本証券"},
              std::vector<std::string>{"import", dir / "JIGYOSYO.zip", "--yes"},
              std::vector<std::string>{"update", dir / "JADD2001.CSV", dir / "JDEL2001.CSV"}}) {
            std::vector<std::string> command = {tool, "--data", dir.path()};
            command.insert(command.end(), verb.begin(), verb.end());
            const tool_process::Run run = tool_process::Exec(command);
            EXPECT_EQ(run.status, 2) << verb[0] << "\n" << run.err;
            EXPECT_EQ(run.out, "") << verb[0];
            EXPECT_EQ(run.err.find(message), 0u) << verb[0] << "\n" << run.err;
        }

        // The lookups need no library; in a batch a name query fails alone.
        const tool_process::Run code =
            tool_process::Exec({tool, "--data", dir.path(), "code", "1088790"});
        EXPECT_EQ(code.status, 0) << code.err;
        EXPECT_EQ(code.out, "東京都港区芝５丁目７－１　見本証券株式会社\n");
        tool_process::Batch batch(dir.path(), {}, tool);
        const std::string failed = batch.Ask(kNameQuery);
        EXPECT_EQ(failed.find("{\"query\": [\"name\", \"見本証券\"], \"error\": \"name, import and "
                              "update need " +
                              (folder / kModule) + ", which cannot be loaded: "),
                  0u)
            << failed;
        EXPECT_EQ(batch.Ask(kCodeQuery), kCodeAnswer);
        EXPECT_EQ(batch.Finish(), 2);
    }
    EXPECT_EQ(ReadFile(dir / "data/JIGYOSYO.CSV"),
              ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/data/JIGYOSYO.CSV"));
}

}  // namespace
