/*
 * Drives the application object and the message box presenter through a real Qt event loop. Every
 * test gets a fresh application whose presenter records requests instead of showing them, so
 * errors can be read back from the shared box list. Loop tests queue their actions first and then
 * run under a time limit, while event tests post an event and pump it once by hand. The last test
 * builds the QMessageBox presenter directly and answers each real box from a timer.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/QtMessageBox.h"

namespace {

// Qt keeps using argc and argv for as long as the application object lives, so they sit at
// namespace scope and outlast every fixture.
int argc = 1;
char arg0[] = "qt_application_tests";
char* argv[] = {arg0, nullptr};

// A form as the application object builds them, logging its end.
class LoggingForm : public QWidget {
  public:
    explicit LoggingForm(QWidget* owner) : QWidget(owner) {}
    ~LoggingForm() override {
        if (log != nullptr) log->push_back(name);
    }
    // Not owned: a vector set here must outlive the form. It stays null in tests that don't look
    // at destruction order.
    std::vector<std::string>* log = nullptr;
    std::string name;
};

// An object whose event handler throws what it is told to.
class Thrower : public QObject {
  public:
    // Must be set before a User event arrives, since calling an empty std::function throws an
    // exception of its own.
    std::function<void()> action;
    int handled = 0;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            // Counted before the action runs, so an event whose action throws is still counted.
            ++handled;
            action();
            return true;
        }
        return QObject::event(e);
    }
};

class QtApplicationTest : public testing::Test {
  protected:
    QtApplicationTest() : app(argc, argv) {
        app.SetTitle("Sorvinda");
        auto recorder = std::make_unique<platform::RecordingPresenter>();
        // The address is taken before the move. Moving the unique_ptr hands over ownership but
        // leaves the recorder where it is, so the pointer holds while the application keeps that
        // presenter.
        boxes = &recorder->boxes;
        app.SetPresenter(std::move(recorder));
    }

    // Runs the loop with a guard that ends it should the behaviour under test not.
    bool RunEndsByItself() {
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            // Leaves the loop through Qt rather than through Terminate, and the flag set just
            // before tells this exit from a normal one. A loop that ends within 5000 ms destroys
            // the guard unfired, and the result is true.
            QCoreApplication::exit(1);
        });
        guard.start(5000);
        app.Run();
        return !guardFired;
    }

    platform::QtApplication app;
    std::vector<platform::MessageBoxRequest>* boxes = nullptr;
};

TEST_F(QtApplicationTest, BecomesTheApplicationObjectWithAHiddenHandle) {
    EXPECT_EQ(platform::Application, &app);
    EXPECT_EQ(platform::QtApp(), &app);
    auto* handle = static_cast<QWidget*>(app.Handle());
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->isVisible());
}

// Qt ignores a quit request made before its loop starts, so the application has to remember the
// call itself for Run to return.
TEST_F(QtApplicationTest, TerminateBeforeRunEndsTheLoopAtOnce) {
    app.Initialize();
    app.Terminate();
    EXPECT_TRUE(RunEndsByItself());
    // A box shown afterwards still waits for its answer rather than returning at once.
    EXPECT_TRUE(app.Terminated());
}

TEST_F(QtApplicationTest, TerminateInsideTheLoopEndsItAfterTheCurrentEvent) {
    bool afterTerminate = false;
    QTimer::singleShot(0, [&] {
        app.Terminate();
        afterTerminate = true;
    });
    EXPECT_TRUE(RunEndsByItself());
    EXPECT_TRUE(afterTerminate);
}

TEST_F(QtApplicationTest, ProcessMessagesHandlesPendingEvents) {
    Thrower target;
    target.action = [] {};
    // The event must be on the heap because postEvent takes ownership. It only joins the queue,
    // hence the count of 0 until messages are processed.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    EXPECT_EQ(target.handled, 0);
    app.ProcessMessages();
    EXPECT_EQ(target.handled, 1);
}

TEST_F(QtApplicationTest, ClosingTheMainFormEndsTheLoopOtherFormsDoNot) {
    LoggingForm* main = nullptr;
    LoggingForm* second = nullptr;
    app.CreateForm(main);
    app.CreateForm(second);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(app.MainForm(), main);
    main->show();
    second->show();
    bool stillRunning = false;
    // Both closes happen in one callback, with Terminated sampled between them, so the flag
    // reflects the second form alone.
    QTimer::singleShot(0, [&] {
        second->close();
        stillRunning = !app.Terminated();
        main->close();
    });
    EXPECT_TRUE(RunEndsByItself());
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(app.Terminated());
}

TEST_F(QtApplicationTest, DestroyFormsNewestFirstAndForgetsTheReferences) {
    std::vector<std::string> log;
    LoggingForm* first = nullptr;
    LoggingForm* second = nullptr;
    app.CreateForm(first);
    app.CreateForm(second);
    // Set only after creation, because CreateForm constructs the forms itself and fills in the
    // variables passed to it.
    first->log = second->log = &log;
    first->name = "first";
    second->name = "second";
    app.DestroyForms();
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // A second call finds nothing left to delete, so the log stays at two entries.
    app.DestroyForms();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(QtApplicationTest, ExceptionFromAnEventHandlerIsShownAndTheProgramGoesOn) {
    struct Case {
        std::function<void()> thrower;
        std::string text;
    };
    // A full stop is added to a platform exception's message unless it is empty or already ends in
    // a full stop or comma: "comma," stays as it is. Exceptions of other types give an empty text,
    // even when they carry a message, as "not ours" does.
    const std::vector<Case> cases = {
        {[] { throw platform::EFOpenError("ファイル a は開けません"); },
         "ファイル a は開けません."},
        {[] { throw platform::Exception("ends with a full stop."); }, "ends with a full stop."},
        {[] { throw platform::Exception("comma,"); }, "comma,"},
        {[] { throw platform::Exception(""); }, ""},
        {[] { throw std::runtime_error("not ours"); }, ""},
        {[] { throw 42; }, ""},
    };
    for (const Case& c : cases) {
        // The list lives as long as the application, so each case starts by emptying it to make
        // the count of 1 its own.
        boxes->clear();
        Thrower target;
        target.action = c.thrower;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        app.ProcessMessages();
        // Stops the test here on failure, as front() on an empty vector is undefined.
        ASSERT_EQ(boxes->size(), 1u) << c.text;
        EXPECT_EQ(boxes->front().text, c.text);
        EXPECT_EQ(boxes->front().caption, "Sorvinda");
        EXPECT_EQ(boxes->front().owner, app.Handle());
        EXPECT_TRUE(boxes->front().flags & platform::MB_ICONERROR);
        EXPECT_FALSE(app.Terminated());
    }
}

TEST_F(QtApplicationTest, GuardShowsWhatEscapesAHandler) {
    bool after = false;
    app.Guard([] { throw std::logic_error("x"); });
    after = true;
    ASSERT_EQ(boxes->size(), 1u);
    EXPECT_EQ(boxes->front().text, "");
    EXPECT_TRUE(after);
    // A callable that doesn't throw adds no box, so the count stays at 1.
    app.Guard([] {});
    EXPECT_EQ(boxes->size(), 1u);
}

// Holds copies taken while the box is open. If no box was found the defaults remain, and
// expectations such as the title then fail.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    bool topmost = false;
};

ShownBox ShowAndCapture(const platform::MessageBoxRequest& request) {
    ShownBox shown;
    // Queued before Show because Show blocks until answered; the timer fires inside the box's own
    // loop.
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown = {box->windowTitle(),
                 box->text(),
                 box->icon(),
                 box->standardButtons(),
                 box->parentWidget(),
                 box->windowModality(),
                 bool(box->windowFlags() & Qt::WindowStaysOnTopHint)};
        // Requires a request with an OK button, since button() returns null for one that isn't
        // there. The click is what lets Show return IDOK.
        box->button(QMessageBox::Ok)->click();
    });
    platform::QtMessageBoxPresenter presenter;
    EXPECT_EQ(presenter.Show(request), platform::IDOK);
    return shown;
}

TEST_F(QtApplicationTest, MessageBoxesAsQMessageBox) {
    QWidget owner;
    owner.show();
    const ShownBox error = ShowAndCapture(
        {&owner, "問題が発生しました", "エラー", platform::MB_OK | platform::MB_ICONERROR});
    EXPECT_EQ(error.title, QStringLiteral("エラー"));
    EXPECT_EQ(error.text, QStringLiteral("問題が発生しました"));
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons, QMessageBox::Ok);
    EXPECT_EQ(error.parent, &owner);
    EXPECT_FALSE(error.topmost);

    // The tags must come back from text() exactly as passed in, not escaped or stripped.
    const ShownBox info = ShowAndCapture(
        {&owner, "<b>x</b>", "情報", platform::MB_OK | platform::MB_ICONINFORMATION});
    EXPECT_EQ(info.icon, QMessageBox::Information);
    EXPECT_EQ(info.text, QStringLiteral("<b>x</b>"));

    const ShownBox lone = ShowAndCapture(
        {nullptr, "t", "エラー", platform::MB_OK | platform::MB_ICONERROR | platform::MB_TOPMOST});
    EXPECT_EQ(lone.parent, nullptr);
    EXPECT_EQ(lone.modality, Qt::ApplicationModal);
    EXPECT_TRUE(lone.topmost);

    // The application's handle is a hidden widget, so the box gets no parent, unlike the visible
    // owner in the first case.
    const ShownBox hiddenOwner = ShowAndCapture({app.Handle(), "t", "Sorvinda", platform::MB_OK});
    EXPECT_EQ(hiddenOwner.parent, nullptr);
    EXPECT_EQ(hiddenOwner.title, QStringLiteral("Sorvinda"));
}

}  // namespace
