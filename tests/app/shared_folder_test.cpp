// Copies of the program that meet on one working folder, the query tool beside a window, and an
// installed, read-only copy run by an ordinary user: the built programs as processes on a
// private X server, as a user would meet them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using apptest::TempDir;

constexpr auto kTimeout = 20s;

enum class Search { byPlace, byCode };

// An environment of our own: this process's, without `removed`, with `entries` put in place.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& removed,
                                            const std::vector<std::string>& entries) {
    std::vector<std::string> env;
    for (const std::string& entry : apptest::EnvironmentWith(entries)) {
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(removed.begin(), removed.end(), name) == removed.end()) env.push_back(entry);
    }
    return env;
}

// The names in a folder, in order.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names = testfiles::ListDir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// A user id nobody has, for running a copy as another user; only root can switch to it.
uid_t SpareUser() {
    return static_cast<uid_t>(2'000'000'000u + static_cast<unsigned>(::getpid()) % 1'000'000u);
}

class SharedFolderTest : public apptest::PortableCopyTest,
                         public apptest::DrivesDesktop<SharedFolderTest> {
  public:
    void TearDown() override {
        if (spareUserUsed) {
            std::error_code ignored;
            std::filesystem::remove_all("/tmp/sorvinda-" + std::to_string(SpareUser()), ignored);
        }
    }

    std::vector<std::string> Environment(const std::vector<std::string>& removed = {},
                                         const std::vector<std::string>& entries = {}) const {
        return EnvironmentWithout(removed, DesktopEntries(entries));
    }

    apptest::Process Start(const std::vector<std::string>& env, const std::string& exe = {}) {
        return apptest::Process(exe.empty() ? App() + "/Sorvinda" : exe, {}, env,
                                root / "elsewhere");
    }
    // The same as another user; the process keeps the id, as setpriv replaces itself.
    apptest::Process StartAs(uid_t user, const std::vector<std::string>& env,
                             const std::string& exe) {
        spareUserUsed = true;
        const std::string id = std::to_string(user);
        return apptest::Process("/usr/bin/setpriv",
                                {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", exe},
                                env, "/");
    }

    // Refused with the "already running" box (or another error box) and exit code 1.
    std::optional<int> Refused(apptest::Process& copy) const {
        const std::string box = WaitForWindow("エラー", copy.pid());
        if (box.empty()) return std::nullopt;
        EXPECT_TRUE(Windows("Sorvinda", copy.pid()).empty());
        Answer(box);
        return copy.Wait(kTimeout);
    }

    // One search from a window just opened, with the keyboard: the first prefecture (which
    // reads that prefecture's file), or the code of an office in the sample list (which reads
    // the files whose range holds it). True when the copy still runs and showed no exception
    // box; a box shown is answered.
    bool AnswersASearch(apptest::Process& copy, Search search) const {
        const std::string main = WaitForWindow("Sorvinda", copy.pid());
        if (main.empty()) return false;
        // The first radio button has the focus at the start.
        if (search == Search::byPlace) {
            Keys(main, {"Tab", "Down"});
        } else {
            // Down chooses the code search and puts the focus in the code field.
            Keys(main, {"Down", "0", "6", "0", "8", "7", "9", "1", "Tab", "space"});
        }
        bool box = false;
        apptest::WaitUntil(
            [&] {
                for (const auto& shown : Windows("例外 - Sorvinda", copy.pid())) {
                    box = true;
                    Answer(shown);
                }
                return box;
            },
            2s);
        return !box && !copy.Poll().has_value();
    }

    std::optional<int> Exit(apptest::Process& copy) const {
        const std::string main = WaitForWindow("Sorvinda", copy.pid());
        if (main.empty()) return std::nullopt;
        apptest::WaitUntil(
            [&] {
                Keys(main, {"ctrl+e"});
                return copy.Wait(3s).has_value();
            },
            kTimeout);
        return copy.Poll();
    }

    bool spareUserUsed = false;
};

// --- one copy per user, whatever its environment ----------------------------------------

struct EnvironmentCase {
    const char* name;
    std::vector<std::string> removed;
    std::vector<std::string> entries;  // relative folders are made private under the test's
};
void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondEnvironmentTest : public SharedFolderTest,
                              public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(SecondEnvironmentTest, SecondCopyIsRefusedAndTheFirstStillAnswers) {
    apptest::Process first = Start(Environment());
    ASSERT_FALSE(WaitForWindow("Sorvinda", first.pid()).empty());
    ASSERT_TRUE(apptest::IsDir(Prefectures()));
    const auto filesBefore = Entries(Prefectures());

    std::vector<std::string> entries;
    for (const std::string& entry : GetParam().entries) {
        const auto eq = entry.find('=');
        const std::string folder = root / entry.substr(eq + 1);
        apptest::MakeDirs(folder, 0700);
        entries.push_back(entry.substr(0, eq + 1) + folder);
    }
    apptest::Process second = Start(Environment(GetParam().removed, entries));
    EXPECT_EQ(Refused(second), 1);

    // Nothing of the first copy's was touched.
    EXPECT_EQ(Entries(Prefectures()), filesBefore);
    EXPECT_TRUE(AnswersASearch(first, Search::byPlace));
    EXPECT_EQ(Exit(first), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondEnvironmentTest,
    ::testing::Values(
        EnvironmentCase{"OtherRuntimeDir", {}, {"XDG_RUNTIME_DIR=runtime2"}},
        EnvironmentCase{"OtherTmpdirAndNoRuntimeDir", {"XDG_RUNTIME_DIR"}, {"TMPDIR=tmp2"}},
        EnvironmentCase{"NeitherVariable", {"XDG_RUNTIME_DIR", "TMPDIR"}, {}},
        EnvironmentCase{"BothOther", {}, {"XDG_RUNTIME_DIR=runtime3", "TMPDIR=tmp3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- one copy per working folder, whoever its user ---------------------------------------

TEST_F(SharedFolderTest, OtherUserOnTheSamePortableFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a copy as another user";
    // A folder shared by a group of users: every one of them may write to it.
    for (const std::string& folder : {root.path(), App(), App() + "/data"}) {
        ::chmod(folder.c_str(), 0777);
    }
    apptest::Process first = Start(Environment());
    ASSERT_FALSE(WaitForWindow("Sorvinda", first.pid()).empty());
    const auto filesBefore = Entries(Prefectures());

    apptest::MakeDirs(root / "other", 0700);
    ASSERT_EQ(::chown((root / "other").c_str(), SpareUser(), SpareUser()), 0);
    apptest::Process second =
        StartAs(SpareUser(),
                Environment({}, {"HOME=" + root / "other", "XDG_RUNTIME_DIR=" + root / "other",
                                 "TMPDIR=" + root / "other"}),
                App() + "/Sorvinda");
    EXPECT_EQ(Refused(second), 1);

    EXPECT_EQ(Entries(Prefectures()), filesBefore);
    EXPECT_TRUE(AnswersASearch(first, Search::byPlace));
    EXPECT_EQ(Exit(first), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

TEST_F(SharedFolderTest, KilledCopyIsTakenOverAndItsStaleFilesRebuilt) {
    apptest::Process first = Start(Environment());
    ASSERT_FALSE(WaitForWindow("Sorvinda", first.pid()).empty());
    const auto files = Entries(Prefectures());
    ASSERT_FALSE(files.empty());
    const std::string file = Prefectures() + "/" + files.front();
    const std::string content = apptest::ReadFile(file);
    ASSERT_FALSE(content.empty());
    first.Kill();
    ASSERT_TRUE(first.Wait(kTimeout).has_value());
    // What a killed copy leaves: its folder, with a file that no longer says what the list says.
    apptest::WriteFile(file, "stale");

    apptest::Process next = Start(Environment());
    ASSERT_FALSE(WaitForWindow("Sorvinda", next.pid()).empty());
    EXPECT_TRUE(Windows("エラー", next.pid()).empty());
    EXPECT_EQ(apptest::ReadFile(file), content);
    EXPECT_TRUE(AnswersASearch(next, Search::byPlace));
    EXPECT_EQ(Exit(next), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

class SearchTest : public SharedFolderTest, public ::testing::WithParamInterface<Search> {};

TEST_P(SearchTest, SearchWhoseFilesWereTakenAwayShowsTheExceptionBox) {
    // What another copy ending did to a running one: the searches above must see it.
    apptest::Process program = Start(Environment());
    ASSERT_FALSE(WaitForWindow("Sorvinda", program.pid()).empty());
    ASSERT_TRUE(AnswersASearch(program, GetParam()));
    Exit(program);

    apptest::Process next = Start(Environment());
    ASSERT_FALSE(WaitForWindow("Sorvinda", next.pid()).empty());
    for (const std::string& name : Entries(Prefectures())) {
        ::unlink((Prefectures() + "/" + name).c_str());
    }
    EXPECT_FALSE(AnswersASearch(next, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Searches, SearchTest, ::testing::Values(Search::byPlace, Search::byCode),
                         [](const auto& info) {
                             return std::string(info.param == Search::byPlace ? "ByPlace"
                                                                              : "ByCode");
                         });

// --- the query tool beside a window ---------------------------------------------------

TEST_F(SharedFolderTest, QueryToolBesideARunningWindowLeavesItsFilesAlone) {
    apptest::Process window = Start(Environment());
    ASSERT_FALSE(WaitForWindow("Sorvinda", window.pid()).empty());
    const auto files = Entries(Prefectures());
    ASSERT_FALSE(files.empty());
    const std::string first = apptest::ReadFile(Prefectures() + "/" + files.front());

    struct Query {
        std::vector<std::string> words;
        const char* expected;
    };
    for (const Query& query :
         {Query{{"code", "0608791"}, "見本銀行　札幌支店"}, Query{{"prefectures"}, "北海道"},
          Query{{"cities", "北海道"}, "札幌市中央区"}}) {
        std::vector<std::string> argv{QUERY_TOOL, "--data", App()};
        argv.insert(argv.end(), query.words.begin(), query.words.end());
        const auto out = apptest::Capture(argv, Environment(), kTimeout);
        ASSERT_TRUE(out.has_value()) << query.words.front();
        EXPECT_NE(out->find(query.expected), std::string::npos)
            << query.words.front() << ": " << *out;
    }
    // Its own folder is gone, the window's is as it was.
    EXPECT_EQ(Entries(root / "tmp"), std::vector<std::string>{});
    EXPECT_EQ(Entries(Prefectures()), files);
    EXPECT_EQ(apptest::ReadFile(Prefectures() + "/" + files.front()), first);
    EXPECT_TRUE(AnswersASearch(window, Search::byPlace));
    EXPECT_EQ(Exit(window), 0);
}

class QueryToolSignalTest : public SharedFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(QueryToolSignalTest, PrivateFolderGoesWhenTheToolIsAskedToEnd) {
    const int signal = GetParam();
    const std::string input = root / "input";
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    // Kept open for writing, so the batch waits for more.
    const int writer = ::open(input.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    apptest::Process tool(
        "/bin/sh", {"-c", "exec \"$0\" --data \"$1\" batch < \"$2\"", QUERY_TOOL, App(), input},
        Environment(), root.path());
    std::string folder;
    ASSERT_TRUE(apptest::WaitUntil(
        [&] {
            const auto names = Entries(root / "tmp");
            if (names.size() == 1) folder = root / ("tmp/" + names.front());
            return !folder.empty() && !Entries(folder + "/prefectures").empty();
        },
        kTimeout));
    ::kill(tool.pid(), signal);
    EXPECT_EQ(tool.Wait(kTimeout), -signal);
    ::close(writer);
    EXPECT_FALSE(apptest::Exists(folder));
    EXPECT_EQ(Entries(root / "tmp"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, QueryToolSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

// --- an installed copy, read-only, run by an ordinary user --------------------------------

TEST_F(SharedFolderTest, ReadOnlyInstallationRunsForAnOrdinaryUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "no ordinary user to run as: the test is not root";
    const std::string prefix = root / "usr";
    ASSERT_TRUE(
        apptest::Capture({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix}, {}, 60s))
        << "cmake --install failed";
    // Read-only for everybody but root, as a package manager leaves it.
    ASSERT_TRUE(apptest::Capture({"chmod", "-R", "a-w", prefix}, {}, 10s));
    ::chmod(root.path().c_str(), 0755);

    const uid_t user = SpareUser();
    const std::string home = root / "home";
    const std::string runtime = root / "run";
    for (const std::string& folder : {home, runtime}) {
        apptest::MakeDirs(folder, 0700);
        ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    }
    // A session of the user's own: no variables of ours, only its home, runtime folder,
    // display and a UTF-8 locale (without one, box titles cannot be found by name).
    const std::vector<std::string> env{"HOME=" + home,           "XDG_RUNTIME_DIR=" + runtime,
                                       "DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                                       "PATH=/usr/bin:/bin",     "LANG=C.UTF-8"};

    const std::string cache = home + "/.cache/sorvinda";
    // Both searches in the window, each in a copy of its own, started through bin/.
    for (const Search search : {Search::byPlace, Search::byCode}) {
        apptest::Process window = StartAs(user, env, prefix + "/bin/sorvinda");
        ASSERT_FALSE(WaitForWindow("Sorvinda", window.pid()).empty());
        EXPECT_TRUE(Windows("エラー", window.pid()).empty());
        EXPECT_FALSE(Entries(cache + "/prefectures").empty());
        struct stat st {};
        ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_TRUE(AnswersASearch(window, search));
        EXPECT_EQ(Exit(window), 0);
        EXPECT_TRUE(apptest::IsDir(cache));
        EXPECT_EQ(Entries(cache), std::vector<std::string>{});
    }

    // And from the shell, by code and by place.
    const std::string id = std::to_string(user);
    const std::vector<std::string> as{"/usr/bin/setpriv",
                                      "--reuid=" + id,
                                      "--regid=" + id,
                                      "--clear-groups",
                                      "--",
                                      prefix + "/bin/sorvinda-query"};
    auto code = as;
    code.insert(code.end(), {"code", "9808790"});
    const auto byCode = apptest::Capture(code, env, kTimeout);
    ASSERT_TRUE(byCode.has_value());
    EXPECT_NE(byCode->find("見本電気株式会社　仙台支店"), std::string::npos) << *byCode;
    auto place = as;
    place.insert(place.end(), {"cities", "宮城県"});
    const auto byPlace = apptest::Capture(place, env, kTimeout);
    ASSERT_TRUE(byPlace.has_value());
    EXPECT_NE(byPlace->find("仙台市青葉区"), std::string::npos) << *byPlace;
    EXPECT_EQ(Entries(cache), std::vector<std::string>{});
    // A link planted where the user's cache folder goes: refused, and nothing written there.
    ASSERT_EQ(::rmdir(cache.c_str()), 0);
    apptest::MakeDirs(root / "planted", 0777);
    ASSERT_EQ(::symlink((root / "planted").c_str(), cache.c_str()), 0);
    apptest::Process refused = StartAs(user, env, prefix + "/bin/sorvinda");
    EXPECT_EQ(Refused(refused), 1);
    EXPECT_EQ(Entries(root / "planted"), std::vector<std::string>{});

    // Nothing was written into the installation.
    EXPECT_EQ(Entries(prefix + "/share/sorvinda"),
              (std::vector<std::string>{"JIGYOSYO.CSV", "about.dat"}));
}

}  // namespace
