// The process entry: one copy only, per user and per working folder, the program folder as
// working directory, the edition check, the two windows and the message loop.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <exception>
#include <memory>
#include <string>

#include "edition/EditionCheck.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Places.h"
#include "platform/SafeReplace.h"
#include "platform/System.h"
#include "platform/qt/QtApplication.h"
#include "ui/ImportFolder.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

constexpr const char* kProductName = "Sorvinda";

constexpr const char* kAlreadyRunning =
    "「Sorvinda」は既に起動しているため、重複して起動することはできません！";

int RefuseToStart(int& argc, char** argv, const std::string& text) {
    // The boxes need the window system even though no window of ours will exist.
    platform::QtApplication application(argc, argv);
    platform::MessageBoxA(nullptr, text, "エラー", platform::MB_ICONERROR | platform::MB_TOPMOST);
    return 1;
}

std::string FolderProblem(const std::string& folder, int error) {
    return "フォルダー \"" + folder + "\" を使用できません。" + platform::SystemErrorText(error);
}

// A folder of ours that is not ours alone: said in plain words, as the user has to act on it.
std::string OwnFolderProblem(const std::string& folder, int error) {
    if (error == EPERM) {
        return "フォルダー \"" + folder + "\" はほかのユーザーのものなので使用できません。";
    }
    if (error == EACCES) {
        return "フォルダー \"" + folder + "\" はほかのユーザーも書き込めるため使用できません。";
    }
    return FolderProblem(folder, error);
}

int RefuseToStart(int& argc, char** argv, platform::InstanceLock& lock) {
    std::string text = kAlreadyRunning;
    if (!lock.Created()) {
        text = "問題が発生したため、「Sorvinda」を終了します！";
        // The lock's folder is the usual cause: one made by another user, or no folder at all.
        if (const platform::LockFolderState state = platform::UserLockFolderState();
            state.error != 0) {
            text += "\n\n" + OwnFolderProblem(state.folder, state.error);
        }
    }
    const int code = RefuseToStart(argc, argv, text);
    lock.Close();
    return code;
}

}  // namespace

int Project1(int argc, char** argv) {
    platform::InstanceLock lock(kProductName);
    if (!lock.Created() || lock.AlreadyExists()) return RefuseToStart(argc, argv, lock);

    // Every data path is relative to the executable's real folder, wherever we were started
    // from and whatever link led here.
    const std::string programFolder = platform::FolderOf(platform::CurrentExecutablePath());
    platform::SetCurrentDirectory(programFolder + "/");

    // The working folder may be shared with other users or with copies of ours the per-user
    // lock cannot see: whoever holds it keeps it for its whole life, and nothing there is
    // touched without it. A missing data folder of a portable copy is left to the list's own
    // error, as before.
    const platform::ProgramPlaces places = platform::ResolvePlaces(programFolder);
    if (places.lockFolderError != 0) {
        return RefuseToStart(argc, argv, FolderProblem(places.lockFolder, places.lockFolderError));
    }
    if (places.installed && places.ownListFolderError != 0) {
        return RefuseToStart(
            argc, argv,
            OwnFolderProblem(platform::FolderOf(places.ownList), places.ownListFolderError));
    }
    if (places.installed && places.ownFileError != 0) {
        return RefuseToStart(argc, argv,
                             platform::OwnFileProblemJa(places.badOwnFile, places.ownFileError));
    }
    platform::FolderLock folderLock(places.lockFolder);
    if (folderLock.HeldElsewhere()) {
        return RefuseToStart(argc, argv, kAlreadyRunning);
    }
    // What an import killed outright left beside the list (its lock is free) goes now.
    if (!places.ownList.empty()) platform::RemoveReplaceLeftovers(places.ownList);
    if (!folderLock.Owned() && (places.installed || folderLock.Error() != ENOENT)) {
        return RefuseToStart(argc, argv, FolderProblem(places.lockFolder, folderLock.Error()));
    }

    // No window of ours exists yet, so there is nothing to pump while the checker works, and
    // until the check is over an interrupt may end us the usual way.
    if (!RunStartupEditionCheck()) return 0;

    // Before the window system starts its threads, which must not see these signals.
    platform::TerminationRequests endRequests;
    platform::QtApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(kProductName));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVINDA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("sorvinda"));
    import_folder::KeepDialogHistoryWith(programFolder);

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

    // The windows go first: the main window deletes its prefecture folder as it is destroyed,
    // and a copy started after the locks are released must find its own fresh folder there.
    application.DestroyForms();
    lock.Release();
    lock.Close();
    return 0;
}

int main(int argc, char** argv) {
    return Project1(argc, argv);
}
