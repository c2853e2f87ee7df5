#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "data/office/TStringList.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "ui/ExceptionDialog.h"

namespace testing_support {

using testfiles::Exists;
using testfiles::ListDir;
using testfiles::ReadFile;
using testfiles::Record;
using testfiles::Sjis;
using testfiles::TempDir;
using testfiles::Utf8;
using testfiles::WriteFile;

std::vector<std::string> Lines(const TStringList& list);

// How the box that ends the program after an engine failure ends its text.
inline const std::string kDialogTail = "）が発生したため、アプリケーションを終了します！";

// A program folder with data/ and an application object pointing at it; message boxes are
// recorded instead of shown. The engine reports through the program's own reporter, so its
// boxes are those the window shows.
class ProgramFolder : public testfiles::ProgramFiles {
  public:
    ProgramFolder();
    ~ProgramFolder();
    platform::TApplication& app() { return app_; }
    std::vector<platform::MessageBoxRequest>& boxes() { return recorder_->boxes; }
    EngineReporter& reporter() { return dialog_; }

  private:
    platform::TApplication app_;
    platform::RecordingPresenter* recorder_;
    ExceptionDialog dialog_;
};

// Numbers below `n`, the same in every run from the same seed: a random case that fails fails
// again.
class Draws {
  public:
    explicit Draws(uint32_t seed) : engine_(seed) {}
    uint32_t operator()(uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_);
    }

  private:
    std::minstd_rand engine_;
};

}  // namespace testing_support
