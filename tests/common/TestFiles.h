#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Files, folders and list records for the tests of every part of the program.
namespace testfiles {

// A private temporary folder (under $TEST_TMP_BASE or /tmp) removed with everything in it,
// read-only parts included, at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A program folder in a temporary folder: its data/ made, the list and prefecture files at
// their places in it.
class ProgramFiles {
  public:
    ProgramFiles();
    const std::string& path() const { return dir_.path(); }
    std::string DataPath(std::string_view rest) const;
    std::string PrefectureFile(std::string_view prefectureUtf8) const;
    // The list: its bytes, or records each followed by CR LF.
    void WriteSource(std::string_view bytes) const;
    void WriteSourceRecords(const std::vector<std::string>& records) const;

  private:
    TempDir dir_;
};

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
bool IsDir(const std::string& path);
std::vector<std::string> ListDir(const std::string& path);
// Makes every folder below `path` writable again so it can be removed.
void MakeRemovable(const std::string& path);

// UTF-8 to Shift-JIS bytes and back.
std::string Sjis(std::string_view utf8);
std::string Utf8(std::string_view sjis);

// One record of the national list (13 fields, text quoted with quotes doubled, Shift-JIS, no
// line break), from fields already in Shift-JIS.
std::string RecordSjis(std::string_view business, std::string_view prefecture,
                       std::string_view city, std::string_view town, std::string_view block,
                       std::string_view code);
// The same from UTF-8 fields.
std::string Record(std::string_view business, std::string_view prefecture, std::string_view city,
                   std::string_view town, std::string_view block, std::string_view code);

// One record of Japan Post's area list as its UTF-8 file and the stored list write it, CR LF
// ended: the local government code, the old five-digit code (the code's first three digits), the
// code, the readings and the names of prefecture, city and town, and the six flags all 0. Give
// the fields by name: `AreaRecord({.code = "1050011", .prefecture = "東京都", ...})`.
struct AreaFields {
    std::string local = "13103";
    std::string code;
    std::string prefectureReading = "ア";
    std::string cityReading = "イ";
    std::string townReading = "ウ";
    std::string prefecture;
    std::string city;
    std::string town;
};
std::string AreaRecord(const AreaFields& f);
// The same for a town of 東京都港区, with the prefecture's and city's readings.
std::string MinatoRecord(const std::string& code, const std::string& townReading,
                         const std::string& town);

// What a child process wrote to its pipe, and how it ended (a waitpid status).
struct ChildRun {
    std::string said;
    int status = 0;
};
// Runs `work` in a forked child, which writes to the descriptor it is given and ends with what
// `work` returns, unless it ends otherwise first; waits for it.
ChildRun RunInChild(const std::function<int(int out)>& work);

}  // namespace testfiles
