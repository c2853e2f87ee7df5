#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "platform/Places.h"

namespace platform {

// The application object's non-visual services. The window layer derives from it to add the
// message loop; headless tools and tests use it as it is.
class TApplication {
  public:
    TApplication();
    virtual ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Start-up's first step on the object. Everything the forms need is ready once the object
    // is made, so there is nothing left to do here.
    void Initialize() {}

    // Full path of the executable. Tools and tests may point it elsewhere, which moves the
    // program folder that every data path is relative to.
    const std::string& ExeName() const { return exeName_; }
    void SetExeName(std::string exeName) { exeName_ = std::move(exeName); }

    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // The application's own window (owner of boxes shown before any form exists).
    virtual WindowHandle Handle() const { return nullptr; }

    // Asks the message loop to end at its next turn. Remembered, so a request made before the
    // loop starts ends it as soon as it starts.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Handles every pending window message. Nothing to do without a window system.
    virtual void ProcessMessages() {}

    // The standard exception display: the message (with "." added where it ends in a
    // character above "."), the title as caption, the error icon.
    void ShowException(const Exception& e);

    // The one place where an exception that escaped (an event handler, the making of the
    // windows, the message loop) is shown: a platform exception with ShowException as it is,
    // any other thrown value as an Exception with empty text. Never throws.
    void HandleException(std::exception_ptr error) noexcept;

    MessageBoxPresenter& Presenter() { return *presenter_; }
    // Returns the presenter it replaces.
    std::unique_ptr<MessageBoxPresenter> SetPresenter(std::unique_ptr<MessageBoxPresenter> p);

  protected:
    virtual void OnTerminate() {}

  private:
    std::string exeName_;
    std::string title_;
    std::atomic<bool> terminated_ = false;  // a lookup on any thread may end the run
    std::unique_ptr<MessageBoxPresenter> presenter_;
};

// The one application object of the process, set while it lives.
extern TApplication* Application;

// The text the standard exception display shows for a message.
std::string ExceptionDisplayText(const std::string& message);

}  // namespace platform
