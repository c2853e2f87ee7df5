/*
 * Copies a list's lines out for comparison and sets up an application whose message boxes are
 * recorded.
 */
#include "test_support.h"

namespace testing_support {

std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.emplace_back(list.Strings(i));
    return lines;
}

ProgramFolder::ProgramFolder() {
    app_.SetTitle("Sorvinda");
    app_.SetExeName(path() + "/Sorvinda");
    auto recorder = std::make_unique<platform::RecordingPresenter>();
    // Taken before the move: the application then owns the presenter, and recorder_ merely points
    // at it.
    recorder_ = recorder.get();
    app_.SetPresenter(std::move(recorder));
}

ProgramFolder::~ProgramFolder() = default;

}  // namespace testing_support
