// The process entry: one copy only, the program folder as working directory, the edition check,
// the two windows and the message loop.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <exception>
#include <memory>

#include "edition/EditionCheck.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/qt/QtApplication.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

constexpr const char* kProductName = "Sorvinda";

int RefuseToStart(int& argc, char** argv, platform::InstanceLock& lock) {
    // The boxes need the window system even though no window of ours will exist.
    platform::QtApplication application(argc, argv);
    const char* text =
        lock.Created() ? "「Sorvinda」は既に起動しているため、重複して起動することはできません！"
                       : "問題が発生したため、「Sorvinda」を終了します！";
    platform::MessageBoxA(nullptr, text, "エラー", platform::MB_ICONERROR | platform::MB_TOPMOST);
    lock.Close();
    return 1;
}

}  // namespace

int Project1(int argc, char** argv) {
    platform::InstanceLock lock(kProductName);
    if (!lock.Created() || lock.AlreadyExists()) return RefuseToStart(argc, argv, lock);

    // Every data path is relative to the executable's real folder, wherever we were started
    // from and whatever link led here.
    platform::SetCurrentDirectory(platform::FolderOf(platform::CurrentExecutablePath()) + "/");

    // No window of ours exists yet, so there is nothing to pump while the checker works, and
    // until the check is over an interrupt may end us the usual way.
    if (!RunStartupEditionCheck()) return 0;

    // Before the window system starts its threads, which must not see these signals.
    platform::TerminationRequests endRequests;
    platform::QtApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(kProductName));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVINDA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("sorvinda"));

    // A session logout or kill ends us like the Exit command, so the windows clean up after
    // themselves.
    std::unique_ptr<QSocketNotifier> endNotifier;
    if (endRequests.Descriptor() >= 0) {
        endNotifier =
            std::make_unique<QSocketNotifier>(endRequests.Descriptor(), QSocketNotifier::Read);
        QObject::connect(endNotifier.get(), &QSocketNotifier::activated, [&] {
            if (endRequests.Take()) application.Terminate();
        });
    }

    try {
        application.Initialize();
        application.SetTitle(kProductName);
        application.CreateForm(Form1);
        application.CreateForm(AboutBox);
        application.Run();
    } catch (...) {
        application.HandleException(std::current_exception());
    }
    endNotifier.reset();

    // The windows go first: the main window deletes data/prefectures as it is destroyed, and a
    // copy started after the lock is released must find its own fresh folder there.
    application.DestroyForms();
    lock.Release();
    lock.Close();
    return 0;
}

int main(int argc, char** argv) {
    return Project1(argc, argv);
}
