#pragma once

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Application.h"
#include "platform/MessageBox.h"

namespace platform {
class QtApplication;
}

namespace ui_test {

// UTF-8 source text to Shift-JIS bytes.
std::string Sjis(std::string_view utf8);

// One line of Japan Post's list (13 fields), Shift-JIS, no line break; arguments in UTF-8.
std::string Record(std::string_view business, std::string_view prefecture, std::string_view city,
                   std::string_view town, std::string_view block, std::string_view code);

// The same from fields that already are Shift-JIS bytes.
std::string RecordSjis(std::string_view business, std::string_view prefecture,
                       std::string_view city, std::string_view town, std::string_view block,
                       std::string_view code);

void WriteFile(const std::string& path, std::string_view bytes);

// A program folder in a temporary directory, made the program's folder for the test: a plain
// application object with that executable path stands in for the running one (so a requested
// termination is visible and ends with the test), and every box is recorded.
class ProgramFolder {
  public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::string path() const;
    std::string DataPath(std::string_view rest) const;
    void WriteSource(const std::vector<std::string>& records) const;
    void WriteAbout(std::string_view bytes) const;

    platform::TApplication& app() { return *app_; }
    // Boxes shown through the stand-in application (the data engine's, the window's).
    std::vector<platform::MessageBoxRequest>& boxes() { return recorder_->boxes; }
    // Boxes of the running Qt application object (the standard exception display).
    std::vector<platform::MessageBoxRequest>& escaped() { return escaped_->boxes; }

  private:
    QTemporaryDir dir_;
    platform::TApplication* previous_;
    platform::QtApplication* qt_;
    std::unique_ptr<platform::TApplication> app_;
    platform::RecordingPresenter* recorder_;
    platform::RecordingPresenter* escaped_;
    std::unique_ptr<platform::MessageBoxPresenter> previousPresenter_;
};

// The small list most window tests use.
std::vector<std::string> SampleRecords();

}  // namespace ui_test
