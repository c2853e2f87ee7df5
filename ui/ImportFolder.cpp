/*
 * Keeps one value, the last import folder, in an ini file inside the program's own folder for the
 * user. Initial() reads it and Remember() writes it, both through SettingsFile(), whose empty
 * answer means that nothing is read or written. KeepDialogHistoryWith() redirects the native
 * format only, so the ini file, opened by its path, is unaffected.
 */
#include "ui/ImportFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "platform/Places.h"
#include "platform/SafeReplace.h"

namespace import_folder {

namespace {

const QString kKey = QStringLiteral("Import/Folder");

// Empty when the program has no folder of the user's own to keep it in.
QString SettingsFile(const std::string& programFolder) {
    const std::string folder = platform::OwnFolderOf(platform::ResolvePlaces(programFolder));
    return folder.empty() ? QString() : QFile::decodeName(folder.c_str()) + "/sorvinda.ini";
}

}  // namespace

QString Initial(const std::string& programFolder) {
    if (const QString file = SettingsFile(programFolder); !file.isEmpty()) {
        const QString last = QSettings(file, QSettings::IniFormat).value(kKey).toString();
        // The folder may have been deleted or unmounted since, so it is offered only while it
        // exists.
        if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    }
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) return downloads;
    return QDir::homePath();
}

void Remember(const std::string& programFolder, const QString& file) {
    const QString settings = SettingsFile(programFolder);
    if (settings.isEmpty()) return;
    // An installed copy's folder is made private, as an import would make it.
    if (platform::MakePrivateFolders(QFile::encodeName(QFileInfo(settings).path()).toStdString()) !=
        0) {
        return;
    }
    // Only the folder is kept: /a/b/x.zip gives /a/b. The temporary writes its change out when it
    // is destroyed, at the end of the statement.
    QSettings(settings, QSettings::IniFormat).setValue(kKey, QFileInfo(file).absolutePath());
}

void KeepDialogHistoryWith(const std::string& programFolder) {
    const std::string folder = platform::OwnFolderOf(platform::ResolvePlaces(programFolder));
    if (folder.empty()) return;
    // QSettings objects that already exist keep their old path, so this has to run before the
    // first file dialog.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QFile::decodeName(folder.c_str()));
}

}  // namespace import_folder
