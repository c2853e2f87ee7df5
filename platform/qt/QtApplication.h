#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Application.h"

class QApplication;
class QWidget;

namespace platform {

// The application object of the window program: TApplication over one QApplication.
//
// Construction makes the QApplication (so message boxes work from the first line of the
// entry point), installs the QMessageBox presenter and becomes `platform::Application` if no
// other application object is set. Typical use:
//
//     platform::QtApplication app(argc, argv);
//     app.Initialize();
//     app.SetTitle("Sorvinda");
//     app.CreateForm(Form1);      // the first form is the main form
//     app.CreateForm(AboutBox);
//     app.Run();
//     app.DestroyForms();         // newest first; the destructor does it too
//
// Window handles: a WindowHandle given to or taken from this layer is a QWidget* (or null).
class QtApplication : public TApplication {
  public:
    QtApplication(int& argc, char** argv);
    ~QtApplication() override;

    // Runs the message loop until Terminate(). A request made before (for instance while the
    // main form was being built) makes it return at once.
    void Run();

    // Handles every pending event, then returns.
    void ProcessMessages() override;

    // A hidden window of the application's own, the owner of boxes shown before any form.
    WindowHandle Handle() const override;

    // Builds a form owned by the application object (constructor argument: the owner widget,
    // always null here) and stores it in `ref`. The first form created is the main form:
    // closing it ends the message loop. The reference is reset when the form is destroyed.
    template <class T>
    void CreateForm(T*& ref) {
        auto form = std::make_unique<T>(nullptr);
        ref = form.get();
        T** slot = &ref;
        AdoptForm(std::unique_ptr<QWidget>(std::move(form)), [slot] { *slot = nullptr; });
    }

    // Destroys the forms, newest first. Safe to call more than once.
    void DestroyForms();

    QWidget* MainForm() const;

    // Runs a handler and shows what escapes it (HandleException); used where a handler is
    // called from inside Qt's own code, which exceptions must not unwind through. The loop goes
    // on.
    template <class F>
    void Guard(F&& handler) noexcept {
        try {
            std::forward<F>(handler)();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

  protected:
    void OnTerminate() override;

  private:
    class GuardedApplication;
    void AdoptForm(std::unique_ptr<QWidget> form, std::function<void()> forget);

    std::unique_ptr<GuardedApplication> qt_;
    std::unique_ptr<QWidget> handleWindow_;
    struct OwnedForm {
        std::unique_ptr<QWidget> widget;
        std::function<void()> forget;
    };
    std::vector<OwnedForm> forms_;
    bool inLoop_ = false;
};

// The application object when it is a QtApplication, else null (the headless tools).
QtApplication* QtApp();

// Runs a handler called from inside Qt's own code; what escapes it is shown there and then by
// the application object, so no exception unwinds through Qt. Without one it runs unguarded.
template <class F>
void Guarded(F&& handler) {
    if (auto* app = QtApp()) {
        app->Guard(std::forward<F>(handler));
    } else {
        std::forward<F>(handler)();
    }
}

}  // namespace platform
