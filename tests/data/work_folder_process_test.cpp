// The query tool over crafted program folders: whatever stands at or in data/prefectures, every
// byte outside the program's own files is as it was after the run.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "test_support.h"
#include "tool_process.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Everything under a folder: type, permission bits, owner, and the bytes or the link target.
using Tree = std::map<std::string, std::string>;

void Walk(const std::string& root, const std::string& rel, Tree& tree) {
    for (const std::string& name : testing_support::ListDir(root + rel)) {
        const std::string path = rel + "/" + name;
        struct stat st {};
        if (::lstat((root + path).c_str(), &st) != 0) continue;
        std::string& entry = tree[path];
        entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink((root + path).c_str(), target, sizeof target);
            entry += "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            entry += ReadFile(root + path);
        } else if (S_ISDIR(st.st_mode)) {
            Walk(root, path, tree);
        }
    }
}

Tree Snapshot(const std::string& root) {
    Tree tree;
    Walk(root, "", tree);
    return tree;
}

// Removes an entry and everything below it from a snapshot.
void Forget(Tree& tree, const std::string& path) {
    for (auto it = tree.begin(); it != tree.end();) {
        it =
            it->first == path || it->first.starts_with(path + "/") ? tree.erase(it) : std::next(it);
    }
}

const std::string kCode = "1008791";
const std::string kAnswer =
    "東京都千代田区大手町２丁目３－４　見本銀行　本店\n東京都千代田区大手町２丁目３－４　見本"
    "共済会\n東京都千代田区大手町２丁目３－４　見本信託株式会社\n";

// A program folder beside a private folder of the user's that must never be touched.
struct Place {
    TempDir root;
    std::string prog = root / "prog";
    std::string work = prog + "/data/prefectures";
    std::string victim = root / "victim";
    Place() {
        ::chmod(root.path().c_str(), 0755);
        ::mkdir(prog.c_str(), 0755);
        ::mkdir((prog + "/data").c_str(), 0755);
        WriteFile(prog + "/data/JIGYOSYO.CSV",
                  ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/data/JIGYOSYO.CSV"));
        ::mkdir(victim.c_str(), 0700);
        WriteFile(victim + "/東京都.dat", "precious");
    }
};

struct FolderCase {
    const char* name;
    std::function<void(Place&)> craft;
    int status;
    const char* shown;              // in stderr; empty: the answer on stdout
    std::vector<std::string> gone;  // the program's own leftovers it removes
};

TEST(WorkFolderProcess, EveryByteOutsideTheProgramsOwnFilesIsKept) {
    const FolderCase cases[] = {
        {"no folder", [](Place&) {}, 0, "", {}},
        {"link to another folder",
         [](Place& p) { ::symlink(p.victim.c_str(), p.work.c_str()); },
         2,
         "prefectures/北海道.dat\" を作成できません。アクセスが拒否されました。",
         {}},
        {"regular file",
         [](Place& p) { WriteFile(p.work, "notes"); },
         2,
         "prefectures/北海道.dat\" を作成できません。指定されたパスが見つかりません。",
         {}},
        {"folder others may write to",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             ::chmod(p.work.c_str(), 0777);
             WriteFile(p.work + "/notes.txt", "mine");
         },
         2,
         "prefectures/北海道.dat\" を作成できません。アクセスが拒否されました。",
         {}},
        {"foreign files",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             WriteFile(p.work + "/notes.txt", "mine");
             ::mkdir((p.work + "/sub").c_str(), 0755);
             WriteFile(p.work + "/sub/deep.txt", "deep");
             ::symlink(p.victim.c_str(), (p.work + "/victim").c_str());
         },
         0,
         "",
         {}},
        {"leftovers of a killed run",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             WriteFile(p.work + "/東京都.dat", "1008791,x,stale\r\n");
             WriteFile(p.work + "/北海道.dat", "stale");
         },
         0,
         "",
         {"/prog/data/prefectures"}},
        {"leftovers and foreign files",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             WriteFile(p.work + "/東京都.dat", "1008791,x,stale\r\n");
             WriteFile(p.work + "/notes.txt", "mine");
         },
         0,
         "",
         {"/prog/data/prefectures/東京都.dat"}},
        {"a leftover the list no longer has",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             WriteFile(p.work + "/沖縄県.dat", "old list");
         },
         0,
         "",
         {}},
        {"hard link named like a prefecture file",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             ::link((p.victim + "/東京都.dat").c_str(), (p.work + "/東京都.dat").c_str());
         },
         0,
         "",
         {"/prog/data/prefectures"}},
        {"link named like a prefecture file",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             ::symlink((p.victim + "/東京都.dat").c_str(), (p.work + "/東京都.dat").c_str());
         },
         2,
         "prefectures/東京都.dat\" を作成できません。アクセスが拒否されました。",
         {}},
        {"folder named like a prefecture file",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             ::mkdir((p.work + "/東京都.dat").c_str(), 0755);
         },
         2,
         "prefectures/東京都.dat\" を作成できません。アクセスが拒否されました。",
         {}},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        c.craft(place);
        Tree expected = Snapshot(place.root.path());
        for (const std::string& path : c.gone) Forget(expected, path);
        const tool_process::Run run = tool_process::Query(place.prog, {"code", kCode});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.shown == '\0') {
            EXPECT_EQ(run.out, kAnswer);
        } else {
            EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("例外（EFCreateError）"), std::string::npos) << run.err;
        }
        EXPECT_EQ(Snapshot(place.root.path()), expected);
        EXPECT_EQ(ReadFile(place.victim + "/東京都.dat"), "precious");
    }
}

// --- two users sharing a data folder ------------------------------------------------------

// A user made for the test and removed after it.
class SecondUser {
  public:
    SecondUser() {
        if (::geteuid() != 0) return;
        name_ = "sorvinda-t" + std::to_string(::getpid());
        const std::string add =
            "useradd --system --no-create-home --no-user-group --gid nogroup "
            "--shell /usr/sbin/nologin " +
            name_ + " >/dev/null 2>&1";
        for (int attempt = 0; attempt < 5 && std::system(add.c_str()) != 0; ++attempt) ::sleep(1);
        if (const passwd* pw = ::getpwnam(name_.c_str())) user_ = {pw->pw_uid, pw->pw_gid};
    }
    ~SecondUser() {
        if (user_) std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    const tool_process::User* get() const { return user_ ? &*user_ : nullptr; }

    // Runs `act` in a process of this user; true when it returned true.
    bool Do(const std::function<bool()>& act) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(user_->gid) == 0 &&
                            ::setuid(user_->uid) == 0 && act();
            ::_exit(ok ? 0 : 1);
        }
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    }

  private:
    std::string name_;
    std::optional<tool_process::User> user_;
};

TEST(WorkFolderProcess, AnotherUserCannotSteerARunNorTakeItsFolder) {
    const SecondUser other;
    if (other.get() == nullptr) {
        GTEST_SKIP() << "a second user cannot be made here (needs root and useradd)";
    }
    Place place;
    ::chmod((place.prog + "/data").c_str(), 0777);  // a data folder shared by both
    if (!other.Do([&] {
            return ::access(SORVINDA_QUERY_TOOL, X_OK) == 0 &&
                   ::access((place.prog + "/data").c_str(), W_OK | X_OK) == 0;
        })) {
        GTEST_SKIP() << "the tool or the temporary folder is out of a second user's reach here";
    }

    // The other user points the folder at this user's private folder.
    ASSERT_TRUE(other.Do([&] { return ::symlink(place.victim.c_str(), place.work.c_str()) == 0; }));
    Tree before = Snapshot(place.root.path());
    tool_process::Run run = tool_process::Query(place.prog, {"code", kCode});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("例外（EFCreateError）"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(place.root.path()), before);
    ASSERT_TRUE(other.Do([&] { return ::unlink(place.work.c_str()) == 0; }));

    // A real folder of the other user's, with a link inside where a file will be written.
    ASSERT_TRUE(other.Do([&] {
        return ::mkdir(place.work.c_str(), 0755) == 0 &&
               ::symlink((place.victim + "/東京都.dat").c_str(),
                         (place.work + "/東京都.dat").c_str()) == 0;
    }));
    before = Snapshot(place.root.path());
    run = tool_process::Query(place.prog, {"code", kCode});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("アクセスが拒否されました。"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(place.root.path()), before);
    EXPECT_EQ(ReadFile(place.victim + "/東京都.dat"), "precious");
    ASSERT_TRUE(other.Do([&] {
        return ::unlink((place.work + "/東京都.dat").c_str()) == 0 &&
               ::rmdir(place.work.c_str()) == 0;
    }));

    // This user's folder, left by a killed run, is not the other user's to use.
    ::mkdir(place.work.c_str(), 0755);
    WriteFile(place.work + "/東京都.dat", "1008791,x,stale\r\n");
    before = Snapshot(place.root.path());
    run = tool_process::Query(place.prog, {"code", kCode}, "", other.get());
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("例外（EFCreateError）"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(place.root.path()), before);

    // Without a folder in the way the other user's run works and cleans up after itself.
    ::unlink((place.work + "/東京都.dat").c_str());
    ::rmdir(place.work.c_str());
    before = Snapshot(place.root.path());
    run = tool_process::Query(place.prog, {"code", kCode}, "", other.get());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kAnswer);
    EXPECT_EQ(Snapshot(place.root.path()), before);
}

}  // namespace
