// Where a copy reads and writes (portable folder or installed copy), the locks that keep copies
// apart, and the system's error texts.

#include "platform/Places.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/Exceptions.h"
#include "platform/System.h"
#include "test_support.h"

namespace {

using apptest::TempDir;

// A user id nobody has; root becomes it to see what an ordinary user sees. Drawn once, so the
// children forked later agree with us on it.
const uid_t kSpareUser =
    static_cast<uid_t>(2'050'000'000u + static_cast<unsigned>(::getpid()) % 1'000'000u);
// The id lies between 2,050,000,000 and 2,050,999,999; process 1,234,567, for example, draws
// 2,050,234,567.
uid_t SpareUser() {
    return kSpareUser;
}

// Runs `work` in a child process as an ordinary user (this one, or the spare user when we are
// root) and returns what it returned.
std::string AsOrdinaryUser(const std::function<std::string()>& work) {
    // The work runs in a child because giving up root cannot be undone, and because the callers
    // change the environment, which must not reach the tests that follow.
    const testfiles::ChildRun run = testfiles::RunInChild([&](int out) {
        if (::geteuid() == 0) {
            const uid_t user = SpareUser();
            // The order matters: the groups and the group id have to change while the process is
            // still root, since setresuid takes away the right to change them. Groups left over
            // from root could open folders to the spare user that an ordinary user may not enter.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                ::setresuid(user, user, user) != 0) {
                return 2;
            }
        }
        const std::string said = work();
        // The answer has to go out in one write; a short write counts as a failure.
        return ::write(out, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 3;
    });
    // A child that was killed or returned 2 or 3 gives this fixed text. It matches none of the
    // expected results, so the caller's comparison fails and shows it.
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return "child failed";
    return run.said;
}

// Gives the test folder to the user AsOrdinaryUser runs as.
void HandOver(const std::string& path) {
    // An ordinary user made the test folder and owns it already; giving files to another user
    // takes root.
    if (::geteuid() != 0) return;
    apptest::Capture(
        {"chown", "-R", std::to_string(SpareUser()) + ":" + std::to_string(SpareUser()), path}, {},
        std::chrono::seconds(10));
}

// --- the system's error texts ---------------------------------------------------------

struct ErrorTextCase {
    int error;
    const char* text;
};

TEST(SystemErrorText, EachCauseHasItsOwnWording) {
    // EACCES and EPERM share one text. ENOENT speaks of the file and ENOTDIR of the path, a
    // difference the create error cases below depend on.
    const ErrorTextCase cases[] = {
        {EACCES, "アクセスが拒否されました。"},
        {EPERM, "アクセスが拒否されました。"},
        {ENOENT, "指定されたファイルが見つかりません。"},
        {ENOTDIR, "指定されたパスが見つかりません。"},
        {ENOSPC, "ディスクに十分な空き領域がありません。"},
        {EROFS, "メディアは書き込み禁止になっています。"},
        {EEXIST, "既に存在するファイルを作成することはできません。"},
        {ENAMETOOLONG, "ファイル名または拡張子が長すぎます。"},
        {ELOOP, "ファイル名を解決できません。"},
        {EMFILE, "開いているファイルが多すぎます。"},
        {ENOMEM, "このコマンドを実行するのに十分な記憶域がありません。"},
        {EIO, "デバイス I/O エラーのため、要求を実行できませんでした。"},
        {EAGAIN, "プロセスはファイルにアクセスできません。別のプロセスが使用中です。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::SystemErrorText(c.error), c.text) << "errno " << c.error;
    }
}

// Turns the exception into a string, because an exception cannot cross from the child process to
// the test while text can.
std::string CreateErrorText(const std::string& path, int error) {
    try {
        platform::ThrowCreateError(path, error);
    } catch (const platform::EFCreateError& e) {
        return e.Message();
    }
    // Reached if ThrowCreateError returns normally; the text then shows up as a mismatch in the
    // test.
    return "no exception";
}

struct CreateErrorCase {
    const char* name;
    mode_t parentMode;   // of the folder that exists
    const char* file;    // below it
    // Handed to ThrowCreateError as it stands; the test does not try to create the file, so a full
    // disk or a read-only file system needs no real one.
    int error;           // what creating the file gave
    const char* reason;  // the end of the message
};
void PrintTo(const CreateErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class CreateErrorTest : public ::testing::TestWithParam<CreateErrorCase> {};

TEST_P(CreateErrorTest, NamesTheRealCause) {
    const auto& c = GetParam();
    TempDir root;
    apptest::MakeDirs(root / "parent", c.parentMode);
    HandOver(root.path());
    ::chmod(root.path().c_str(), 0755);
    const std::string path = root / ("parent/" + std::string(c.file));
    // The same ENOENT can have two reasons. For gone/x.dat below a 0755 parent the path is
    // missing; below a 0555 parent access is refused, because the missing folder could not have
    // been made there either. Telling them apart depends on the caller's rights, and root passes
    // permission checks that stop an ordinary user, hence the child.
    const std::string message = AsOrdinaryUser([&] { return CreateErrorText(path, c.error); });
    EXPECT_EQ(message, "ファイル \"" + path + "\" を作成できません。" + c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateErrorTest,
    ::testing::Values(CreateErrorCase{"MissingFolder", 0755, "gone/x.dat", ENOENT,
                                      "指定されたパスが見つかりません。"},
                      CreateErrorCase{"MissingFolderDeeper", 0755, "gone/further/x.dat", ENOENT,
                                      "指定されたパスが見つかりません。"},
                      CreateErrorCase{"FolderThatCouldNotBeMade", 0555, "gone/x.dat", ENOENT,
                                      "アクセスが拒否されました。"},
                      CreateErrorCase{"Refused", 0555, "x.dat", EACCES,
                                      "アクセスが拒否されました。"},
                      CreateErrorCase{"ReadOnlyFileSystem", 0755, "x.dat", EROFS,
                                      "メディアは書き込み禁止になっています。"},
                      CreateErrorCase{"DiskFull", 0755, "x.dat", ENOSPC,
                                      "ディスクに十分な空き領域がありません。"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- portable folder or installed copy ---------------------------------------------------

struct PlacesCase {
    const char* name;
    // Decides between the two kinds of copy: 0755 lets the owner write and gives a portable one,
    // 0555 refuses even the owner and gives an installed one.
    mode_t programMode;
    // Prepares the test folder (as root, before it is handed over) and the environment.
    std::function<void(const TempDir&)> prepare;
    std::vector<std::pair<const char*, const char*>> env;  // value relative to the test folder
    // "installed|source|own|work|lock|error", paths relative to the test folder.
    std::string expected;
};
void PrintTo(const PlacesCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacesTest : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(PlacesTest, ReadsAndWritesWhereTheUserMay) {
    const auto& c = GetParam();
    TempDir root;
    apptest::MakeDirs(root / "app/data");
    apptest::WriteFile(root / "app/data/JIGYOSYO.CSV", "list");
    apptest::MakeDirs(root / "home", 0700);
    // Runs before the hand-over, so what it makes belongs to the user the child runs as.
    c.prepare(root);
    // The program folder gets its mode after this, when the tree is complete: in a 0555 folder an
    // ordinary user could no longer make the data folder.
    HandOver(root.path());
    ::chmod(root.path().c_str(), 0755);
    ::chmod((root / "app").c_str(), c.programMode);

    // The child starts from an empty environment, so the variables of the session running the
    // tests cannot affect the places; what a case does not list is unset.
    const std::string result = AsOrdinaryUser([&] {
        ::clearenv();
        // A value starting with a slash is passed on unchanged, any other is put below the test
        // folder: "cache" becomes the test folder's path plus "/cache".
        for (const auto& [name, value] : c.env) {
            ::setenv(name, value[0] == '/' ? value : (root / value).c_str(), 1);
        }
        const platform::ProgramPlaces p = platform::ResolvePlaces(root / "app");
        std::string out = p.installed ? "installed" : "portable";
        // Cuts the test folder's path and its slash from the front, as that path is not known in
        // advance. With /tmp/x as the test folder, /tmp/x/app/data loses 7 characters and leaves
        // app/data. A path outside it stays whole and so shows in the comparison.
        for (const std::string* path : {&p.sourceList, &p.ownList, &p.workFolder, &p.lockFolder}) {
            out +=
                "|" + (path->rfind(root.path() + "/", 0) == 0 ? path->substr(root.path().size() + 1)
                                                              : *path);
        }
        // The error is an errno value, 0 when the lock folder can be used.
        return out + "|" + std::to_string(p.lockFolderError);
    });
    EXPECT_EQ(result, c.expected);
}

// For cases that need no preparation; an empty std::function would throw when called.
void Nothing(const TempDir&) {}

// A portable copy reads and writes its list in the program folder and locks the data folder. An
// installed copy reads the program's list until the user has one, but writes to the data home and
// keeps work files and lock in the cache home. In the last three cases the paths come out as usual
// and the final number alone reports the trouble: ENOTDIR for a link or a plain file in the way,
// EACCES for a lock folder with mode 0755.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacesTest,
    ::testing::Values(
        PlacesCase{"WritableFolderIsPortable",
                   0755,
                   Nothing,
                   {{"HOME", "home"}},
                   "portable|app/data/JIGYOSYO.CSV|app/data/JIGYOSYO.CSV|app/data/prefectures|"
                   "app/data|0"},
        PlacesCase{"ReadOnlyFolderIsInstalled",
                   0555,
                   Nothing,
                   {{"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}},
                   "installed|app/data/JIGYOSYO.CSV|data/sorvinda/JIGYOSYO.CSV|"
                   "cache/sorvinda/prefectures|cache/sorvinda|0"},
        PlacesCase{"UsersOwnListComesFirst",
                   0555,
                   [](const TempDir& r) {
                       // The program folder still has its own list here, so the result shows which
                       // of the two is preferred.
                       apptest::MakeDirs(r / "data/sorvinda");
                       apptest::WriteFile(r / "data/sorvinda/JIGYOSYO.CSV", "own");
                   },
                   {{"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}},
                   "installed|data/sorvinda/JIGYOSYO.CSV|data/sorvinda/JIGYOSYO.CSV|"
                   "cache/sorvinda/prefectures|cache/sorvinda|0"},
        PlacesCase{"HomeDefaultsWithoutTheVariables",
                   0555,
                   Nothing,
                   {{"HOME", "home"}},
                   "installed|app/data/JIGYOSYO.CSV|home/.local/share/sorvinda/JIGYOSYO.CSV|"
                   "home/.cache/sorvinda/prefectures|home/.cache/sorvinda|0"},
        PlacesCase{"LockFolderPlantedAsLink",
                   0555,
                   [](const TempDir& r) {
                       // Both the cache folder and the link's target are private and belong to the
                       // user, which leaves the link itself as the reason for ENOTDIR.
                       apptest::MakeDirs(r / "cache", 0700);
                       apptest::MakeDirs(r / "elsewhere", 0700);
                       ::symlink((r / "elsewhere").c_str(), (r / "cache/sorvinda").c_str());
                   },
                   {{"HOME", "home"}, {"XDG_CACHE_HOME", "cache"}},
                   "installed|app/data/JIGYOSYO.CSV|home/.local/share/sorvinda/JIGYOSYO.CSV|"
                   "cache/sorvinda/prefectures|cache/sorvinda|" +
                       std::to_string(ENOTDIR)},
        PlacesCase{"LockFolderOthersMayEnter",
                   0555,
                   [](const TempDir& r) { apptest::MakeDirs(r / "cache/sorvinda", 0755); },
                   {{"HOME", "home"}, {"XDG_CACHE_HOME", "cache"}},
                   "installed|app/data/JIGYOSYO.CSV|home/.local/share/sorvinda/JIGYOSYO.CSV|"
                   "cache/sorvinda/prefectures|cache/sorvinda|" +
                       std::to_string(EACCES)},
        PlacesCase{"CacheHomeIsAFile",
                   0555,
                   [](const TempDir& r) { apptest::WriteFile(r / "cache", ""); },
                   {{"HOME", "home"}, {"XDG_CACHE_HOME", "cache"}},
                   "installed|app/data/JIGYOSYO.CSV|home/.local/share/sorvinda/JIGYOSYO.CSV|"
                   "cache/sorvinda/prefectures|cache/sorvinda|" +
                       std::to_string(ENOTDIR)}),
    [](const auto& info) { return std::string(info.param.name); });

// An installed copy's tree as an ordinary user meets it: a program folder nobody may write to
// and a home of the user's own.
void MakeReadOnlyInstall(const TempDir& root) {
    // The data folder has to be made first, while the program folder can still be written to. It
    // gets no list, as the tests using this tree look at places and modes, not at contents.
    apptest::MakeDirs(root / "app/data");
    apptest::MakeDirs(root / "home", 0700);
    HandOver(root.path());
    ::chmod(root.path().c_str(), 0755);
    ::chmod((root / "app").c_str(), 0555);
}

TEST(Places, RelativeVariablesFallBackToTheHome) {
    TempDir root;
    MakeReadOnlyInstall(root);
    const std::string result = AsOrdinaryUser([&] {
        ::clearenv();
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", "data", 1);
        ::setenv("XDG_CACHE_HOME", "cache", 1);
        // A relative "data" or "cache" would mean a different folder for each folder the program
        // is started from, so neither may appear in the result.
        const auto p = platform::ResolvePlaces(root / "app");
        return p.ownList + "|" + p.lockFolder;
    });
    // The slash operator binds tighter than the plus, so this joins two full paths; the bar
    // between them is the last character of the first literal.
    EXPECT_EQ(result,
              root / "home/.local/share/sorvinda/JIGYOSYO.CSV|" + root / "home/.cache/sorvinda");
}

TEST(Places, MadeLockFolderIsPrivate) {
    TempDir root;
    MakeReadOnlyInstall(root);
    // The returned text is not needed: the test looks at what ResolvePlaces left on disk, and a
    // failed child shows up below as a missing folder.
    AsOrdinaryUser([&] {
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        platform::ResolvePlaces(root / "app");
        return std::string();
    });
    // The home starts empty, so both levels are made by the call and both have to be private.
    for (const char* folder : {"home/.cache", "home/.cache/sorvinda"}) {
        struct stat st {};
        // lstat looks at the entry itself, so a link to a folder would not pass as a folder.
        ASSERT_EQ(::lstat((root / folder).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        // The mask keeps the set-id and sticky bits too, so the mode has to be exactly 0700 with
        // none of them set.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

// --- the folder lock ---------------------------------------------------------------------

TEST(FolderLock, OneHolderAtATime) {
    TempDir root;
    // Held in an optional so that the lock can be released in the middle of the test, by reset().
    std::optional<platform::FolderLock> first(root.path());
    ASSERT_TRUE(first->Owned());
    EXPECT_GE(first->Descriptor(), 0);
    {
        // Refused even within one process. A lock that belongs to the process as a whole, as fcntl
        // record locks do, would let this second one through.
        platform::FolderLock second(root.path());
        EXPECT_FALSE(second.Owned());
        EXPECT_TRUE(second.HeldElsewhere());
        // A lock held by another copy is a normal answer, not a system error, so the error stays
        // 0.
        EXPECT_EQ(second.Error(), 0);
    }
    // Also for a copy that is another process.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child leaves through _exit, which runs no destructors: its copies of the first lock
        // and the test folder are not torn down while the parent still uses them.
        platform::FolderLock other(root.path());
        ::_exit(other.HeldElsewhere() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first.reset();
    // The temporary takes the lock and gives it back at the end of the statement.
    EXPECT_TRUE(platform::FolderLock(root.path()).Owned());
}

TEST(FolderLock, OnlyARealFolder) {
    TempDir root;
    apptest::MakeDirs(root / "real");
    ::symlink((root / "real").c_str(), (root / "link").c_str());
    apptest::WriteFile(root / "file", "");
    struct Case {
        std::string path;
        int error;
    };
    // The link points to a real folder that could be locked, and is refused all the same. A path
    // with nothing there, the empty one included, gives ENOENT; something there that is not a real
    // folder gives ENOTDIR.
    for (const Case& c : {Case{root / "missing", ENOENT}, Case{root / "link", ENOTDIR},
                          Case{root / "file", ENOTDIR}, Case{"", ENOENT}}) {
        platform::FolderLock lock(c.path);
        EXPECT_FALSE(lock.Owned()) << c.path;
        // Keeps "another copy is running" apart from "the folder cannot be locked", which is told
        // by Error() instead.
        EXPECT_FALSE(lock.HeldElsewhere()) << c.path;
        EXPECT_EQ(lock.Error(), c.error) << c.path;
    }
}

// --- the per-user lock has one place, whatever the environment ----------------------------

TEST(UserLockFolder, SameWhateverTheEnvironment) {
    TempDir root;
    apptest::MakeDirs(root / "a", 0700);
    apptest::MakeDirs(root / "b", 0700);
    // For user id 1000 this is /tmp/sorvinda-1000/. The effective id is used, and the slash at the
    // end is part of the value.
    const std::string expected = "/tmp/sorvinda-" + std::to_string(::geteuid()) + "/";
    // The process id keeps this name apart from the lock of a running copy and from other runs of
    // the tests, as all of a user's locks share the one folder.
    const std::string name = "sorvinda-lock-test-" + std::to_string(::getpid());
    // Declared outside the block so that the lock outlives the environment it was taken in; the
    // cases below then compete with it under other settings.
    std::optional<platform::InstanceLock> held;
    {
        apptest::ScopedEnv xdg("XDG_RUNTIME_DIR", root / "a");
        apptest::ScopedEnv tmp("TMPDIR", root / "a");
        ASSERT_EQ(platform::UserLockFolder(), expected);
        held.emplace(name);
        ASSERT_TRUE(held->Owned());
    }
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> tmpdir;
    };
    for (const Case& c : {Case{root / "b", root / "b"}, Case{std::nullopt, root / "b"},
                          Case{root / "b", std::nullopt}, Case{std::nullopt, std::nullopt}}) {
        apptest::ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg);
        apptest::ScopedEnv tmp("TMPDIR", c.tmpdir);
        EXPECT_EQ(platform::UserLockFolder(), expected);
        platform::InstanceLock second(name);
        // The lock could be made in its place, but the name is already held. If the place followed
        // the environment, this second lock would land in another folder and find its name free.
        EXPECT_TRUE(second.Created());
        EXPECT_TRUE(second.AlreadyExists());
    }
    held.reset();
    // Shows that the refusals came from the held lock and not from the lock file, which is still
    // there at this point and is removed next.
    EXPECT_TRUE(platform::InstanceLock(name).Owned());
    ::unlink((expected + name + ".lock").c_str());
    struct stat st {};
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(UserLockFolder, StrangersFolderInItsPlaceIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant a folder for another user";
    const std::string planted = "/tmp/sorvinda-" + std::to_string(SpareUser());
    // Made by root and so owned by root, in the very place where the spare user's lock folder
    // would go.
    apptest::MakeDirs(planted, 0755);
    const std::string result = AsOrdinaryUser([] {
        // What the refusal names: the folder and why.
        const platform::LockFolderState state = platform::UserLockFolderState();
        return "[" + platform::UserLockFolder() + "]" + state.folder + "|" +
               std::to_string(state.error);
    });
    ::rmdir(planted.c_str());
    // The empty brackets are the answer of UserLockFolder(): no folder to use. The state still
    // names the refused place and gives EPERM as the reason, so a message can tell the user both.
    EXPECT_EQ(result, "[]" + planted + "|" + std::to_string(EPERM));
}

// --- the query tool's private folder ------------------------------------------------------

TEST(PrivateTemporaryFolder, MadePrivateInTheTempPathAndRemovedWithItsContents) {
    TempDir root;
    apptest::MakeDirs(root / "tmp", 0700);
    // The temporary path is taken from this variable, which keeps the probe folder inside the test
    // folder.
    apptest::ScopedEnv xdg("XDG_RUNTIME_DIR", root / "tmp");
    std::string path;
    {
        platform::PrivateTemporaryFolder folder("probe-");
        path = folder.Path();
        // Searching from position 0 makes this a test for the prefix; the rest of the name is left
        // open.
        ASSERT_EQ(path.rfind(root / "tmp/probe-", 0), 0u) << path;
        EXPECT_EQ(folder.Error(), 0);
        EXPECT_TRUE(platform::IsPrivateDirectory(path));
        // A folder within a folder, so the removal has to go down more than one level.
        apptest::MakeDirs(path + "/prefectures/deeper");
        apptest::WriteFile(path + "/prefectures/a.dat", "a");
        // A link inside is removed, never followed.
        apptest::WriteFile(root / "outside", "keep");
        ::symlink((root / "outside").c_str(), (path + "/prefectures/link").c_str());
    }
    // The folder object went out of scope just above, and its destructor removed the whole tree.
    EXPECT_FALSE(apptest::Exists(path));
    EXPECT_EQ(apptest::ReadFile(root / "outside"), "keep");
}

// A request to end that comes while the tool works (not waiting for input) acts once the
// folder is gone; one that comes while it waits acts at once. Either way the process ends as
// the signal ends it and leaves nothing behind.
TEST(PrivateTemporaryFolder, ARequestToEndRemovesTheFolderAndEndsTheProcess) {
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting" : "working");
        TempDir root;
        apptest::MakeDirs(root / "tmp", 0700);
        apptest::ScopedEnv xdg("XDG_RUNTIME_DIR", root / "tmp");
        // Needs a process of its own, since the signal is meant to end it. The test then judges by
        // the wait status and by what was written to the pipe.
        const testfiles::ChildRun run = testfiles::RunInChild([&](int report) {
            {
                platform::PrivateTemporaryFolder folder("probe-");
                apptest::MakeDirs(folder.Path() + "/prefectures");
                apptest::WriteFile(folder.Path() + "/prefectures/a.dat", "a");
                // Without this call a request is held back until the folder is dropped; with it
                // the folder is removed and the process ended as soon as the request arrives.
                if (waiting) folder.RemoveAtOnceWhenAskedToEnd();
                ::kill(::getpid(), SIGTERM);
                // Still here: the folder stays until dropped. Or gone already, with the process.
                (void)!::write(report, apptest::Exists(folder.Path()) ? "+" : "-", 1);
                // The sleep leaves ten seconds for the request to act; a "!" in the report means
                // that it did not.
                if (waiting) {
                    ::sleep(10);
                    (void)!::write(report, "!", 1);  // not acted on while waiting
                }
            }  // the folder is dropped here; a pending request ends the process
            // Reached if dropping the folder did not end the process; the run then counts as a
            // normal exit and fails the first check below.
            return 3;
        });
        // The parent has to see a death by signal, not an exit code chosen by a handler.
        ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
        EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
        // When waiting, the process may be gone before its first write, so an empty report is fine
        // there and nothing is asked of it.
        if (!waiting) {
            ASSERT_FALSE(run.said.empty());
            EXPECT_EQ(run.said.back(), '+');  // the work went on to its end
        }
        EXPECT_EQ(run.said.find('!'), std::string::npos);
        // Checked from outside after the process has ended, so it also covers the waiting case,
        // where the end of the block is not reached.
        EXPECT_TRUE(testfiles::ListDir(root / "tmp").empty());
    }
}

}  // namespace
