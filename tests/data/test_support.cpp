#include "test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/CodePage.h"
#include "platform/Files.h"

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = "/tmp/sorvinda-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Give back write access first, in case a test made a folder read-only.
    const std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
    }
    platform::RemoveTree(path_);
}

std::string Sjis(std::string_view utf8) {
    return platform::Utf8ToCp932(utf8);
}
std::string Utf8(std::string_view sjis) {
    return platform::Cp932ToUtf8(sjis);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.emplace_back(list.Strings(i));
    return lines;
}

std::string Record(std::string_view business, std::string_view prefecture, std::string_view city,
                   std::string_view town, std::string_view block, std::string_view code) {
    // Quoted as the list writes text fields, with quotes inside doubled.
    const auto quoted = [](std::string_view v) {
        std::string q = "\"";
        for (char c : v) {
            if (c == '"') q.push_back('"');
            q.push_back(c);
        }
        return q + "\"";
    };
    std::string line = "01101,\"ｶﾅ\",";
    for (std::string_view v : {business, prefecture, city, town, block, code}) {
        line.append(quoted(v)).push_back(',');
    }
    line.append("\"060  \",\"局\",0,0,0");
    return Sjis(line);
}

ProgramFolder::ProgramFolder() {
    ::mkdir((dir_.path() + "/data").c_str(), 0755);
    app_.SetTitle("Sorvinda");
    app_.SetExeName(dir_.path() + "/Sorvinda");
    auto recorder = std::make_unique<platform::RecordingPresenter>();
    recorder_ = recorder.get();
    app_.SetPresenter(std::move(recorder));
}

ProgramFolder::~ProgramFolder() = default;

std::string ProgramFolder::DataPath(std::string_view rest) const {
    return dir_.path() + "/data/" + std::string(rest);
}

std::string ProgramFolder::PrefectureFile(std::string_view prefectureUtf8) const {
    return DataPath("prefectures/") + std::string(prefectureUtf8) + ".dat";
}

void ProgramFolder::WriteSource(std::string_view bytes) const {
    WriteFile(DataPath("JIGYOSYO.CSV"), bytes);
}

void ProgramFolder::WriteSourceRecords(const std::vector<std::string>& records) const {
    std::string bytes;
    for (const std::string& r : records) bytes.append(r).append("\r\n");
    WriteSource(bytes);
}

}  // namespace testing_support
