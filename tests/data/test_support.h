#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/TStringList.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"

namespace testing_support {

// A temporary folder removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// UTF-8 source text to Shift-JIS bytes and back.
std::string Sjis(std::string_view utf8);
std::string Utf8(std::string_view sjis);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
std::vector<std::string> ListDir(const std::string& path);

std::vector<std::string> Lines(const TStringList& list);

// One record of the national list, 13 fields, quoted the way Japan Post writes them. Arguments
// are UTF-8; the line is Shift-JIS without a line break.
std::string Record(std::string_view business, std::string_view prefecture, std::string_view city,
                   std::string_view town, std::string_view block, std::string_view code);

// A program folder with data/ and an application object pointing at it; message boxes are
// recorded instead of shown.
class ProgramFolder {
  public:
    ProgramFolder();
    ~ProgramFolder();
    const std::string& path() const { return dir_.path(); }
    std::string DataPath(std::string_view rest) const;
    std::string PrefectureFile(std::string_view prefectureUtf8) const;
    void WriteSource(std::string_view bytes) const;
    void WriteSourceRecords(const std::vector<std::string>& records) const;
    platform::TApplication& app() { return app_; }
    std::vector<platform::MessageBoxRequest>& boxes() { return recorder_->boxes; }

  private:
    TempDir dir_;
    platform::TApplication app_;
    platform::RecordingPresenter* recorder_;
};

}  // namespace testing_support
