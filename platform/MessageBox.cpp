#include "platform/MessageBox.h"

#include <cstdio>

#include "platform/Application.h"

namespace platform {

int StderrPresenter::Show(const MessageBoxRequest& request) {
    std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
    return IDOK;
}

int MessageBoxA(WindowHandle owner, const std::string& text, const std::string& caption,
                unsigned flags) {
    const MessageBoxRequest request{owner, text, caption, flags};
    if (Application != nullptr) return Application->Presenter().Show(request);
    return StderrPresenter().Show(request);
}

}  // namespace platform
