#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "sample_tool.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class QueryToolTest : public SampleToolTest {};

TEST_F(QueryToolTest, AnswersTheFourLookupsInUtf8) {
    const struct {
        std::string args;
        std::string out;
    } cases[] = {
        {"code 1008791",
         "東京都千代田区大手町２丁目３－４　見本銀行　本店\n東京都千代田区大手町２丁目３－４　見本"
         "共済会\n"
         "東京都千代田区大手町２丁目３－４　見本信託株式会社\n"},
        {"code 9999999", "該当なし！\n"},
        {"prefectures", "北海道\n宮城県\n東京都\n大阪府\n福岡県\n"},
        {"cities 東京都", "千代田区\n港区\n新宿区\n"},
        {"entries 宮城県 仙台市青葉区",
         "中央１丁目２－３　見本電気株式会社　仙台支店\n片平２丁目１－１　見本大学\n"},
        {"find 大阪府 吹田市 江坂町１丁目２３－１０１　見本鉄道株式会社", "5648790\n"},
        {"find 大阪府 吹田市 nothing", "該当なし！\n"},
        {"prepare", ""},
    };
    for (const auto& c : cases) {
        const ToolRun run = Query(c.args);
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
}

TEST_F(QueryToolTest, BatchPrintsOneJsonObjectPerQuery) {
    const ToolRun run = Query("batch",
                              "code\t1088790\ncities\t福岡県\nbogus\tx\nfind\t東京都\t港区\t芝５丁"
                              "目７－１　見本証券株式会社\n");
    EXPECT_EQ(run.status, 1);  // the bogus line
    EXPECT_NE(run.err.find("bogus"), std::string::npos);
    EXPECT_EQ(run.out,
              "{\"query\": [\"code\", \"1088790\"], \"result\": "
              "\"東京都港区芝５丁目７－１　見本証券株式会社\"}\n"
              "{\"query\": [\"cities\", \"福岡県\"], \"result\": \"福岡市中央区\\n北九州市\\n\"}\n"
              "{\"query\": [\"find\", \"東京都\", \"港区\", \"芝５丁目７－１　見本証券株式会社\"], "
              "\"result\": "
              "\"1088790\"}\n");
}

TEST_F(QueryToolTest, BadUseAndEngineFailures) {
    for (const std::string args : {"", "code", "code 1 2", "code 100879", "code 100-8791",
                                   "code １００８７９１", "frobnicate", "cities 😀"}) {
        const ToolRun run = Query(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_FALSE(run.err.empty()) << args;
    }
    // A prefecture whose file cannot be read: the exception dialog on stderr, exit code 2.
    const ToolRun missing = Query("cities 沖縄県");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("例外（EFOpenError）"), std::string::npos) << missing.err;

    std::remove((dir.path() + "/data/JIGYOSYO.CSV").c_str());
    // A folder that holds neither the program nor a list is a mistake of the command line...
    const ToolRun notAFolder = Query("prefectures");
    EXPECT_EQ(notAFolder.status, 1);
    EXPECT_NE(notAFolder.err.find(dir.path()), std::string::npos) << notAFolder.err;
    // ...while the program's own folder without its list is the engine's failure.
    WriteFile(dir.path() + "/Sorvinda", "");
    const ToolRun noSource = Query("prefectures");
    EXPECT_EQ(noSource.status, 2);
    EXPECT_NE(noSource.err.find("[例外 - Sorvinda]"), std::string::npos) << noSource.err;
}

}  // namespace

// Queries waiting together are shared out to every processor; the answers, the messages and the
// exit code are those of the same batch answered on one processor, in the same order.
TEST_F(QueryToolTest, ABatchSharedOutGivesWhatOneProcessorGives) {
    if (std::system("command -v taskset >/dev/null 2>&1") != 0) GTEST_SKIP() << "no taskset";
    const std::string kinds[] = {
        "code\t1008791",
        "cities\t東京都",
        "cities\t.",  // no file can have that name: the engine fails, the batch goes on
        "entries\t宮城県\t仙台市青葉区",
        "bogus\tx",
        "find\t大阪府\t吹田市\t江坂町１丁目２３－１０１　見本鉄道株式会社",
        "code\t9999999",
    };
    std::string input;
    for (int i = 0; i < 900; ++i) input += kinds[(i * 5) % 7] + "\n";
    const ToolRun shared = Query("batch", input);
    const std::string one = dir.path() + "/one";
    WriteFile(dir.path() + "/stdin-one", input);
    const std::string cmd = "taskset -c 0 " + std::string(SORVINDA_QUERY_TOOL) + " --data '" +
                            dir.path() + "' batch <'" + dir.path() + "/stdin-one' >'" + one +
                            ".out' 2>'" + one + ".err'";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(shared.status, 2);  // an engine failure is the worst that happened
    EXPECT_EQ(WEXITSTATUS(raw), shared.status);
    // Each run names its own private folder in its messages.
    const auto same = [](std::string text) {
        const std::string folder = "/sorvinda-query-";
        for (size_t at = 0; (at = text.find(folder, at)) != std::string::npos; ++at) {
            text.replace(at + folder.size(), 6, "XXXXXX");
        }
        return text;
    };
    EXPECT_TRUE(same(shared.out) == same(ReadFile(one + ".out")));
    EXPECT_TRUE(same(shared.err) == same(ReadFile(one + ".err")));
    // Every query but the bogus ones has its answer, in input order.
    size_t answers = 0;
    for (size_t at = 0; (at = shared.out.find("{\"query\": [", at)) != std::string::npos; ++at) {
        ++answers;
    }
    EXPECT_EQ(answers, 900u - 900u / 7);
    EXPECT_EQ(
        shared.out.substr(0, shared.out.find('\n')),
        "{\"query\": [\"code\", \"1008791\"], \"result\": "
        "\"東京都千代田区大手町２丁目３－４　見本銀行　本店\\r\\n東京都千代田区大手町２丁目３－"
        "４　見本共済会\\r\\n東京都千代田区大手町２丁目３－４　見本信託株式会社\"}");
}
