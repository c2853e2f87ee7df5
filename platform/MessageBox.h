#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WindowHandle.h"

namespace platform {

enum MessageBoxFlags : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_TYPEMASK = 0x000F,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONINFORMATION = 0x0040,
    MB_TOPMOST = 0x40000,
};
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    WindowHandle owner = nullptr;
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    unsigned flags = MB_OK;
};

// Where message boxes go: a real dialog in the window, stderr in headless tools, a list in tests.
class MessageBoxPresenter {
  public:
    virtual ~MessageBoxPresenter() = default;
    virtual int Show(const MessageBoxRequest& request) = 0;
};

class StderrPresenter final : public MessageBoxPresenter {
  public:
    int Show(const MessageBoxRequest& request) override;
};

class RecordingPresenter final : public MessageBoxPresenter {
  public:
    int Show(const MessageBoxRequest& request) override {
        boxes.push_back(request);
        return IDOK;
    }
    std::vector<MessageBoxRequest> boxes;
};

// Shows a box through the presenter of the application object (stderr when there is none).
// Text and caption are UTF-8. Returns the button pressed.
int MessageBoxA(WindowHandle owner, const std::string& text, const std::string& caption,
                unsigned flags);

}  // namespace platform
