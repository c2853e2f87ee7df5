// The query tool's search by name, reading, address or code, run as a process on the sample list.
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

// Adds nothing to SampleToolTest; it only gives these tests a suite name of their own.
class NameQueryToolTest : public SampleToolTest {};

TEST_F(NameQueryToolTest, PrintsOneLinePerHitInListOrder) {
    // Terms are separated by spaces and all must match: "大阪府 本町１ しんよう" mixes a prefecture, an
    // address and a reading. Digits match the start of a code, so 100-879 finds both 1008790 and
    // 1008791, while "10 1008790 100" works because one code fits all three.
    const struct {
        std::string args;
        std::string out;
    } cases[] = {
        {"name 見本銀行",
         "0608791\t北海道\t札幌市中央区\t大通西３丁目２　見本銀行　札幌支店\n"
         "1008791\t東京都\t千代田区\t大手町２丁目３－４　見本銀行　本店\n"},
        {"name しゅっぱん", "1638790\t東京都\t新宿区\t西新宿２丁目８－１　見本出版株式会社\n"},
        {"name 〒100-879",
         "1008790\t東京都\t千代田区\t丸の内１丁目１－１　見本商事株式会社　本社\n"
         "1008791\t東京都\t千代田区\t大手町２丁目３－４　見本銀行　本店\n"
         "1008791\t東京都\t千代田区\t大手町２丁目３－４　見本共済会\n"
         "1008791\t東京都\t千代田区\t大手町２丁目３－４　見本信託株式会社\n"},
        {"name 大阪府 本町１ しんよう",
         "5418791\t大阪府\t大阪市中央区\t本町１丁目　見本信用組合\n"},
        {"name 仙台 ホンシャ", "該当なし！\n"},
        // The ways Japanese is typed: a code with the long-vowel mark, a company form.
        {"name 〒１００ー８７９０",
         "1008790\t東京都\t千代田区\t丸の内１丁目１－１　見本商事株式会社　本社\n"},
        {"name 100−8790",
         "1008790\t東京都\t千代田区\t丸の内１丁目１－１　見本商事株式会社　本社\n"},
        {"name ㈱見本出版", "1638790\t東京都\t新宿区\t西新宿２丁目８－１　見本出版株式会社\n"},
        {"name 株式会社見本出版",
         "1638790\t東京都\t新宿区\t西新宿２丁目８－１　見本出版株式会社\n"},
        {"name '見本出版(株)'", "1638790\t東京都\t新宿区\t西新宿２丁目８－１　見本出版株式会社\n"},
        {"name 有限会社見本出版", "該当なし！\n"},
        // Every code prefix must match, not any.
        {"name '〒060 〒100'", "該当なし！\n"},
        {"name '10 1008790 100'",
         "1008790\t東京都\t千代田区\t丸の内１丁目１－１　見本商事株式会社　本社\n"},
        {"name ''", "該当なし！\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Query(c.args);
        // Finding nothing is not an error: the answer 該当なし！ goes to standard output with status 0,
        // even for an empty term.
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
}

TEST_F(NameQueryToolTest, RefusesTextShiftJisCannotHoldAndAMissingTerm) {
    // Unlike a search without hits, text that Shift-JIS cannot express and a missing term are
    // errors: status 1, a message on standard error and nothing on standard output.
    for (const std::string args : {"name 简体", "name"}) {
        const ToolRun run = Query(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_NE(run.err.find("sorvinda-query: "), std::string::npos) << args << run.err;
    }
}

TEST_F(NameQueryToolTest, BatchGivesTheHitsJoinedWithCrLf) {
    // Each input line is a command, a tab and the term, so a term may contain spaces. Each answer
    // is one JSON line that repeats the query. CR LF stands only between hits, written as escapes,
    // with none after the last.
    const ToolRun run = Query(
        "batch", "name\t見本銀行\nname\t〒1008790\nname\tしんたく 千代田\nname\t存在しない\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "{\"query\": [\"name\", \"見本銀行\"], \"result\": \"0608791\\t北海道\\t札幌市中央区"
        "\\t大通西３丁目２　見本銀行　札幌支店\\r\\n1008791\\t東京都\\t千代田区\\t大手町２丁目"
        "３－４　見本銀行　本店\"}\n"
        "{\"query\": [\"name\", \"〒1008790\"], \"result\": \"1008790\\t東京都\\t千代田区\\t"
        "丸の内１丁目１－１　見本商事株式会社　本社\"}\n"
        "{\"query\": [\"name\", \"しんたく 千代田\"], \"result\": \"1008791\\t東京都\\t千代田区"
        "\\t大手町２丁目３－４　見本信託株式会社\"}\n"
        "{\"query\": [\"name\", \"存在しない\"], \"result\": \"該当なし！\"}\n");
}

}  // namespace

namespace {

std::string Repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST_F(NameQueryToolTest, ATermLongerThanAnyFieldFindsNothing) {
    // Longer than the 4,096 bytes a field of the list may hold, in Shift-JIS.
    const std::string kana = Repeat("ア", 2049);
    // 한 has no form in Shift-JIS, so a short term with it is refused with status 1. At this length
    // the term counts as too long to match, and the answer is simply no hit.
    const std::string lacking = Repeat("한", 3000);
    // Each ア takes two bytes in Shift-JIS, so 2,049 of them make 4,098, just over the limit. One
    // such term empties the result even beside 見本銀行, which has hits alone. entries then prints
    // nothing at all, where name and find print 該当なし！.
    const struct {
        std::string args;
        std::string out;
    } cases[] = {
        {"name " + kana, "該当なし！\n"},
        {"name 見本銀行 " + kana, "該当なし！\n"},
        {"name " + lacking, "該当なし！\n"},
        {"find 東京都 千代田区 " + kana, "該当なし！\n"},
        {"entries 東京都 " + kana, ""},
        // Half-width katakana take one byte each: 4,096 of them fit.
        {"name " + Repeat("ｱ", 4096), "該当なし！\n"},
    };
    for (const auto& c : cases) {
        // Only the start of the command is shown on failure, as the terms run to thousands of
        // bytes.
        SCOPED_TRACE(c.args.substr(0, 40));
        const ToolRun run = Query(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // Short text Shift-JIS lacks is still refused as before.
    EXPECT_EQ(Query("name 한").status, 1);

    // A batch of long distinct terms answers each of them.
    std::string input;
    // The number in front makes every term different, so no answer can be taken from an earlier
    // equal query.
    for (int i = 0; i < 40; ++i) input += "name\t" + std::to_string(i) + Repeat("ア", 3000) + "\n";
    input += "name\t見本銀行\n";
    const ToolRun batch = Query("batch", input);
    EXPECT_EQ(batch.status, 0) << batch.err;
    size_t answers = 0;
    // Moves one byte past each match before searching again, otherwise the same one would be found
    // forever. Forty long queries and one short one make 41 answers.
    for (size_t at = 0; (at = batch.out.find("\"result\": ", at)) != std::string::npos; ++at) {
        ++answers;
    }
    EXPECT_EQ(answers, 41u);
    // The short query comes last, so its hit shows that the long terms before it did not disturb
    // the batch.
    EXPECT_NE(batch.out.find("見本銀行　本店"), std::string::npos);
}

}  // namespace
