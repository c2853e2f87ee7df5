#include "platform/qt/QtApplication.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include "platform/qt/QtMessageBox.h"

namespace platform {

QtApplication* QtApp() {
    return dynamic_cast<QtApplication*>(Application);
}

// QApplication with the one catch-all for exceptions that escape event handlers, and the
// rule that closing the main form ends the loop.
class QtApplication::GuardedApplication final : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv, QtApplication& owner)
        : QApplication(argc, argv), owner_(owner) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            const bool handled = QApplication::notify(receiver, event);
            if (event->type() == QEvent::Close && event->isAccepted() &&
                receiver == owner_.MainForm()) {
                owner_.Terminate();
            }
            return handled;
        } catch (...) {
            owner_.HandleException(std::current_exception());
            return false;
        }
    }

  private:
    QtApplication& owner_;
};

QtApplication::QtApplication(int& argc, char** argv)
    : qt_(std::make_unique<GuardedApplication>(argc, argv, *this)),
      handleWindow_(std::make_unique<QWidget>()) {
    // The main form decides when the loop ends, not the count of visible windows.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks Japanese whatever the system's language, so Qt's own texts (the file
    // dialog, はい／いいえ in the boxes, the edit fields' menu) do too, where the system has
    // Qt's translations; without them they stay in English.
    auto* translator = new QTranslator(qt_.get());
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"),
                         QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
    handleWindow_->setObjectName(QStringLiteral("ApplicationWindow"));
    SetPresenter(std::make_unique<QtMessageBoxPresenter>());
}

QtApplication::~QtApplication() {
    DestroyForms();
    handleWindow_.reset();
    // Boxes shown after this point have no window system left to show them.
    SetPresenter(nullptr);
}

void QtApplication::Run() {
    // quit() before exec() is lost, so a request made while the forms were built is honoured
    // here.
    if (Terminated()) return;
    inLoop_ = true;
    QApplication::exec();
    inLoop_ = false;
}

void QtApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

WindowHandle QtApplication::Handle() const {
    return handleWindow_.get();
}

void QtApplication::OnTerminate() {
    // exit() leaves the loops at once; quit() would first try to close every window. Outside
    // Run, exit() would instead make every later modal loop return at once, and Run checks the
    // request anyway.
    if (inLoop_) QCoreApplication::exit(0);
}

void QtApplication::AdoptForm(std::unique_ptr<QWidget> form, std::function<void()> forget) {
    forms_.push_back({std::move(form), std::move(forget)});
}

void QtApplication::DestroyForms() {
    while (!forms_.empty()) {
        OwnedForm last = std::move(forms_.back());
        forms_.pop_back();
        last.widget.reset();
        if (last.forget) last.forget();
    }
}

QWidget* QtApplication::MainForm() const {
    return forms_.empty() ? nullptr : forms_.front().widget.get();
}

}  // namespace platform
