/*
 * Supplies tests with throwaway folders, plain file access, list records and a way to run code in
 * a child process. ProgramFiles holds a TempDir, so whatever is written under its paths goes when
 * it is destroyed. Office records start as UTF-8 in Record, are converted field by field and put
 * together in RecordSjis, while area records stay in UTF-8 throughout.
 */
#include "TestFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/CodePage.h"

namespace fs = std::filesystem;

namespace testfiles {

TempDir::TempDir() {
    const char* base = std::getenv("TEST_TMP_BASE");
    std::string pattern = std::string(base ? base : "/tmp") + "/sorvinda-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable string and is
    // the real path only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Entries cannot be removed from a folder without write permission, so permissions come first.
    // The error code keeps a failed removal from throwing out of the destructor.
    MakeRemovable(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
    {
        // The inner scope closes the stream before the mode is set, so a read-only mode cannot
        // hinder the writing. Unlike a mode given at creation, chmod's is not cut by the umask.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        // Names come in the order the system gives them, unsorted; a folder that cannot be opened
        // yields an empty list.
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

void MakeRemovable(const std::string& path) {
    if (!IsDir(path)) return;
    ::chmod(path.c_str(), 0700);
    std::error_code ec;
    // The iterator enters a folder only when it is advanced past it, so the chmod in the body
    // comes in time to make that folder readable. Links are skipped, or the mode of something
    // outside the tree would change.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
}

std::string Sjis(std::string_view utf8) {
    return platform::Utf8ToCp932(utf8);
}
std::string Utf8(std::string_view sjis) {
    return platform::Cp932ToUtf8(sjis);
}

std::string RecordSjis(std::string_view business, std::string_view prefecture,
                       std::string_view city, std::string_view town, std::string_view block,
                       std::string_view code) {
    // Doubles quotes inside the value: a"b becomes "a""b". Going byte by byte is sound in
    // Shift-JIS, whose second bytes are never the quote's value.
    const auto quoted = [](std::string_view v) {
        std::string q = "\"";
        for (char c : v) {
            if (c == '"') q.push_back('"');
            q.push_back(c);
        }
        return q + "\"";
    };
    std::string line = "13101," + quoted(Sjis("ｶﾅ")) + ",";
    for (std::string_view v : {business, prefecture, city, town, block, code}) {
        line.append(quoted(v)).push_back(',');
    }
    return line + "\"100  \"," + quoted(Sjis("見本")) + ",0,0,0";
}

std::string Record(std::string_view business, std::string_view prefecture, std::string_view city,
                   std::string_view town, std::string_view block, std::string_view code) {
    return RecordSjis(Sjis(business), Sjis(prefecture), Sjis(city), Sjis(town), Sjis(block),
                      Sjis(code));
}

ChildRun RunInChild(const std::function<int(int out)>& work) {
    ChildRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {"pipe failed", -1};
    const pid_t child = ::fork();
    if (child < 0) return {"fork failed", -1};
    // _exit skips the exit handlers and buffered output inherited from the parent, which would
    // otherwise run or appear twice.
    if (child == 0) {
        ::close(fds[0]);
        ::_exit(work(fds[1]));
    }
    ::close(fds[1]);
    char buffer[4096];
    // Reads to the end before waiting: a child that fills the pipe would block, and waiting for it
    // first would never finish.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) run.said.append(buffer, n);
    ::close(fds[0]);
    ::waitpid(child, &run.status, 0);
    return run;
}

ProgramFiles::ProgramFiles() {
    if (::mkdir((dir_.path() + "/data").c_str(), 0755) != 0) {
        throw std::runtime_error("no data folder");
    }
}

std::string ProgramFiles::DataPath(std::string_view rest) const {
    return dir_.path() + "/data/" + std::string(rest);
}

std::string ProgramFiles::PrefectureFile(std::string_view prefectureUtf8) const {
    // Gives the path only; the constructor makes data/ but no prefectures folder in it.
    return DataPath("prefectures/") + std::string(prefectureUtf8) + ".dat";
}

void ProgramFiles::WriteSource(std::string_view bytes) const {
    WriteFile(DataPath("JIGYOSYO.CSV"), bytes);
}

void ProgramFiles::WriteSourceRecords(const std::vector<std::string>& records) const {
    std::string bytes;
    for (const std::string& r : records) bytes.append(r).append("\r\n");
    WriteSource(bytes);
}

std::string AreaRecord(const AreaFields& f) {
    // Code 1050011 gives the old code "105  ", padded to five places.
    std::string line = f.local + ",\"" + f.code.substr(0, 3) + "  \"";
    for (const std::string* field : {&f.code, &f.prefectureReading, &f.cityReading, &f.townReading,
                                     &f.prefecture, &f.city, &f.town}) {
        line += ",\"" + *field + "\"";
    }
    return line + ",0,0,0,0,0,0\r\n";
}

std::string MinatoRecord(const std::string& code, const std::string& townReading,
                         const std::string& town) {
    return AreaRecord({.code = code,
                       .prefectureReading = "トウキョウト",
                       .cityReading = "ミナトク",
                       .townReading = townReading,
                       .prefecture = "東京都",
                       .city = "港区",
                       .town = town});
}

}  // namespace testfiles
