// The version checker: compares the installed edition with the newest one named in the edition
// file beside it and answers the program through the handshake folder.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <optional>
#include <string>

#include "edition/EditionCheck.h"
#include "edition/EditionFile.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"

namespace {

std::optional<PublishedEdition> ReadPublishedEdition() {
    const std::string path = platform::FolderOf(platform::CurrentExecutablePath()) + "/edition.txt";
    try {
        return ParseEditionFile(platform::ReadWholeFile(path));
    } catch (const platform::Exception&) {
        // No edition file, or one we cannot read: nothing newer is known.
        return std::nullopt;
    }
}

QString AnnouncementText(const PublishedEdition& edition) {
    QString text =
        QStringLiteral("新しい版「Sorvinda %1」が公開されています（お使いの版は %2 です）。")
            .arg(QString::fromStdString(edition.text), QStringLiteral(SORVINDA_VERSION));
    if (!edition.location.empty()) {
        text += QStringLiteral("\n\n入手先：%1").arg(QString::fromStdString(edition.location));
    }
    text +=
        QStringLiteral("\n\nSorvinda を終了しますので、新しい版に置き換えてから起動してください。");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = HandshakeFolderPath();
    const bool asked = !folder.empty() && platform::PathIsDirectory(folder);

    const auto published = ReadPublishedEdition();
    const auto installed = ParseEdition(SORVINDA_VERSION);
    if (!published || !installed || !IsNewer(published->numbers, *installed)) {
        if (asked) RemoveHandshakeFolder(folder);
        return 0;
    }

    // The program is told first, so it has closed by the time the user goes to replace it.
    if (asked) platform::CreateDirectory(UpdateMarkerPath(folder));

    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Information, QStringLiteral("最新版の確認 - Sorvinda"),
                    AnnouncementText(*published), QMessageBox::Ok);
    box.exec();
    return 0;
}
