// The query tool's check of an address list, run as a process on the sample office list and a
// small area list beside it: UTF-8 and Shift-JIS lists, with and without a header, to stdout
// or a file, and the ways it is used wrongly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "sample_tool.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::WriteFile;

namespace {

// Runs the query tool as its own process on a list written into the test's folder, then compares
// exit status, stdout, stderr and the files left behind. The fixture writes kAreas under data/
// before a test; kRows goes in, and kChecked and kSummary are what must come out, so these four
// constants change together. Status 0 is a finished check, 1 is wrong use or a missing area list,
// 2 an output that is refused. The signal tests fork the tool themselves, because they need its
// process id while it runs.
std::string Area(const std::string& local, const std::string& code, const std::string& pref,
                 const std::string& city, const std::string& town) {
    return testfiles::AreaRecord(
        {.local = local, .code = code, .prefecture = pref, .city = city, .town = town});
}

// 大通西（１〜１９丁目） covers a range of blocks, so 大通西5丁目 gets 060-0042. 千代田区 has a 以下に掲載がない場合 record,
// which gives 100-0000 to a town not listed, such as 霞が関; 港区 has none, so a test of the city's
// default needs 千代田区 or a new record here. No record is in 大阪府, so that one row finds nothing.
const std::string kAreas =
    Area("01101", "0600042", "北海道", "札幌市中央区", "大通西（１〜１９丁目）") +
    Area("01101", "0600001", "北海道", "札幌市中央区", "北一条西（１〜１９丁目）") +
    Area("13101", "1000000", "東京都", "千代田区", "以下に掲載がない場合") +
    Area("13101", "1000004", "東京都", "千代田区", "大手町") +
    Area("13103", "1050011", "東京都", "港区", "芝公園");

// Name, address, code: an office of the sample list by its name, a town, a wrong code, the
// city's default for a town it does not list, and an address of no known city.
const std::string kRows =
    "見本商事株式会社　札幌支店,北海道札幌市中央区北一条西9丁目1-1,060-8790\r\n"
    ",東京都港区芝公園4-2-8,\r\n"
    ",\"東京都千代田区大手町1-1\",1000005\r\n"
    ",東京都千代田区霞が関1-1,\r\n"
    ",\"大阪府大阪市北区梅田1\",\r\n";
// The input row comes first, its quotes kept, then verdict, code, kind, candidates and the
// record's address. An empty code gives 付与, while 1000005 against 100-0004 gives 不一致. The office
// row's 060-8790 is not in kAreas; it comes from the sample office list.
const std::string kChecked =
    "見本商事株式会社　札幌支店,北海道札幌市中央区北一条西9丁目1-1,060-8790,一致,060-8790,事業所,,"
    "北海道札幌市中央区北一条西９丁目１－１\r\n"
    ",東京都港区芝公園4-2-8,,付与,105-0011,地域,,東京都港区芝公園\r\n"
    ",\"東京都千代田区大手町1-1\",1000005,不一致,100-0004,地域,,東京都千代田区大手町\r\n"
    ",東京都千代田区霞が関1-1,,要確認,100-0000,地域,,東京都千代田区\r\n"
    ",\"大阪府大阪市北区梅田1\",,該当なし,,,,\r\n";
// One line per verdict, zero counts included. The numbers add up to the five rows of kRows, so a
// header row is not counted.
const std::string kSummary = "一致 1\n付与 1\n不一致 1\n候補複数 0\n該当なし 1\n要確認 1\n";

class AddressCheckToolTest : public SampleToolTest {
  protected:
    // The base goes first, because dir is its member. The area list is written anew for each test,
    // so a test may remove it.
    void SetUp() override {
        SampleToolTest::SetUp();
        WriteFile(dir.path() + "/data/utf_ken_all.csv", kAreas);
    }
    std::string List() const { return dir.path() + "/list.csv"; }
};

TEST_F(AddressCheckToolTest, EachEncodingWithAndWithoutHeader) {
    const std::string header = "会社,住所,郵便番号\r\n";
    const std::string addedHeader =
        "会社,住所,郵便番号,判定,郵便番号（確認）,種別,候補,住所（日本郵便）\r\n";
    const struct {
        const char* why;
        std::string in;
        const char* options;
        std::string out;
    } cases[] = {
        {"UTF-8 with a header", header + kRows, "--header", addedHeader + kChecked},
        {"UTF-8 without", kRows, "", kChecked},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + header + kRows, "--header",
         "\xEF\xBB\xBF" + addedHeader + kChecked},
        {"Shift-JIS with a header", Sjis(header + kRows), "--header", Sjis(addedHeader + kChecked)},
        {"Shift-JIS without", Sjis(kRows), "", Sjis(kChecked)},
    };
    for (const auto& c : cases) {
        WriteFile(List(), c.in);
        const ToolRun run =
            Query("check '" + List() + "' --address 2 --code 3 --name 1 " + c.options);
        EXPECT_EQ(run.status, 0) << c.why << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.why;
        // The summary goes to stderr, so stdout holds nothing but the list, and it stays UTF-8
        // even when the list is Shift-JIS.
        EXPECT_EQ(run.err, kSummary) << c.why;
        EXPECT_EQ(ReadFile(List()), c.in) << c.why << ": the list itself is never changed";
    }
}

TEST_F(AddressCheckToolTest, ColumnsJoinedAndWrittenToAFile) {
    // The three columns are joined in the order given before the lookup, so 北海道, 札幌市中央区 and 大通西5丁目
    // make one address. With no code column named, a found address reads 付与.
    WriteFile(List(), "北海道,札幌市中央区,大通西5丁目\n東京都,港区,芝公園\n");
    const std::string out = dir.path() + "/out.csv";
    WriteFile(out, "an older result");
    const ToolRun run = Query("check '" + List() + "' --address 1,2,3 --output '" + out + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(out),
              "北海道,札幌市中央区,大通西5丁目,付与,060-0042,地域,,"
              "北海道札幌市中央区大通西（１〜１９丁目）\n"
              "東京都,港区,芝公園,付与,105-0011,地域,,東京都港区芝公園\n");
    EXPECT_FALSE(Exists(out + ".part"));
}

// The address cut where its record places it: prefecture and city as the list writes them (the
// prefecture even when the address leaves it out), the town and the rest as written.
TEST_F(AddressCheckToolTest, SplitAddsTheAddressCut) {
    // The first address leaves out 北海道, which has to come from the record. The second falls on the
    // city's default, so its town is empty and 霞が関1-1 goes to the rest. The third finds no record:
    // seven empty columns follow the verdict and the last holds the whole address, so no text is
    // lost.
    WriteFile(List(),
              "住所\n札幌市中央区大通西５丁目１－２　大通ビル３Ｆ\n東京都千代田区霞が関1-1\n"
              "大阪市北区梅田1\n");
    const ToolRun run = Query("check '" + List() + "' --address 1 --header --split");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "住所,判定,郵便番号（確認）,種別,候補,住所（日本郵便）,都道府県,市区町村,町域,番地以降\n"
        "札幌市中央区大通西５丁目１－２　大通ビル３Ｆ,付与,060-0042,地域,,"
        "北海道札幌市中央区大通西（１〜１９丁目）,北海道,札幌市中央区,大通西,"
        "５丁目１－２　大通ビル３Ｆ\n"
        "東京都千代田区霞が関1-1,要確認,100-0000,地域,,東京都千代田区,東京都,千代田区,,"
        "霞が関1-1\n"
        "大阪市北区梅田1,該当なし,,,,,,,,大阪市北区梅田1\n");
}

TEST_F(AddressCheckToolTest, WrongUseAndUnreadableFiles) {
    WriteFile(List(), kRows);
    // The length is passed because the text holds NUL bytes, at which a plain literal would end:
    // the mark, a and the comma take two bytes each, 6 in all. The literal is split after \xFE
    // because the letter a would be read as another hex digit.
    WriteFile(dir.path() + "/utf16.csv", std::string("\xFF\xFE"
                                                     "a\0,\0",
                                                     6));
    // The second member is a piece of the expected message, so the wording around it may change.
    // kRows has three columns, which makes 4 the first number that is missing. hard.csv is a
    // second name for the list, so comparing paths as text would not show that the output is the
    // list itself.
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"check '" + List() + "'", "--address"},
        {"check --address 2", "--address"},
        {"check '" + List() + "' --address", "needs a value"},
        {"check '" + List() + "' --address 0", "column numbers"},
        {"check '" + List() + "' --address 2,", "column numbers"},
        {"check '" + List() + "' --address x", "column numbers"},
        {"check '" + List() + "' --address 2 --code -1", "column number"},
        {"check '" + List() + "' --address 2 --colour", "unexpected"},
        {"check '" + List() + "' '" + List() + "' --address 2", "unexpected"},
        {"check '" + dir.path() + "/missing.csv' --address 2", "not a file"},
        {"check '" + dir.path() + "' --address 2", "not a file"},
        {"check '" + dir.path() + "/utf16.csv' --address 2", "UTF-16"},
        {"check '" + dir.path() + "/utf16le.csv' --address 2",
         "is UTF-16 text; save it as CSV in UTF-8 or Shift-JIS first"},
        {"check '" + List() + "' --address 2 --output '" + List() + "'", "the list itself"},
        {"check '" + List() + "' --address 2 --output '" + dir.path() + "/hard.csv'",
         "the list itself"},
        {"check '" + List() + "' --address 999999", "no column 999999"},
        {"check '" + List() + "' --address 2 --code 4", "no column 4"},
    };
    // Five characters in 10 bytes and no byte order mark. The file and the hard link are made
    // after the table, which holds just their paths, but before the first run needs them.
    WriteFile(dir.path() + "/utf16le.csv", std::string("a\0,\0b\0\r\0\n\0", 10));
    ASSERT_EQ(::link(List().c_str(), (dir.path() + "/hard.csv").c_str()), 0);
    for (const auto& c : cases) {
        const ToolRun run = Query(c.args);
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << "\n" << run.err;
    }
    EXPECT_EQ(ReadFile(List()), kRows);
}

TEST_F(AddressCheckToolTest, WithoutAnAreaListSaysHowToImportOne) {
    std::remove((dir.path() + "/data/utf_ken_all.csv").c_str());
    WriteFile(List(), kRows);
    const ToolRun run = Query("check '" + List() + "' --address 2");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("import"), std::string::npos) << run.err;
}

// What another user may plant beside the result, or what the result's name may already be:
// the list and every other file stay as they were, the result is whole and as private as the
// list.
TEST_F(AddressCheckToolTest, TheResultNeverGoesThroughAPlantedNameAndIsAsPrivateAsTheList) {
    const std::string out = dir.path() + "/out.csv";
    const std::string kResult =
        "北海道,札幌市中央区,大通西5丁目,付与,060-0042,地域,,"
        "北海道札幌市中央区大通西（１〜１９丁目）\n"
        "東京都,港区,芝公園,付与,105-0011,地域,,東京都港区芝公園\n";
    const std::string kList = "北海道,札幌市中央区,大通西5丁目\n東京都,港区,芝公園\n";
    // plant runs after the list is written, because two cases link to it. resultMode is the list's
    // mode narrowed by that of an older result: a 0600 list over a 0644 result gives 0600, and so
    // does a 0644 list over a 0600 result.
    const struct {
        const char* why;
        std::function<void()> plant;
        std::string list;
        mode_t listMode;
        mode_t resultMode;
    } cases[] = {
        {"the list named as the result's old temporary", [&] {}, out + ".part", 0644, 0644},
        {"a link to the list at the old temporary's name",
         [&] { ::symlink(List().c_str(), (out + ".part").c_str()); }, List(), 0644, 0644},
        {"a hard link to the list there", [&] { ::link(List().c_str(), (out + ".part").c_str()); },
         List(), 0644, 0644},
        {"an empty file anybody may write there",
         [&] {
             WriteFile(out + ".part", "");
             ::chmod((out + ".part").c_str(), 0666);
         },
         List(), 0600, 0600},
        {"a private list's result replacing a shared one",
         [&] {
             WriteFile(out, "older");
             ::chmod(out.c_str(), 0644);
         },
         List(), 0600, 0600},
        {"a private result replaced for a shared list",
         [&] {
             WriteFile(out, "older");
             ::chmod(out.c_str(), 0600);
         },
         List(), 0644, 0600},
    };
    for (const auto& c : cases) {
        // Clears what the case before left. The match is on .csv anywhere in the name, so
        // out.csv.part goes too, while the area list stays, being inside the data folder.
        for (const std::string& name : ListDir(dir.path())) {
            if (name.find(".csv") != std::string::npos) ::unlink((dir.path() + "/" + name).c_str());
        }
        WriteFile(c.list, kList);
        ::chmod(c.list.c_str(), c.listMode);
        const std::string planted = c.list == out + ".part" ? "" : (out + ".part");
        c.plant();
        const std::string plantedBytes = planted.empty() ? "" : ReadFile(planted);
        const ToolRun run = Query("check '" + c.list + "' --address 1,2,3 --output '" + out + "'");
        EXPECT_EQ(run.status, 0) << c.why << "\n" << run.err;
        EXPECT_EQ(ReadFile(c.list), kList) << c.why;
        EXPECT_EQ(ReadFile(out), kResult) << c.why;
        // lstat does not follow a link, so a symbolic link at the result's name fails the
        // regular-file check, where stat would report its target.
        struct stat st {};
        ASSERT_EQ(::lstat(out.c_str(), &st), 0) << c.why;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.why;
        EXPECT_EQ(st.st_mode & 0777, c.resultMode) << c.why;
        if (!planted.empty()) {
            EXPECT_EQ(ReadFile(planted), plantedBytes) << c.why;
        }
        for (const std::string& name : ListDir(dir.path())) {
            EXPECT_NE(name.rfind(".out.csv.", 0), 0u) << c.why << ": " << name << " left";
        }
    }
}

// A device or a FIFO is written to as stdout would be, never replaced; a folder or a socket
// is refused before anything is read.
TEST_F(AddressCheckToolTest, AnOutputThatIsNoFileIsWrittenToOrRefused) {
    WriteFile(List(), "東京都,港区,芝公園\n");
    const std::string result = "東京都,港区,芝公園,付与,105-0011,地域,,東京都港区芝公園\n";
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The read end is opened first, because the tool refuses a FIFO nobody reads, and without
    // blocking, because no writer has started yet. O_CLOEXEC keeps the descriptor from the tool,
    // which would otherwise hold a read end itself.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ToolRun run = Query("check '" + List() + "' --address 1,2,3 --output '" + fifo + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    // One byte is kept back so that the zeroed buffer ends the string. The row is 76 bytes, which
    // a pipe holds, so the tool can finish before it is read here.
    char got[256] = {};
    EXPECT_EQ(::read(reader, got, sizeof got - 1), static_cast<ssize_t>(result.size()));
    EXPECT_EQ(std::string(got), result);
    ::close(reader);

    run = Query("check '" + List() + "' --address 1,2,3 --output /dev/null");
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const std::string socketPath = dir.path() + "/socket";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::mkdir((dir.path() + "/folder").c_str(), 0755);
    // The FIFO is the one that worked above; its reader has been closed since, so now it is
    // refused. These refusals end with status 2, where wrong arguments end with 1.
    const struct {
        std::string output;
        const char* says;
    } refused[] = {
        {dir.path() + "/folder", "cannot take the result: it is a folder"},
        {socketPath, "cannot take the result: it is a socket"},
        {fifo, "nothing reads from it"},
    };
    for (const auto& c : refused) {
        run = Query("check '" + List() + "' --address 1,2,3 --output '" + c.output + "'");
        EXPECT_EQ(run.status, 2) << c.output;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    ::close(sock);
    EXPECT_EQ(ListDir(dir.path() + "/folder"), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(List()), "東京都,港区,芝公園\n");
}

// Joined as often as it is named, the address would be 東京都港区芝公園 three times over.
TEST_F(AddressCheckToolTest, AColumnNamedTwiceIsReadOnce) {
    WriteFile(List(), "x,東京都港区芝公園\n");
    const ToolRun run = Query("check '" + List() + "' --address 2,2,2");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "x,東京都港区芝公園,付与,105-0011,地域,,東京都港区芝公園\n");
}

// Asked to end while it writes a result, the check removes its temporary and ends as the
// signal would; killed outright, what it left goes with the next run.
class AddressCheckSignalTest : public AddressCheckToolTest,
                               public ::testing::WithParamInterface<int> {
  protected:
    // The names of the result's temporaries in the folder.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        for (const std::string& name : ListDir(dir.path())) {
            if (name.rfind(".out.csv.", 0) == 0) found.push_back(name);
        }
        return found;
    }
};

TEST_P(AddressCheckSignalTest, TheTemporaryGoesWithTheRun) {
    const int signal = GetParam();
    std::string rows;
    // 400000 rows of 27 bytes make about 10.8 MB, to keep the check busy long enough for the
    // signal to arrive while it writes.
    for (int i = 0; i < 400000; ++i) rows += "東京都港区芝公園" + std::to_string(i % 9 + 1) + ",\n";
    WriteFile(List(), rows);
    const std::string out = dir.path() + "/out.csv";
    WriteFile(out, "older");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Both outputs go to /dev/null, so the summary does not mix with the test's own. If exec
    // fails, _exit skips the test program's exit handlers, and status 127 then fails the
    // WIFSIGNALED check.
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(SORVINDA_QUERY_TOOL, SORVINDA_QUERY_TOOL, "--data", dir.path().c_str(), "check",
                List().c_str(), "--address", "1", "--output", out.c_str(), nullptr);
        ::_exit(127);
    }
    // Under way once its temporary holds a first block.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < until) {
        for (const std::string& name : Temporaries()) {
            struct stat st {};
            // A stat that fails counts as not yet, since the temporary may be gone between listing
            // and looking. An empty file does not count either.
            writing =
                writing || (::stat((dir.path() + "/" + name).c_str(), &st) == 0 && st.st_size > 0);
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, signal);
    // The child is signalled and waited for before the assertion on writing, so a run that never
    // got under way leaves no process behind.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(writing) << "the check wrote nothing";
    // A handler that cleaned up and then called exit would fail here: the parent has to see death
    // by the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "it ended by itself: " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(ReadFile(out), "older");
    // SIGKILL cannot be caught, so the one temporary is still there. A short run to the same
    // output then has to remove it, because the check after this block expects none for all four
    // signals.
    if (signal == SIGKILL) {
        EXPECT_EQ(Temporaries().size(), 1u);
        WriteFile(List(), "東京都港区芝公園1,\n");
        const ToolRun run = Query("check '" + List() + "' --address 1 --output '" + out + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(out), "東京都港区芝公園1,,付与,105-0011,地域,,東京都港区芝公園\n");
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, AddressCheckSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

}  // namespace
