#include "test_support.h"

#include <fstream>
#include <stdexcept>

#include "platform/CodePage.h"
#include "platform/qt/QtApplication.h"

namespace ui_test {

ProgramFolder::ProgramFolder() : previous_(platform::Application), qt_(platform::QtApp()) {
    // Thrown before any global is changed, because the destructor does not run for a half-built
    // object.
    if (qt_ == nullptr) throw std::runtime_error("no Qt application object");
    platform::Application = nullptr;
    app_ = std::make_unique<platform::TApplication>();
    platform::Application = app_.get();
    app_->SetExeName(path() + "/Sorvinda");
    app_->SetTitle("Sorvinda");
    auto recorder = std::make_unique<platform::RecordingPresenter>();
    // Taken before the move below empties the unique_ptr.
    recorder_ = recorder.get();
    app_->SetPresenter(std::move(recorder));

    auto escaped = std::make_unique<platform::RecordingPresenter>();
    escaped_ = escaped.get();
    previousPresenter_ = qt_->SetPresenter(std::move(escaped));
}

ProgramFolder::~ProgramFolder() {
    qt_->SetPresenter(std::move(previousPresenter_));
    // Members are destroyed after this body, so the global stops pointing at app_ before app_ is
    // freed.
    platform::Application = previous_;
}

void ProgramFolder::WriteAbout(std::string_view bytes) const {
    WriteFile(DataPath("about.dat"), bytes);
}

// Three records share code 1008791, so one code can match several offices; 0608790 belongs to one.
std::vector<std::string> SampleRecords() {
    return {
        Record("見本商事株式会社　札幌支店", "北海道", "札幌市中央区", "北一条西", "９丁目",
               "0608790"),
        Record("見本銀行　札幌支店", "北海道", "札幌市中央区", "大通西", "３丁目", "0608791"),
        Record("見本保険　函館支社", "北海道", "函館市", "若松町", "１２－５", "0408790"),
        Record("見本物産株式会社", "東京都", "千代田区", "大手町", "１丁目", "1008791"),
        Record("見本生命保険", "東京都", "千代田区", "大手町", "２丁目", "1008791"),
        Record("見本重工業", "東京都", "千代田区", "大手町", "３丁目", "1008791"),
        Record("見本電機", "東京都", "港区", "芝公園", "４丁目", "1058790"),
    };
}

}  // namespace ui_test
