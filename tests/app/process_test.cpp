// The built program in a copy of the portable folder, on a private X server: dialogs are found
// by their captions and answered with xdotool, exit codes are checked.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using apptest::TempDir;

constexpr auto kTimeout = 20s;

class ProgramTest : public apptest::PortableCopyTest, public apptest::DrivesDesktop<ProgramTest> {
  public:
    std::string Checker() const { return App() + "/sub_program/version_checker"; }
    std::string Handshake() const { return root / "tmp/sorvinda_2"; }

    // A checker of the test's making, in place of the real one; it notes each run.
    void WriteChecker(const std::string& body) {
        apptest::WriteScript(Checker(), "echo run >> \"" + (root / "checker-runs") + "\"\n" +
                                            "D=\"$XDG_RUNTIME_DIR/sorvinda_2\"\n" + body);
    }
    int CheckerRuns() const {
        const std::string runs = apptest::ReadFile(root / "checker-runs");
        return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
    }

    std::vector<std::string> Environment() const { return DesktopEnvironment(); }

    // Started from another folder, as a desktop shortcut would.
    apptest::Process Start(const std::string& exe = {}) const {
        return apptest::Process(exe.empty() ? App() + "/Sorvinda" : exe, {}, Environment(),
                                root / "elsewhere");
    }

    void UseMenu(pid_t pid, const std::vector<std::string>& keys) const {
        const std::string main = WaitForWindow("Sorvinda", pid);
        ASSERT_FALSE(main.empty());
        Keys(main, keys);
    }

    // Ends a running copy with the Exit command's shortcut; returns its exit code.
    std::optional<int> Exit(apptest::Process& program) const {
        const std::string main = WaitForWindow("Sorvinda", program.pid());
        if (main.empty()) return std::nullopt;
        apptest::WaitUntil(
            [&] {
                if (!Gone(main)) Keys(main, {"ctrl+e"});
                return program.Wait(3s).has_value();
            },
            kTimeout);
        return program.Poll();
    }
};

TEST_F(ProgramTest, StartsFromAnyFolderThroughALinkAndEndsClean) {
    ASSERT_EQ(::symlink((App() + "/Sorvinda").c_str(), (root / "elsewhere/link").c_str()), 0);
    apptest::Process program = Start(root / "elsewhere/link");
    ASSERT_FALSE(WaitForWindow("Sorvinda", program.pid()).empty());
    // The data folder beside the executable, not the one of the start-in folder.
    EXPECT_TRUE(apptest::IsDir(Prefectures()));
    EXPECT_FALSE(apptest::Exists(root / "elsewhere/data"));
    // The real checker with the shipped edition file lets us carry on and clears its folder.
    EXPECT_FALSE(apptest::Exists(Handshake()));
    EXPECT_EQ(Exit(program), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
    EXPECT_FALSE(apptest::Exists(Handshake()));
}

TEST_F(ProgramTest, SecondStartIsRefusedAndTheFirstGoesOn) {
    apptest::Process first = Start();
    const std::string main = WaitForWindow("Sorvinda", first.pid());
    ASSERT_FALSE(main.empty());

    apptest::Process second = Start();
    const std::string box = WaitForWindow("エラー", second.pid());
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(Windows("Sorvinda", second.pid()).empty());
    Answer(box);
    EXPECT_EQ(second.Wait(kTimeout), 1);

    EXPECT_FALSE(first.Poll().has_value());
    EXPECT_EQ(Windows("Sorvinda", first.pid()), std::vector<std::string>{main});
    EXPECT_TRUE(apptest::IsDir(Prefectures()));
    EXPECT_EQ(Exit(first), 0);
}

TEST_F(ProgramTest, LockThatCannotBeMadeEndsTheStart) {
    // The per-user lock has one fixed place for each user. Only another user's place can be
    // spoilt without disturbing copies of ours: a stranger's folder where that user's would go.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a copy as another user";
    const std::string user =
        std::to_string(2'100'000'000u + static_cast<unsigned>(::getpid()) % 1'000'000u);
    const std::string planted = "/tmp/sorvinda-" + user;
    apptest::MakeDirs(planted, 0755);
    for (const std::string& folder : {root.path(), App(), App() + "/data"}) {
        ::chmod(folder.c_str(), 0777);
    }
    apptest::MakeDirs(root / "run", 0700);
    ::chown((root / "run").c_str(), std::stoul(user), std::stoul(user));
    apptest::Process program(
        "/usr/bin/setpriv",
        {"--reuid=" + user, "--regid=" + user, "--clear-groups", "--", App() + "/Sorvinda"},
        apptest::EnvironmentWith({"DISPLAY=" + x.display(), "TMPDIR=" + root / "run",
                                  "XDG_RUNTIME_DIR=" + root / "run", "QT_QPA_PLATFORM=xcb"}),
        root / "elsewhere");
    const std::string box = WaitForWindow("エラー", program.pid());
    ::rmdir(planted.c_str());
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(Windows("Sorvinda", program.pid()).empty());
    Answer(box);
    EXPECT_EQ(program.Wait(kTimeout), 1);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

TEST_F(ProgramTest, SecondStartIsRefusedWhileTheFirstIsInItsCheck) {
    WriteChecker("while [ ! -e \"$D/go\" ]; do sleep 0.05; done\nrm -r \"$D\"");
    apptest::Process first = Start();
    ASSERT_TRUE(apptest::WaitUntil([&] { return CheckerRuns() == 1; }, kTimeout));

    apptest::Process second = Start();
    const std::string box = WaitForWindow("エラー", second.pid());
    ASSERT_FALSE(box.empty());
    Answer(box);
    EXPECT_EQ(second.Wait(kTimeout), 1);

    // Still waiting for its verdict: no window, no data yet.
    EXPECT_FALSE(first.Poll().has_value());
    EXPECT_TRUE(Windows("Sorvinda", first.pid()).empty());
    EXPECT_FALSE(apptest::Exists(Prefectures()));
    apptest::WriteFile(Handshake() + "/go", "");
    EXPECT_EQ(Exit(first), 0);
    EXPECT_EQ(CheckerRuns(), 1);
}

TEST_F(ProgramTest, UpdateAnnouncedAtStartEndsWithoutAnyWindow) {
    WriteChecker("mkdir \"$D/update\"");
    apptest::Process program = Start();
    bool windowSeen = false;
    apptest::WaitUntil(
        [&] {
            windowSeen = windowSeen || !Windows("Sorvinda", program.pid()).empty();
            return program.Poll().has_value();
        },
        kTimeout);
    EXPECT_EQ(program.Poll(), 0);
    EXPECT_FALSE(windowSeen);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
    EXPECT_TRUE(apptest::IsDir(Handshake() + "/update"));
}

TEST_F(ProgramTest, RealCheckerWithNewerEditionTellsTheUserAndTheProgramEnds) {
    apptest::WriteFile(App() + "/sub_program/edition.txt", "5.1.0\nhttps://example.org/sorvinda\n");
    apptest::Process program = Start();
    EXPECT_EQ(program.Wait(kTimeout), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
    EXPECT_TRUE(apptest::IsDir(Handshake() + "/update"));
    // The checker's own window stays until the user has read it.
    const std::string notice = WaitForWindow("最新版の確認 - Sorvinda");
    ASSERT_FALSE(notice.empty());
    Answer(notice);
    EXPECT_TRUE(
        apptest::WaitUntil([&] { return Windows("最新版の確認 - Sorvinda").empty(); }, kTimeout));
    // The next start clears the announcement's folder and runs without a check.
    apptest::Process next = Start();
    ASSERT_FALSE(WaitForWindow("Sorvinda", next.pid()).empty());
    EXPECT_FALSE(apptest::Exists(Handshake()));
    EXPECT_EQ(Exit(next), 0);
}

TEST_F(ProgramTest, PlainFileNamedUpdateIsNoAnnouncement) {
    WriteChecker(": > \"$D/update\"\nwhile [ ! -e \"$D/go\" ]; do sleep 0.05; done\nrm -r \"$D\"");
    apptest::Process program = Start();
    ASSERT_TRUE(
        apptest::WaitUntil([&] { return apptest::Exists(Handshake() + "/update"); }, kTimeout));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(program.Poll().has_value());
    EXPECT_TRUE(Windows("Sorvinda", program.pid()).empty());
    apptest::WriteFile(Handshake() + "/go", "");
    EXPECT_EQ(Exit(program), 0);
    EXPECT_FALSE(apptest::Exists(Handshake()));
}

TEST_F(ProgramTest, MissingCheckerAtStartAndFromTheMenuThenLeftoverFolderAtNextStart) {
    ::unlink(Checker().c_str());
    apptest::Process program = Start();
    ASSERT_FALSE(WaitForWindow("Sorvinda", program.pid()).empty());
    EXPECT_TRUE(Windows("エラー", program.pid()).empty());
    EXPECT_TRUE(apptest::IsDir(Handshake()));

    // The menu command fails with its box; the item is enabled again, so it works twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UseMenu(program.pid(), {"alt+h", "l"});
        const std::string box = WaitForWindow("エラー", program.pid());
        ASSERT_FALSE(box.empty()) << "attempt " << attempt;
        Answer(box);
        ASSERT_TRUE(
            apptest::WaitUntil([&] { return Windows("エラー", program.pid()).empty(); }, kTimeout));
        EXPECT_TRUE(apptest::IsDir(Handshake()));
    }
    EXPECT_EQ(Exit(program), 0);

    // The next start clears the leftover folder and makes no check in that run.
    WriteChecker("mkdir \"$D/update\"");
    apptest::Process next = Start();
    ASSERT_FALSE(WaitForWindow("Sorvinda", next.pid()).empty());
    EXPECT_FALSE(apptest::Exists(Handshake()));
    EXPECT_EQ(CheckerRuns(), 0);
    EXPECT_EQ(Exit(next), 0);
}

TEST_F(ProgramTest, MenuCheckCarriesOnThenClosesOnAnnouncedUpdate) {
    // Carries on at start and at the first menu check, announces at the second.
    WriteChecker("if [ -e \"" + (root / "announce") +
                 "\" ]; then mkdir \"$D/update\"; else rm -r \"$D\"; fi");
    apptest::Process program = Start();
    ASSERT_FALSE(WaitForWindow("Sorvinda", program.pid()).empty());
    EXPECT_EQ(CheckerRuns(), 1);

    UseMenu(program.pid(), {"alt+h", "l"});
    ASSERT_TRUE(apptest::WaitUntil([&] { return CheckerRuns() == 2; }, kTimeout));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(program.Poll().has_value());
    EXPECT_FALSE(apptest::Exists(Handshake()));

    apptest::WriteFile(root / "announce", "");
    UseMenu(program.pid(), {"alt+h", "l"});
    EXPECT_EQ(program.Wait(kTimeout), 0);
    EXPECT_EQ(CheckerRuns(), 3);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

TEST_F(ProgramTest, PlainFileInPlaceOfTheHandshakeFolder) {
    WriteChecker("mkdir \"$D/update\"");
    apptest::WriteFile(Handshake(), "not a folder");
    apptest::Process program = Start();
    ASSERT_FALSE(WaitForWindow("Sorvinda", program.pid()).empty());
    EXPECT_TRUE(Windows("エラー", program.pid()).empty());

    UseMenu(program.pid(), {"alt+h", "l"});
    const std::string box = WaitForWindow("エラー", program.pid());
    ASSERT_FALSE(box.empty());
    Answer(box);
    EXPECT_EQ(Exit(program), 0);
    EXPECT_EQ(CheckerRuns(), 0);
    EXPECT_EQ(apptest::ReadFile(Handshake()), "not a folder");
}

TEST_F(ProgramTest, DataFailureAtStartShowsTheExceptionDialogThenEnds) {
    ::unlink((App() + "/data/JIGYOSYO.CSV").c_str());
    apptest::Process program = Start();
    const std::string box = WaitForWindow("例外 - Sorvinda", program.pid());
    ASSERT_FALSE(box.empty());
    Answer(box);
    // Any further box of the failing start is answered too; the program must then end.
    apptest::WaitUntil(
        [&] {
            for (const auto& more : Windows("例外 - Sorvinda", program.pid())) Answer(more);
            return program.Poll().has_value();
        },
        kTimeout);
    EXPECT_EQ(program.Poll(), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

TEST_F(ProgramTest, EndRequestFromTheSessionClosesCleanly) {
    apptest::Process program = Start();
    ASSERT_FALSE(WaitForWindow("Sorvinda", program.pid()).empty());
    ASSERT_TRUE(apptest::IsDir(Prefectures()));
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.Wait(kTimeout), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

TEST_F(ProgramTest, OtherThrownValueDuringStartShowsTheStandardDisplayThenEnds) {
    // A list far larger than the memory the program may use: the allocation fails with a
    // value outside the platform's exception family, which nothing below the entry catches.
    ASSERT_EQ(::truncate((App() + "/data/JIGYOSYO.CSV").c_str(), 1LL << 40), 0);
    apptest::Process program("/bin/sh",
                             {"-c", "ulimit -v 8388608 && exec \"$0\"", App() + "/Sorvinda"},
                             Environment(), root / "elsewhere");
    const std::string box = WaitForWindow("Sorvinda", program.pid());
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(Windows("例外 - Sorvinda", program.pid()).empty());
    Answer(box);
    EXPECT_EQ(program.Wait(kTimeout), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

TEST_F(ProgramTest, KilledCopyDoesNotBlockTheNextStart) {
    apptest::Process first = Start();
    ASSERT_FALSE(WaitForWindow("Sorvinda", first.pid()).empty());
    first.Kill();
    // Killed in the middle of an import: its half-written list, whose lock died with it.
    apptest::WriteFile(App() + "/data/.JIGYOSYO.CSV.Ab12Cd", "half a list");
    apptest::Process second = Start();
    ASSERT_FALSE(WaitForWindow("Sorvinda", second.pid()).empty());
    EXPECT_TRUE(Windows("エラー", second.pid()).empty());
    EXPECT_FALSE(apptest::Exists(App() + "/data/.JIGYOSYO.CSV.Ab12Cd"));
    EXPECT_EQ(Exit(second), 0);
}

TEST_F(ProgramTest, ManyStartsAtOnceLeaveExactlyOneRunning) {
    constexpr int kStarts = 20;
    std::vector<apptest::Process> programs;
    for (int i = 0; i < kStarts; ++i) programs.push_back(Start());

    auto ended = [&] {
        int n = 0;
        for (auto& p : programs) n += p.Poll().has_value() ? 1 : 0;
        return n;
    };
    // Every refused copy shows its box; answer them as they come.
    apptest::WaitUntil(
        [&] {
            for (const auto& box : Windows("エラー")) Answer(box);
            return ended() == kStarts - 1;
        },
        60s);
    int refused = 0;
    apptest::Process* runner = nullptr;
    for (auto& p : programs) {
        if (!p.Poll()) {
            runner = &p;
        } else if (*p.Poll() == 1) {
            ++refused;
        }
    }
    EXPECT_EQ(refused, kStarts - 1);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(Exit(*runner), 0);
}

TEST_F(ProgramTest, CtrlFOpensTheOfficeSearchAndEscClosesIt) {
    apptest::Process program = Start();
    const std::string main = WaitForWindow("Sorvinda", program.pid());
    ASSERT_FALSE(main.empty());
    std::string search;
    apptest::WaitUntil(
        [&] {
            Keys(main, {"ctrl+f"});
            search = WaitForWindow("郵便番号を探す", program.pid());
            return !search.empty();
        },
        kTimeout);
    ASSERT_FALSE(search.empty());
    apptest::WaitUntil(
        [&] {
            if (!Gone(search)) Keys(search, {"Escape"});
            return apptest::WaitUntil([&] { return Gone(search); }, 2s);
        },
        kTimeout);
    EXPECT_TRUE(Gone(search));
    EXPECT_FALSE(program.Poll().has_value());
    EXPECT_EQ(Exit(program), 0);
    EXPECT_FALSE(apptest::Exists(Prefectures()));
}

}  // namespace
