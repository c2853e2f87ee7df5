/*
 * Checks the platform layer against real directories, processes and pipes: the choice of a
 * per-user temporary folder, the named instance lock, starting programs and noticing their end,
 * and cutting a pipe into lines. Table-driven cases first let a prepare function fill a fresh
 * TempDir, then point environment variables or the working directory at it, and only then call the
 * platform function. Those settings belong to the whole process, so scoped objects put them back
 * even when an ASSERT leaves a test early. Wherever another process must make progress, the tests
 * poll with a five-second limit.
 */
#include "platform/System.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "platform/InputLines.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using apptest::TempDir;

// Decimal effective user id, the last part of the private subfolder's name: for id 1000 the folder
// is "sorvinda-1000".
std::string Uid() {
    return std::to_string(::geteuid());
}

// --- the user's own temporary directory -------------------------------------------------

struct TempPathCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Prepares the test folder.
    std::function<void(const TempDir&)> prepare;
    // False removes the variable for the test, so a value inherited from the machine cannot decide
    // the outcome.
    bool setXdg;
    bool setTmpdir;
    std::string expected;  // relative to the test folder; empty for "none can be had"
};
// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const TempPathCase& c, std::ostream* os) {
    *os << c.name;
}

class TempPathTest : public ::testing::TestWithParam<TempPathCase> {};

// The root folder is declared before the scoped variables, so they are restored before it is
// deleted.
TEST_P(TempPathTest, ChoosesOnlyDirectoriesNobodyElseControls) {
    const auto& c = GetParam();
    TempDir root;
    c.prepare(root);
    apptest::ScopedEnv xdg("XDG_RUNTIME_DIR",
                           c.setXdg ? std::optional<std::string>(root / "xdg") : std::nullopt);
    apptest::ScopedEnv tmp("TMPDIR",
                           c.setTmpdir ? std::optional<std::string>(root / "tmp") : std::nullopt);
    // An empty expectation must stay empty: joined to root it would name the test folder instead
    // of "no directory". The others keep their final slash, because the comparison is exact.
    const std::string expected = c.expected.empty() ? "" : root / c.expected;
    EXPECT_EQ(platform::GetTempPath(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TempPathTest,
    ::testing::Values(TempPathCase{"PrivateRuntimeDir",
                                   [](const TempDir& r) { apptest::MakeDirs(r / "xdg", 0700); },
                                   true, false, "xdg/"},
                      TempPathCase{"RuntimeDirPreferredOverTmpdir",
                                   [](const TempDir& r) {
                                       // Both folders are equally private, so only the order of
                                       // preference can decide.
                                       apptest::MakeDirs(r / "xdg", 0700);
                                       apptest::MakeDirs(r / "tmp", 0700);
                                   },
                                   true, true, "xdg/"},
                      TempPathCase{"GroupWritableRuntimeDirFallsBackToPrivateTmpdir",
                                   [](const TempDir& r) {
                                       // Differs from the case above only in the group bits.
                                       // MakeDirs sets the mode with chmod, so the umask cannot
                                       // strip the group's write bit and spoil the case.
                                       apptest::MakeDirs(r / "xdg", 0770);
                                       apptest::MakeDirs(r / "tmp", 0700);
                                   },
                                   true, true, "tmp/"},
                      TempPathCase{"RuntimeDirAsSymlinkIsNotTrusted",
                                   [](const TempDir& r) {
                                       // The link's target is itself a 0700 folder, so a check
                                       // that followed the link would accept it; the refusal has
                                       // to come from the link.
                                       apptest::MakeDirs(r / "real", 0700);
                                       ::symlink((r / "real").c_str(), (r / "xdg").c_str());
                                       apptest::MakeDirs(r / "tmp", 0700);
                                   },
                                   true, true, "tmp/"},
                      TempPathCase{"SharedStickyTmpdirGetsPrivateSubfolder",
                                   [](const TempDir& r) { apptest::MakeDirs(r / "tmp", 01777); },
                                   false, true, "tmp/sorvinda-" + Uid() + "/"},
                      TempPathCase{"PlantedSubfolderWithLooseModeIsRefused",
                                   [](const TempDir& r) {
                                       apptest::MakeDirs(r / "tmp", 01777);
                                       // Name and owner are what the function would choose itself;
                                       // just the 0755 mode is wrong. The expected result is
                                       // empty, not the shared folder above it.
                                       apptest::MakeDirs(r / ("tmp/sorvinda-" + Uid()), 0755);
                                   },
                                   false, true, ""},
                      TempPathCase{"PlantedSymlinkSubfolderIsRefused",
                                   [](const TempDir& r) {
                                       apptest::MakeDirs(r / "tmp", 01777);
                                       // Again a private target, so only noticing the link can
                                       // lead to the refusal.
                                       apptest::MakeDirs(r / "elsewhere", 0700);
                                       ::symlink((r / "elsewhere").c_str(),
                                                 (r / ("tmp/sorvinda-" + Uid())).c_str());
                                   },
                                   false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TempPath, WorldWritableNonStickyTmpdirIsNotUsed) {
    TempDir root;
    apptest::MakeDirs(root / "tmp", 0777);
    apptest::ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    apptest::ScopedEnv tmp("TMPDIR", root / "tmp");
    // The fallback is the system's /tmp; leave it as it was found.
    const std::string fallback = "/tmp/sorvinda-" + Uid();
    // Recorded before the call, which may create the folder. The later rmdir removes it only if it
    // was absent before, and rmdir fails on a folder that has contents.
    const bool hadFallback = apptest::Exists(fallback);
    const std::string result = platform::GetTempPath();
    if (!hadFallback) ::rmdir(fallback.c_str());
    // Others could rename entries there, so nothing of ours is made in it.
    EXPECT_EQ(result.rfind(root.path(), 0), std::string::npos) << result;
    EXPECT_FALSE(apptest::Exists(root / ("tmp/sorvinda-" + Uid())));
}

// --- the instance lock ----------------------------------------------------------------

class InstanceLockTest : public ::testing::Test {
  protected:
    // Mode 0700 gives the lock file the kind of folder that the temporary path tests accept.
    void SetUp() override { apptest::MakeDirs(root / "xdg", 0700); }
    // Each call makes a separate holder. Used as a temporary, as in Lock().Owned(), the holder is
    // destroyed at the end of that expression and does not disturb later checks.
    platform::InstanceLock Lock(std::string_view name = "Sorvinda") const {
        return platform::InstanceLock(root / "xdg", name);
    }
    TempDir root;
};

// All holders live in one process, so the lock must conflict between separate holders and not
// merely between processes. Losing the race still gives a usable handle: Created and AlreadyExists
// are both true, Owned is false.
TEST_F(InstanceLockTest, SecondHolderSeesItAlreadyExistsUntilReleasedOrClosed) {
    platform::InstanceLock first = Lock("Sorvinda");
    ASSERT_TRUE(first.Created());
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_TRUE(first.Owned());
    EXPECT_TRUE(apptest::Exists(root / "xdg/Sorvinda.lock"));
    {
        platform::InstanceLock second = Lock("Sorvinda");
        EXPECT_TRUE(second.Created());
        EXPECT_TRUE(second.AlreadyExists());
        EXPECT_FALSE(second.Owned());
    }
    // Taken while the first lock is still held, which shows that different names do not block each
    // other.
    platform::InstanceLock other = Lock("SomethingElse");
    EXPECT_TRUE(other.Owned());

    first.Release();
    EXPECT_FALSE(first.Owned());
    {
        // The first object still exists here, so Release alone must have freed the name. The block
        // ends this holder before the next one tries.
        platform::InstanceLock third = Lock("Sorvinda");
        EXPECT_TRUE(third.Owned());
    }
    platform::InstanceLock afterClose = Lock("Sorvinda");
    EXPECT_TRUE(afterClose.Owned());
    // Unlike Release, which is checked through Owned, Close must also make Created false; the next
    // line shows that the name is free again.
    afterClose.Close();
    EXPECT_FALSE(afterClose.Created());
    EXPECT_TRUE(Lock().Owned());
}

TEST_F(InstanceLockTest, PlantedSymlinkOrNoTempDirMeansNoHandle) {
    // The link leads to an existing ordinary file, so opening through it would work; no handle may
    // result all the same.
    apptest::WriteFile(root / "target", "");
    ::symlink((root / "target").c_str(), (root / "xdg/Sorvinda.lock").c_str());
    EXPECT_FALSE(Lock().Created());

    // No folder at all.
    EXPECT_FALSE(platform::InstanceLock("", "Sorvinda").Created());
}

TEST_F(InstanceLockTest, KilledHolderNeverBlocksTheNextStart) {
    // A forked child holds the lock as a running copy would; killing it must free the lock.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit or a signal. Returning would run the fixture's cleanup
    // in the copy and delete the folder the parent is still using.
    if (child == 0) {
        platform::InstanceLock held = Lock("Sorvinda");
        if (!held.Owned()) ::_exit(3);
        ::pause();
        ::_exit(0);
    }
    ASSERT_TRUE(apptest::WaitUntil([this] { return Lock().AlreadyExists(); }, 5s));
    ::kill(child, SIGKILL);
    // Once waitpid has returned, the child's descriptors are closed, so the next check does not
    // race with its death.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(Lock().Owned());
}

// The lock is held while the program is started, so a descriptor passed on to it would keep the
// lock after the holder here is gone.
TEST_F(InstanceLockTest, ProgramsWeStartDoNotKeepTheLock) {
    TempDir work;
    // Sleeps well past the check below, so the program is still alive when the lock is tried
    // again.
    apptest::WriteScript(work / "sleeper", "sleep 10");
    apptest::ScopedCwd cwd(work.path());
    pid_t child = -1;
    {
        platform::InstanceLock held = Lock("Sorvinda");
        ASSERT_TRUE(held.Owned());
        ASSERT_GT(platform::ShellExecute("sleeper", &child), 32);
    }
    EXPECT_TRUE(Lock().Owned());
    ::kill(child, SIGKILL);
    EXPECT_TRUE(apptest::WaitUntil([child] { return platform::ChildHasEnded(child); }, 5s));
}

// --- starting a program ---------------------------------------------------------------

struct SpawnCase {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    const char* file;
    bool starts;
};
void PrintTo(const SpawnCase& c, std::ostream* os) {
    *os << c.name;
}

class ShellExecuteTest : public ::testing::TestWithParam<SpawnCase> {};

// Follows the Windows ShellExecute convention, where a result above 32 means success and 0 to 32
// an error.
TEST_P(ShellExecuteTest, ReportsAboveThirtyTwoOnlyWhenTheProgramStarted) {
    const auto& c = GetParam();
    TempDir work;
    // Made for every case, so "Missing" fails for want of the file and not of its folder.
    apptest::MakeDirs(work / "sub_program");
    c.prepare(work);
    apptest::ScopedCwd cwd(work.path());
    // A value no real child has; a failed start must leave it untouched.
    pid_t child = -1;
    const auto result = platform::ShellExecute(c.file, &child);
    if (c.starts) {
        ASSERT_GT(result, 32);
        ASSERT_GT(child, 0);
        // The output file is complete only after the script has ended, so the wait must come
        // before reading it.
        ASSERT_TRUE(apptest::WaitUntil([child] { return platform::ChildHasEnded(child); }, 5s));
        // It ran in our working directory.
        EXPECT_EQ(apptest::ReadFile(work / "ran"), work.path() + "\n");
    } else {
        EXPECT_LE(result, 32);
        EXPECT_GE(result, 0);
        EXPECT_EQ(child, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellExecuteTest,
    ::testing::Values(SpawnCase{"ExecutableScript",
                                [](const TempDir& w) {
                                    apptest::WriteScript(w / "sub_program/tool", "pwd > ran");
                                },
                                "sub_program/tool", true},
                      SpawnCase{"Missing", [](const TempDir&) {}, "sub_program/tool", false},
                      SpawnCase{"NotExecutable",
                                [](const TempDir& w) {
                                    apptest::WriteFile(w / "sub_program/tool", "#!/bin/sh\n");
                                },
                                "sub_program/tool", false},
                      SpawnCase{"Directory",
                                [](const TempDir& w) { apptest::MakeDirs(w / "sub_program/tool"); },
                                "sub_program/tool", false},
                      SpawnCase{"NoInterpreterLine",
                                [](const TempDir& w) {
                                    // Executable, but without "#!" the kernel refuses it. A shell,
                                    // or execvp, would run it through sh instead; this case
                                    // demands that no such fallback happens.
                                    apptest::WriteFile(w / "sub_program/tool", "pwd > ran\n", 0755);
                                },
                                "sub_program/tool", false},
                      SpawnCase{"EmptyName", [](const TempDir&) {}, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildHasEnded, TrueOnlyOnceTheChildIsGone) {
    TempDir work;
    // Loops until a file named "go" appears, so the test decides when the child ends and the first
    // check cannot come too late.
    apptest::WriteScript(work / "waiter", "while [ ! -e go ]; do sleep 0.02; done");
    apptest::ScopedCwd cwd(work.path());
    pid_t child = -1;
    ASSERT_GT(platform::ShellExecute("waiter", &child), 32);
    EXPECT_FALSE(platform::ChildHasEnded(child));
    apptest::WriteFile(work / "go", "");
    EXPECT_TRUE(apptest::WaitUntil([child] { return platform::ChildHasEnded(child); }, 5s));
}

// Lines come as they are written: whole ones without waiting, a part only once its LF (or
// the end) has come; what is waiting is told without taking it.
TEST(InputLines, GivesWholeLinesAsTheyComeAndTellsWhatIsWaiting) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Room for all that is written below, longer than one block of the reader.
    ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 1 << 18), 1 << 18);
    platform::InputLines input(fds[0]);
    // Writer and reader share one thread, so a write that overfilled the pipe would block for
    // good. The largest text is 100007 bytes, within the 262144 asked for above.
    const auto put = [&](const std::string& text) {
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    std::string line;
    EXPECT_FALSE(input.Waiting());
    EXPECT_FALSE(input.Next(line, false));
    // Holds two whole lines, "one\r" and an empty one, plus the start of a third. Only LF ends a
    // line; the CR stays in the text.
    put("one\r\n\ntw");
    EXPECT_TRUE(input.Waiting());
    ASSERT_TRUE(input.Next(line, false));
    EXPECT_EQ(line, "one\r");
    ASSERT_TRUE(input.Next(line, false));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(input.Waiting());  // "tw" is no line yet
    EXPECT_FALSE(input.Next(line, false));
    // Completes "tw" to "two", adds a line of 100000 characters, and leaves "last" without its LF.
    put("o\n" + std::string(100000, 'x') + "\nlast");
    ASSERT_TRUE(input.Next(line, false));
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(input.Next(line, true));
    EXPECT_EQ(line, std::string(100000, 'x'));
    // The write end is still open, so "last" could yet grow and the input has not ended.
    EXPECT_FALSE(input.Ended());
    ::close(fds[1]);
    ASSERT_TRUE(input.Next(line, true));
    EXPECT_EQ(line, "last");
    EXPECT_TRUE(input.Ended());
    // After the end even a call that may wait returns false at once instead of blocking.
    EXPECT_FALSE(input.Next(line, true));
    EXPECT_FALSE(input.Waiting());
    ::close(fds[0]);
}

}  // namespace
