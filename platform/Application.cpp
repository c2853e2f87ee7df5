#include "platform/Application.h"

#include "platform/Files.h"

namespace platform {

TApplication* Application = nullptr;

TApplication::TApplication()
    : exeName_(CurrentExecutablePath()), presenter_(std::make_unique<StderrPresenter>()) {
    if (Application == nullptr) Application = this;
}

TApplication::~TApplication() {
    if (Application == this) Application = nullptr;
}

void TApplication::Terminate() {
    terminated_ = true;
    OnTerminate();
}

void TApplication::ShowException(const Exception& e) {
    MessageBoxA(Handle(), ExceptionDisplayText(e.Message()), title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            ShowException(e);
        } catch (...) {
            ShowException(Exception(std::string()));
        }
    } catch (...) {
        // Showing the box failed as well; there is nobody left to tell.
    }
}

std::unique_ptr<MessageBoxPresenter> TApplication::SetPresenter(
    std::unique_ptr<MessageBoxPresenter> p) {
    std::swap(p, presenter_);
    if (!presenter_) presenter_ = std::make_unique<StderrPresenter>();
    return p;
}

std::string ProgramFolder() {
    return FolderOf(Application != nullptr ? Application->ExeName() : CurrentExecutablePath());
}

// Boxes go through the application object's presenter, so this is defined beside it.
int MessageBoxA(WindowHandle owner, const std::string& text, const std::string& caption,
                unsigned flags) {
    const MessageBoxRequest request{owner, text, caption, flags};
    if (Application != nullptr) return Application->Presenter().Show(request);
    return StderrPresenter().Show(request);
}

std::string ExceptionDisplayText(const std::string& message) {
    // Any byte of a multi-byte UTF-8 character is above '.', as is that character's code.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

}  // namespace platform
