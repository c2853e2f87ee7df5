// Crafted program folders: whatever stands at or in data/prefectures, every byte outside the
// program's own files is as it was after the engine's run, and the query tool leaves it all.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "data/office/SearchProgram.h"
#include "platform/Exceptions.h"
#include "test_support.h"
#include "tool_process.h"

using testing_support::ProgramFolder;
using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::TempDir;
using testing_support::Utf8;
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

// A program folder with the sample list and, beside data/, a private folder of the user's that
// must never be touched.
struct Place {
    ProgramFolder folder;
    std::string prog = folder.path();
    std::string work = folder.DataPath("prefectures");
    std::string victim = prog + "/victim";
    Place() {
        ::chmod(prog.c_str(), 0755);
        folder.WriteSource(ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/data/JIGYOSYO.CSV"));
        ::mkdir(victim.c_str(), 0700);
        WriteFile(victim + "/東京都.dat", "precious");
    }
};

// What a run of the engine over a place came to.
struct EngineRun {
    bool terminated = false;
    std::string boxes;   // the text of every box shown, UTF-8
    std::string answer;  // the offices of kCode, one a line, UTF-8
};

// Builds the prefecture files in the folder a window of this program folder uses, looks the code
// up and ends the run, as the window does.
EngineRun RunEngine(Place& place) {
    EngineRun run;
    {
        SearchProgram program(place.folder.reporter(), nullptr,
                              SearchProgram::PlacesBeside(place.prog));
        program.BuildPrefectureFiles();
        run.terminated = place.folder.app().Terminated();
        if (!run.terminated) {
            run.answer = Utf8(program.FindByPostalCode(Sjis(kCode))) + "\n";
            for (size_t at; (at = run.answer.find("\r\n")) != std::string::npos;) {
                run.answer.replace(at, 2, "\n");
            }
        }
    }
    for (const auto& box : place.folder.boxes()) run.boxes += box.text;
    return run;
}

// The box of a file of the working folder that could not be made.
std::string CreateErrorBox(const Place& place, const std::string& file, int cause) {
    return "ファイル \"" + place.work + "/" + file + "\" を作成できません。" +
           platform::SystemErrorText(cause) +
           "\n\n例外（EFCreateError）が発生したため、アプリケーションを終了します！";
}

struct FolderCase {
    const char* name;
    std::function<void(Place&)> craft;
    int cause;                      // why the engine cannot use it; 0: it answers
    const char* file;               // the file the engine reports
    std::vector<std::string> gone;  // the program's own leftovers the engine removes
};

const std::vector<FolderCase>& CraftedFolders() {
    static const std::vector<FolderCase> cases = {
        {"no folder", [](Place&) {}, 0, "", {}},
        {"link to another folder",
         [](Place& p) { ::symlink(p.victim.c_str(), p.work.c_str()); },
         EACCES,
         "北海道.dat",
         {}},
        {"regular file", [](Place& p) { WriteFile(p.work, "notes"); }, ENOTDIR, "北海道.dat", {}},
        {"folder others may write to",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             ::chmod(p.work.c_str(), 0777);
             WriteFile(p.work + "/notes.txt", "mine");
         },
         EPERM,
         "北海道.dat",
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
         {"/data/prefectures"}},
        {"leftovers and foreign files",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             WriteFile(p.work + "/東京都.dat", "1008791,x,stale\r\n");
             WriteFile(p.work + "/notes.txt", "mine");
         },
         0,
         "",
         {"/data/prefectures/東京都.dat"}},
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
         {"/data/prefectures"}},
        {"link named like a prefecture file",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             ::symlink((p.victim + "/東京都.dat").c_str(), (p.work + "/東京都.dat").c_str());
         },
         EACCES,
         "東京都.dat",
         {}},
        {"folder named like a prefecture file",
         [](Place& p) {
             ::mkdir(p.work.c_str(), 0755);
             ::mkdir((p.work + "/東京都.dat").c_str(), 0755);
         },
         EACCES,
         "東京都.dat",
         {}},
    };
    return cases;
}

TEST(WorkFolderProcess, EveryByteOutsideTheProgramsOwnFilesIsKept) {
    for (const FolderCase& c : CraftedFolders()) {
        SCOPED_TRACE(c.name);
        Place place;
        c.craft(place);
        Tree expected = Snapshot(place.prog);
        for (const std::string& path : c.gone) Forget(expected, path);
        const EngineRun run = RunEngine(place);
        EXPECT_EQ(run.terminated, c.cause != 0);
        if (c.cause == 0) {
            EXPECT_EQ(run.answer, kAnswer);
            EXPECT_EQ(run.boxes, "");
        } else {
            EXPECT_EQ(run.boxes, CreateErrorBox(place, c.file, c.cause));
        }
        EXPECT_EQ(Snapshot(place.prog), expected);
        EXPECT_EQ(ReadFile(place.victim + "/東京都.dat"), "precious");
    }
}

TEST(WorkFolderProcess, TheQueryToolAnswersBesideAnyFolderAndLeavesItAsItWas) {
    // The tool keeps its files in a private folder of its own, whatever stands in the program's.
    for (const FolderCase& c : CraftedFolders()) {
        SCOPED_TRACE(c.name);
        Place place;
        c.craft(place);
        const Tree before = Snapshot(place.prog);
        const TempDir temp;
        const tool_process::Run run = tool_process::Query(place.prog, {"code", kCode}, "", nullptr,
                                                          {"XDG_RUNTIME_DIR=" + temp.path()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, kAnswer);
        EXPECT_EQ(Snapshot(place.prog), before);
        EXPECT_TRUE(testing_support::ListDir(temp.path()).empty());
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

// Runs the engine over the place in a process of its own, as `user` when one is given.
EngineRun RunEngineAs(Place& place, const tool_process::User* user) {
    const testfiles::ChildRun child = testfiles::RunInChild([&](int out) {
        if (user != nullptr && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 ||
                                ::setuid(user->uid) != 0)) {
            return 125;
        }
        const EngineRun run = RunEngine(place);
        const std::string said =
            std::string(run.terminated ? "1" : "0") + run.boxes + '\0' + run.answer;
        return ::write(out, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1;
    });
    const std::string& said = child.said;
    const int raw = child.status;
    EngineRun run;
    const size_t end = said.find('\0');
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0 && end != std::string::npos)
        << "the engine's process failed: " << raw;
    if (end == std::string::npos) return run;
    run.terminated = said[0] == '1';
    run.boxes = said.substr(1, end - 1);
    run.answer = said.substr(end + 1);
    return run;
}

TEST(WorkFolderProcess, AnotherUserCannotSteerARunNorTakeItsFolder) {
    const SecondUser other;
    if (other.get() == nullptr) {
        GTEST_SKIP() << "a second user cannot be made here (needs root and useradd)";
    }
    Place place;
    ::chmod((place.prog + "/data").c_str(), 0777);  // a data folder shared by both
    if (!other.Do([&] {
            return ::access(place.folder.DataPath("JIGYOSYO.CSV").c_str(), R_OK) == 0 &&
                   ::access((place.prog + "/data").c_str(), W_OK | X_OK) == 0;
        })) {
        GTEST_SKIP() << "the temporary folder is out of a second user's reach here";
    }

    // The other user points the folder at this user's private folder.
    ASSERT_TRUE(other.Do([&] { return ::symlink(place.victim.c_str(), place.work.c_str()) == 0; }));
    Tree before = Snapshot(place.prog);
    EngineRun run = RunEngineAs(place, nullptr);
    EXPECT_TRUE(run.terminated);
    EXPECT_EQ(run.boxes, CreateErrorBox(place, "北海道.dat", EACCES));
    EXPECT_EQ(Snapshot(place.prog), before);
    ASSERT_TRUE(other.Do([&] { return ::unlink(place.work.c_str()) == 0; }));

    // A real folder of the other user's, with a link inside where a file will be written.
    ASSERT_TRUE(other.Do([&] {
        return ::mkdir(place.work.c_str(), 0755) == 0 &&
               ::symlink((place.victim + "/東京都.dat").c_str(),
                         (place.work + "/東京都.dat").c_str()) == 0;
    }));
    before = Snapshot(place.prog);
    run = RunEngineAs(place, nullptr);
    EXPECT_TRUE(run.terminated);
    EXPECT_EQ(run.boxes, CreateErrorBox(place, "北海道.dat", EPERM));
    EXPECT_EQ(Snapshot(place.prog), before);
    EXPECT_EQ(ReadFile(place.victim + "/東京都.dat"), "precious");
    ASSERT_TRUE(other.Do([&] {
        return ::unlink((place.work + "/東京都.dat").c_str()) == 0 &&
               ::rmdir(place.work.c_str()) == 0;
    }));

    // This user's folder, left by a killed run, is not the other user's to use.
    ::mkdir(place.work.c_str(), 0755);
    WriteFile(place.work + "/東京都.dat", "1008791,x,stale\r\n");
    before = Snapshot(place.prog);
    run = RunEngineAs(place, other.get());
    EXPECT_TRUE(run.terminated);
    EXPECT_EQ(run.boxes, CreateErrorBox(place, "北海道.dat", EPERM));
    EXPECT_EQ(Snapshot(place.prog), before);
    // The other user's query tool answers beside it, in a private folder of its own.
    if (other.Do([] { return ::access(SORVINDA_QUERY_TOOL, X_OK) == 0; })) {
        const TempDir temp;
        ASSERT_EQ(::chown(temp.path().c_str(), other.get()->uid, other.get()->gid), 0);
        const tool_process::Run tool = tool_process::Query(
            place.prog, {"code", kCode}, "", other.get(), {"XDG_RUNTIME_DIR=" + temp.path()});
        EXPECT_EQ(tool.status, 0) << tool.err;
        EXPECT_EQ(tool.out, kAnswer);
        EXPECT_EQ(Snapshot(place.prog), before);
        EXPECT_TRUE(testing_support::ListDir(temp.path()).empty());
    } else {
        std::printf("the query tool's run as another user is skipped: out of its reach here\n");
    }

    // Without a folder in the way the other user's run works and cleans up after itself.
    ::unlink((place.work + "/東京都.dat").c_str());
    ::rmdir(place.work.c_str());
    before = Snapshot(place.prog);
    run = RunEngineAs(place, other.get());
    EXPECT_FALSE(run.terminated);
    EXPECT_EQ(run.boxes, "");
    EXPECT_EQ(run.answer, kAnswer);
    EXPECT_EQ(Snapshot(place.prog), before);
}

}  // namespace
