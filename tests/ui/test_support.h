#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"

namespace platform {
class QtApplication;
}

namespace ui_test {

using testfiles::Record;
using testfiles::RecordSjis;
using testfiles::Sjis;
using testfiles::WriteFile;

// A program folder in a temporary directory, made the program's folder for the test: a plain
// application object with that executable path stands in for the running one (so a requested
// termination is visible and ends with the test), and every box is recorded.
class ProgramFolder : public testfiles::ProgramFiles {
  public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    void WriteSource(const std::vector<std::string>& records) const { WriteSourceRecords(records); }
    void WriteAbout(std::string_view bytes) const;

    platform::TApplication& app() { return *app_; }
    // Boxes shown through the stand-in application (the data engine's, the window's).
    std::vector<platform::MessageBoxRequest>& boxes() { return recorder_->boxes; }
    // Boxes of the running Qt application object (the standard exception display).
    std::vector<platform::MessageBoxRequest>& escaped() { return escaped_->boxes; }

  private:
    platform::TApplication* previous_;
    platform::QtApplication* qt_;
    std::unique_ptr<platform::TApplication> app_;
    platform::RecordingPresenter* recorder_;
    platform::RecordingPresenter* escaped_;
    std::unique_ptr<platform::MessageBoxPresenter> previousPresenter_;
};

// Answers the questions in turn (OK when none is left) and keeps every box.
class AnsweringPresenter final : public platform::MessageBoxPresenter {
  public:
    int Show(const platform::MessageBoxRequest& request) override {
        boxes.push_back(request);
        if (answers.empty()) return platform::IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
    std::vector<platform::MessageBoxRequest> boxes;
};

// The small list most window tests use.
std::vector<std::string> SampleRecords();

}  // namespace ui_test
