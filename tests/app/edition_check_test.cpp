/*
 * Tests the folder handshake between the program and its version checker, inside a temporary tree
 * that the fixture builds and enters. The answers are directories: the handshake folder
 * disappearing means carry on, and an `update` directory inside it means an update is coming. The
 * wait tests call `WaitForVerdict` with a predicate in place of a real process and change the
 * folders from the predicate or the pump hook. The start and menu tests run real shell scripts and
 * use the file `ran` to tell whether the checker was started.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "edition/EditionCheck.h"
#include "platform/Application.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using apptest::TempDir;

// Counts the message pumps of the wait and can act at a given pump.
class PumpingApplication final : public platform::TApplication {
  public:
    void ProcessMessages() override {
        // Counted before the hook runs, so the hook sees 1 on the first pump.
        ++pumps;
        if (onPump) onPump(pumps);
    }
    int pumps = 0;
    std::function<void(int)> onPump;
};

class HandshakeTest : public ::testing::Test {
  public:
    std::string Folder() const { return root / "xdg/sorvinda_2"; }
    std::string Marker() const { return root / "xdg/sorvinda_2/update"; }
    std::string Checker() const { return root / "app/sub_program/version_checker"; }
    // A checker script; it runs in the program folder and notes that it ran.
    void WriteChecker(const std::string& body) {
        apptest::WriteScript(Checker(), "echo started >> ran\n" + body);
    }
    bool CheckerRan() const { return apptest::Exists(root / "app/ran"); }

    // Declared first, so it is built before the members that use its path and destroyed after
    // them.
    TempDir root;
    // The program folder and a private temporary directory, made before we move into them.
    bool made =
        (apptest::MakeDirs(root / "xdg", 0700), apptest::MakeDirs(root / "app/sub_program"), true);
    apptest::ScopedEnv xdg{"XDG_RUNTIME_DIR", root / "xdg"};
    // Both variables name the same directory, so a test that changes its mode spoils both at once.
    apptest::ScopedEnv tmpdir{"TMPDIR", root / "xdg"};
    apptest::ScopedCwd cwd{root / "app"};
    PumpingApplication application;
};

// A checker that never ends: only the folders end the wait.
bool CheckerStillRuns() {
    return true;
}

void WriteAnnouncingChecker(HandshakeTest& t) {
    // Plain `mkdir` fails when the parent is absent, so this answer works only if the handshake
    // folder was made before the checker started.
    t.WriteChecker("mkdir \"$XDG_RUNTIME_DIR/sorvinda_2/update\"");
}
void WriteCarryOnChecker(HandshakeTest& t) {
    t.WriteChecker("rm -r \"$XDG_RUNTIME_DIR/sorvinda_2\"");
}

TEST_F(HandshakeTest, PathsLieInThePrivateTemporaryDirectory) {
    EXPECT_EQ(HandshakeFolderPath(), Folder());
    EXPECT_EQ(UpdateMarkerPath(Folder()), Marker());
    EXPECT_EQ(UpdateMarkerPath(""), "");
}

TEST_F(HandshakeTest, PathsThatWouldNotFitAreRefused) {
    // From a shorter root the loop ends at 244 or 245 characters. Adding `/sorvinda_2` (11) gives
    // 255 or 256 for the folder, and `/update` (7) gives 262 or 263 for the marker.
    std::string deep = root / "xdg";
    while (deep.size() < 244) deep += "/d";
    apptest::MakeDirs(deep, 0700);
    // TMPDIR still names the short directory, so the empty path expected below also rules out
    // falling back to it.
    apptest::ScopedEnv longXdg("XDG_RUNTIME_DIR", deep);
    WriteAnnouncingChecker(*this);
    // The folder alone would fit, its marker not: nothing may be created then.
    EXPECT_EQ(HandshakeFolderPath(), "");
    EXPECT_TRUE(RunStartupEditionCheck());
    EXPECT_FALSE(apptest::Exists(deep + "/sorvinda_2"));
    EXPECT_FALSE(CheckerRan());
    // The marker path would be 255 + 7 = 262 characters long.
    EXPECT_EQ(UpdateMarkerPath(std::string(255, 'x')), "");
}

// --- the wait ---------------------------------------------------------------------------

struct WaitCase {
    const char* name;
    std::function<void(const std::string& folder)> prepare;
    Verdict expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitForVerdictTest : public HandshakeTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitForVerdictTest, OnlyDirectoriesCount) {
    GetParam().prepare(Folder());
    // The checker is taken as ended after a few passes, so a wrong reading cannot hang.
    int passes = 0;
    // The predicate is true for four polls and false on the fifth.
    EXPECT_EQ(WaitForVerdict(Folder(), Marker(), [&] { return ++passes < 5; }),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitForVerdictTest,
    ::testing::Values(WaitCase{"NoFolder", [](const std::string&) {}, Verdict::carryOn},
                      WaitCase{"MarkerFolder",
                               [](const std::string& f) { apptest::MakeDirs(f + "/update"); },
                               Verdict::updateComing},
                      WaitCase{"MarkerIsPlainFile",
                               [](const std::string& f) {
                                   apptest::MakeDirs(f);
                                   apptest::WriteFile(f + "/update", "");
                               },
                               Verdict::carryOn},
                      WaitCase{"MarkerIsLinkToFolder",
                               [](const std::string& f) {
                                   // The link's target is a real directory, so a check that
                                   // followed links would wrongly report `updateComing`.
                                   apptest::MakeDirs(f + "/elsewhere");
                                   ::symlink((f + "/elsewhere").c_str(), (f + "/update").c_str());
                               },
                               Verdict::carryOn},
                      WaitCase{"FolderIsPlainFile",
                               [](const std::string& f) { apptest::WriteFile(f, ""); },
                               Verdict::carryOn},
                      WaitCase{"FolderIsLinkToFolderWithMarker",
                               [](const std::string& f) {
                                   // The target holds a genuine marker, so following the link at
                                   // the folder's own path would also give the wrong verdict.
                                   apptest::MakeDirs(f + ".real/update");
                                   ::symlink((f + ".real").c_str(), f.c_str());
                               },
                               Verdict::carryOn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandshakeTest, WaitPumpsMessagesUntilTheAnswerArrives) {
    apptest::MakeDirs(Folder());
    application.onPump = [this](int pump) {
        // The marker appears during pump 50, and the exact count below shows that the wait looks
        // at the folders again before pumping once more.
        if (pump == 50) apptest::MakeDirs(Marker());
    };
    EXPECT_EQ(WaitForVerdict(Folder(), Marker(), CheckerStillRuns), Verdict::updateComing);
    EXPECT_EQ(application.pumps, 50);
}

TEST_F(HandshakeTest, FolderGoneWinsOverAMarkerMadeBefore) {
    apptest::MakeDirs(Folder());
    application.onPump = [this](int pump) {
        // All of these steps happen within one pump, so the wait sees only the end state, in which
        // the folder and its marker are both gone.
        if (pump == 3) {
            apptest::MakeDirs(Marker());
            ::rmdir(Marker().c_str());
            apptest::MakeDirs(Marker());
            std::filesystem::remove_all(Folder());
        }
    };
    EXPECT_EQ(WaitForVerdict(Folder(), Marker(), CheckerStillRuns), Verdict::carryOn);
}

TEST_F(HandshakeTest, CheckerThatEndsWithoutAnsweringEndsTheWaitAndItsFolder) {
    apptest::MakeDirs(Folder());
    int polls = 0;
    EXPECT_EQ(WaitForVerdict(Folder(), Marker(), [&] { return ++polls < 10; }), Verdict::carryOn);
    // Nine polls return true and are each followed by a pump; the tenth returns false and ends the
    // wait without another, hence 10 polls but 9 pumps.
    EXPECT_EQ(polls, 10);
    EXPECT_EQ(application.pumps, 9);
    EXPECT_FALSE(apptest::Exists(Folder()));
}

TEST_F(HandshakeTest, AnswerGivenJustBeforeTheCheckerEndedIsStillRead) {
    apptest::MakeDirs(Folder());
    EXPECT_EQ(WaitForVerdict(Folder(), Marker(),
                             [this] {
                                 // The marker is made in the same call that reports the checker's
                                 // end, so the verdict is right only if the folders are looked at
                                 // once more after that report.
                                 apptest::MakeDirs(Marker());
                                 return false;
                             }),
              Verdict::updateComing);
    // An answered wait leaves the folder in place, unlike one that ends without an answer.
    EXPECT_TRUE(apptest::IsDir(Marker()));
}

// --- the check at start and from the menu ------------------------------------------------

struct CheckCase {
    const char* name;
    std::function<void(HandshakeTest&)> prepare;
    // The start check returns true both for a carry-on answer and for a check that could not be
    // made; `menu` tells the two apart.
    bool startupGoesOn;
    MenuCheckOutcome menu;
    bool checkerRuns;       // at start
    bool folderAfterwards;  // at start
};
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class EditionCheckTest : public HandshakeTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(EditionCheckTest, AtStart) {
    const auto& c = GetParam();
    c.prepare(*this);
    EXPECT_EQ(RunStartupEditionCheck(), c.startupGoesOn);
    EXPECT_EQ(CheckerRan(), c.checkerRuns);
    // A plain file at the folder's path counts as false here, even if it is still there.
    EXPECT_EQ(apptest::IsDir(Folder()), c.folderAfterwards);
}

// A separate test rather than a second call in `AtStart`, so `prepare` works on a fresh tree
// without the folder or `ran` left by the start check.
TEST_P(EditionCheckTest, FromTheMenu) {
    const auto& c = GetParam();
    c.prepare(*this);
    EXPECT_EQ(RunMenuEditionCheck(), c.menu);
}

// No `prepare` for the missing or non-executable checker makes the handshake folder, yet it is
// expected afterwards: the program makes it before trying to launch, and a failed launch at start
// leaves it there.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditionCheckTest,
    ::testing::Values(
        CheckCase{"CheckerAnnouncesUpdate", WriteAnnouncingChecker, false,
                  MenuCheckOutcome::updateComing, true, true},
        CheckCase{"CheckerLetsUsCarryOn", WriteCarryOnChecker, true, MenuCheckOutcome::carryOn,
                  true, false},
        CheckCase{"CheckerSlowToAnswer",
                  [](HandshakeTest& t) {
                      // The delay keeps the folder unanswered for 0.3 seconds, so the wait has to
                      // outlast several looks at it.
                      t.WriteChecker("sleep 0.3; rm -r \"$XDG_RUNTIME_DIR/sorvinda_2\"");
                  },
                  true, MenuCheckOutcome::carryOn, true, false},
        CheckCase{"CheckerEndsWithoutAnswer", [](HandshakeTest& t) { t.WriteChecker("exit 0"); },
                  true, MenuCheckOutcome::carryOn, true, false},
        CheckCase{"CheckerMissing", [](HandshakeTest&) {}, true, MenuCheckOutcome::failed, false,
                  true},
        CheckCase{"CheckerNotExecutable",
                  [](HandshakeTest& t) { apptest::WriteFile(t.Checker(), "#!/bin/sh\n"); }, true,
                  MenuCheckOutcome::failed, false, true},
        CheckCase{"PlainFileInPlaceOfFolder",
                  [](HandshakeTest& t) {
                      // A working checker is installed, so its not running shows that the blocked
                      // folder alone stops the launch.
                      WriteAnnouncingChecker(t);
                      apptest::WriteFile(t.Folder(), "");
                  },
                  true, MenuCheckOutcome::failed, false, false},
        CheckCase{"NoPrivateTemporaryDirectory",
                  [](HandshakeTest& t) {
                      WriteAnnouncingChecker(t);
                      // Shared (sticky) and with a stranger's folder where ours would go.
                      ::chmod((t.root / "xdg").c_str(), 01777);
                      // The name carries the effective user id, and the mode is 0755 instead of
                      // the 0700 given to the private directories.
                      apptest::MakeDirs(t.root / ("xdg/sorvinda-" + std::to_string(::geteuid())),
                                        0755);
                  },
                  true, MenuCheckOutcome::failed, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandshakeTest, LeftoverFolderAtStartIsRemovedAndNoCheckRuns) {
    // Had this checker run, it would have left `ran` and made the start check return false.
    WriteAnnouncingChecker(*this);
    apptest::MakeDirs(Folder() + "/update/deeper");
    apptest::WriteFile(Folder() + "/note", "x");
    EXPECT_TRUE(RunStartupEditionCheck());
    EXPECT_FALSE(apptest::Exists(Folder()));
    EXPECT_FALSE(CheckerRan());
}

TEST_F(HandshakeTest, LeftoverFolderFromTheMenuIsRemovedAndTheCheckRuns) {
    WriteCarryOnChecker(*this);
    // If this old marker survived into the new check, it would be read as `updateComing` instead
    // of the checker's own answer.
    apptest::MakeDirs(Folder() + "/update");
    EXPECT_EQ(RunMenuEditionCheck(), MenuCheckOutcome::carryOn);
    EXPECT_TRUE(CheckerRan());
    EXPECT_FALSE(apptest::Exists(Folder()));
}

TEST_F(HandshakeTest, CheckerThatAnsweredIsReapedNotLeftDead) {
    // The script lives 0.05 seconds past its answer, so the verdict can arrive while the process
    // still runs. Repeated checks must nevertheless leave no dead child behind.
    WriteChecker("rm -r \"$XDG_RUNTIME_DIR/sorvinda_2\"\nsleep 0.05");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(RunMenuEditionCheck(), MenuCheckOutcome::carryOn);
    }
    EXPECT_TRUE(RunStartupEditionCheck());
    EXPECT_EQ(apptest::UnreapedChildren(), 0);
}

TEST_F(HandshakeTest, LeftoverFolderThatCannotBeRemovedFailsTheMenuCheck) {
    WriteCarryOnChecker(*this);
    apptest::MakeDirs(Folder() + "/stuck");
    // Written before the directory loses write permission; afterwards the file cannot be unlinked,
    // so the leftover folder cannot be emptied.
    apptest::WriteFile(Folder() + "/stuck/file", "");
    ::chmod((Folder() + "/stuck").c_str(), 0500);
    // Root bypasses the mode bits, so the removal would succeed and the expected failure could not
    // occur.
    if (::access((Folder() + "/stuck").c_str(), W_OK) == 0) GTEST_SKIP() << "running as root";
    EXPECT_EQ(RunMenuEditionCheck(), MenuCheckOutcome::failed);
    EXPECT_FALSE(CheckerRan());
}

TEST_F(HandshakeTest, SymlinkInTheLeftoverFolderIsRemovedNotFollowed) {
    apptest::MakeDirs(root / "precious");
    // Lies outside the handshake folder, so it would be lost only if the removal went through the
    // link.
    apptest::WriteFile(root / "precious/keep", "x");
    apptest::MakeDirs(Folder());
    ::symlink((root / "precious").c_str(), (Folder() + "/link").c_str());
    // No checker is written here, because a leftover folder ends the start check once it has been
    // cleared.
    EXPECT_TRUE(RunStartupEditionCheck());
    EXPECT_FALSE(apptest::Exists(Folder()));
    EXPECT_TRUE(apptest::Exists(root / "precious/keep"));
}

}  // namespace
