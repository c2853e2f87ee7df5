// The query tool facing failing queries and hostile input: a batch goes on after a failure,
// no exception ends the process, and what it prints is safe for a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sample_tool.h"
#include "test_support.h"
#include "tool_process.h"

using testing_support::Exists;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class QueryToolRobustnessTest : public ::testing::Test {
  protected:
    void SetUp() override { CopySampleList(dir.path()); }
    // The tool makes its private folder in a temporary folder of the test's, so it can be found.
    tool_process::Environment Env() const { return {"XDG_RUNTIME_DIR=" + temp.path()}; }
    // `text` with the tool's private folder written as <work>; every one named must be the same.
    std::string Masked(const std::string& text) const {
        const std::string prefix = temp.path() + "/sorvinda-query-";
        constexpr size_t kRandom = 6;
        std::string masked, seen;
        size_t from = 0;
        for (size_t at; (at = text.find(prefix, from)) != std::string::npos;) {
            const std::string folder = text.substr(at, prefix.size() + kRandom);
            EXPECT_EQ(folder.size(), prefix.size() + kRandom) << text;
            EXPECT_TRUE(seen.empty() || folder == seen) << folder << " and " << seen;
            seen = folder;
            masked.append(text, from, at - from).append("<work>");
            from = at + folder.size();
        }
        return masked.append(text, from);
    }
    TempDir dir;
    TempDir temp;
};

TEST_F(QueryToolRobustnessTest, BatchAnswersEveryLineAfterAFailedQuery) {
    const tool_process::Run run = tool_process::Query(
        dir.path(), {"batch"},
        "cities\t沖縄県\ncities\t..\nbogus\nentries\t沖縄県\t那覇市\ncode\t1088790\n", nullptr,
        Env());
    EXPECT_EQ(run.status, 2);  // a failed query outweighs the bad line
    EXPECT_EQ(
        Masked(run.out),
        "{\"query\": [\"cities\", \"沖縄県\"], \"error\": \"ファイル "
        "<work>/prefectures/沖縄県.dat は開けません。 指定されたファイルが見つかりません。 \"}\n"
        "{\"query\": [\"cities\", \"..\"], \"error\": \"ファイル "
        "<work>/prefectures/...dat は開けません。 ファイル名、ディレクトリ名、またはボリューム "
        "ラベルの構文が間違っています。 \"}\n"
        "{\"query\": [\"entries\", \"沖縄県\", \"那覇市\"], \"error\": \"ファイル "
        "<work>/prefectures/沖縄県.dat は開けません。 指定されたファイルが見つかりません。 \"}\n"
        "{\"query\": [\"code\", \"1088790\"], \"result\": "
        "\"東京都港区芝５丁目７－１　見本証券株式会社\"}\n");
    // Each failure is also shown as the program's box.
    EXPECT_NE(Masked(run.err).find("[例外 - Sorvinda] ファイル <work>/prefectures/沖縄県.dat"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("bogus"), std::string::npos);
    // Its private folder went with it, and the program's folder was never written to.
    EXPECT_TRUE(ListDir(temp.path()).empty());
    EXPECT_FALSE(Exists(dir.path() + "/data/prefectures"));

    const tool_process::Run good =
        tool_process::Query(dir.path(), {"batch"}, "code\t1088790\nbogus\n");
    EXPECT_EQ(good.status, 1);  // bad use alone keeps its own code
}

TEST_F(QueryToolRobustnessTest, AnExceptionReachingAVerbIsShownNotFatal) {
    // A prefecture file broken while the tool runs makes the lookup raise.
    tool_process::Batch batch(dir.path(), Env());
    EXPECT_EQ(batch.Ask("cities\t東京都"),
              "{\"query\": [\"cities\", \"東京都\"], \"result\": \"千代田区\\n港区\\n新宿区\\n\"}");
    const std::vector<std::string> work = ListDir(temp.path());
    ASSERT_EQ(work.size(), 1u);
    const std::string file = temp / (work[0] + "/prefectures/東京都.dat");
    ASSERT_TRUE(Exists(file));
    WriteFile(file, "1000005\r\n");
    for (const std::string line :
         {"cities\t東京都", "entries\t東京都\t港区", "find\t東京都\t港区\tx"}) {
        const std::string answer = batch.Ask(line);
        EXPECT_EQ(answer.find("{\"query\": ["), 0u) << line << "\n" << answer;
        EXPECT_NE(answer.find("\"error\": \"リスト インデックスが範囲外です"), std::string::npos)
            << answer;
    }
    EXPECT_EQ(batch.Ask("code\t5648790"),
              "{\"query\": [\"code\", \"5648790\"], \"result\": "
              "\"大阪府吹田市江坂町１丁目２３－１０１　見本鉄道株式会社\"}");
    EXPECT_EQ(batch.Finish(), 2);
}

bool IsUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

TEST_F(QueryToolRobustnessTest, BatchAnswersAreUtf8WhateverBytesTheQueriesHold) {
    const std::string beyondAnyField = [] {
        std::string kana;
        for (int i = 0; i < 2049; ++i) kana += "ア";
        return kana;
    }();
    const tool_process::Run run = tool_process::Query(dir.path(), {"batch"},
                                                      "search\t\xed\xa0\x80\n"
                                                      "find\t\xff\t\xc3\t" +
                                                          beyondAnyField +
                                                          "\n"
                                                          "name\t\xed\xa0\x80\n"
                                                          "code\t1088790\xfe\n",
                                                      nullptr, Env());
    EXPECT_EQ(run.status, 1) << run.err;  // the name query is bad use
    EXPECT_TRUE(IsUtf8(run.out)) << run.out;
    EXPECT_TRUE(IsUtf8(run.err)) << run.err;
    const std::string out = run.out.substr(0, 200);
    EXPECT_NE(run.out.find("{\"query\": [\"search\", \"\\\\xed\\\\xa0\\\\x80\"], \"result\": "),
              std::string::npos)
        << out;
    EXPECT_NE(run.out.find("{\"query\": [\"find\", \"\\\\xff\", \"\\\\xc3\", \"アア"),
              std::string::npos)
        << out;
    EXPECT_NE(run.err.find("'\\xed\\xa0\\x80' cannot be written in Shift-JIS"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("'1088790\\xfe' cannot be written in Shift-JIS"), std::string::npos)
        << run.err;
}

TEST_F(QueryToolRobustnessTest, MessagesShowControlCharactersEscapedAndLongValuesCut) {
    const std::string huge(100000, 'x');
    // Long, yet a name a field of the list could hold and a folder could take.
    const std::string longName(250, 'x');
    const struct {
        std::vector<std::string> args;
        int status;
        std::string shown;  // must appear in stderr
    } cases[] = {
        {{"cities", "\x1b[31mred"}, 2, "prefectures/\\x1b[31mred.dat は開けません。"},
        {{"code", "\x1b]0;title\x07"}, 1, "'\\x1b]0;title\\x07' is not a postal code"},
        {{"cities", std::string("a\nb\rc\td", 7)}, 2, "prefectures/a\\nb\\rc\\td.dat"},
        {{"cities", "\xff"}, 1, "'\\xff' cannot be written in Shift-JIS"},
        {{"name", "\xed\xa0\x80 x"}, 1, "'\\xed\\xa0\\x80' cannot be written in Shift-JIS"},
        {{"\x1b[2J"}, 1, "arguments: '\\x1b[2J'"},
        {{"cities",
          "\xc2\x9b"
          "31m"},
         1,
         "'\\u009b31m' cannot be written"},
        {{"cities", longName}, 2, "xxx…xxx"},
        {{"code", huge}, 1, std::string(64, 'x') + "…' is not a postal code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const tool_process::Run run = tool_process::Query(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        EXPECT_LT(run.err.size(), 4000u);
        for (const char ch : run.err) {
            const auto b = static_cast<unsigned char>(ch);
            EXPECT_TRUE(b >= 0x20 || ch == '\n') << "raw control byte " << int(b);
        }
        // Nothing but the tool's own lines: no raw byte that is not text either.
        EXPECT_TRUE(IsUtf8(run.err)) << run.err;
    }
    // The end of a cut message still tells the reason.
    const tool_process::Run cut = tool_process::Query(dir.path(), {"cities", longName});
    EXPECT_NE(cut.err.find("xxx.dat は開けません。 指定されたファイルが見つかりません。 \n"),
              std::string::npos)
        << cut.err.substr(0, 1000);
    // Longer than any field: no prefecture of that name, nothing to say.
    const tool_process::Run none = tool_process::Query(dir.path(), {"cities", huge});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "");
}

}  // namespace

namespace {

bool LockIsFree(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

std::vector<std::string> WorkFolders(const std::string& temp) {
    std::vector<std::string> names;
    for (const std::string& name : ListDir(temp)) {
        if (name.rfind("sorvinda-query-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(QueryToolRobustnessTest, AFolderOfAKilledRunIsRemovedByTheNextAndALiveOneStays) {
    // A run killed outright, and one still at work, as the next run finds them.
    ::mkdir((temp / "sorvinda-query-dead01").c_str(), 0700);
    ::mkdir((temp / "sorvinda-query-dead01/prefectures").c_str(), 0700);
    WriteFile(temp / "sorvinda-query-dead01/prefectures/x.dat", std::string(1 << 16, 'x'));
    ::mkdir((temp / "sorvinda-query-live01").c_str(), 0700);
    const int live = ::open((temp / "sorvinda-query-live01").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_SH), 0);
    ::mkdir((temp / "sorvinda-query-other").c_str(), 0700);
    ::chown((temp / "sorvinda-query-other").c_str(), 1, 1);  // another user's

    tool_process::Batch batch(dir.path(), Env());
    EXPECT_NE(batch.Ask("code\t1008791").find("result"), std::string::npos);
    EXPECT_FALSE(Exists(temp / "sorvinda-query-dead01"));
    std::vector<std::string> folders = WorkFolders(temp.path());
    ASSERT_EQ(folders.size(), 3u);  // the batch's, the live one and the other user's
    std::string mine;
    for (const std::string& f : folders) {
        if (f != "sorvinda-query-live01" && f != "sorvinda-query-other") mine = f;
    }
    ASSERT_FALSE(mine.empty());
    // The batch's own carries its lock while it lives...
    EXPECT_FALSE(LockIsFree(temp / mine));
    ::kill(batch.Pid(), SIGKILL);
    batch.Finish();
    EXPECT_TRUE(Exists(temp / mine));

    // ...and once it is killed, the next run removes it; the live one stays.
    const tool_process::Run next =
        tool_process::Query(dir.path(), {"prefectures"}, "", nullptr, Env());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(Exists(temp / mine));
    EXPECT_TRUE(Exists(temp / "sorvinda-query-live01"));
    EXPECT_TRUE(Exists(temp / "sorvinda-query-other"));
    ::close(live);
}

}  // namespace
