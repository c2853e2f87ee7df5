/*
 * Turns a request into a modal QMessageBox, blocks in `exec` until the user answers, and maps the
 * pressed button back to an ID code.
 */
#include "platform/qt/QtMessageBox.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace platform {

int QtMessageBoxPresenter::Show(const MessageBoxRequest& request) {
    auto* owner = static_cast<QWidget*>(request.owner);
    // A hidden owner (the application's own window) would place the box off screen.
    if (owner != nullptr && !owner->isVisible()) owner = nullptr;

    QMessageBox box(owner);
    box.setWindowTitle(QString::fromUtf8(request.caption));
    box.setText(QString::fromUtf8(request.text));
    // Keeps markup in a message, such as a file name containing `<b>`, from being rendered as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    // The first matching flag wins; with none of the three the box has no icon.
    if (request.flags & MB_ICONERROR) {
        box.setIcon(QMessageBox::Critical);
    } else if (request.flags & MB_ICONINFORMATION) {
        box.setIcon(QMessageBox::Information);
    } else if (request.flags & MB_ICONQUESTION) {
        box.setIcon(QMessageBox::Question);
    }
    // The button set is one value under the mask, so it is compared whole; a type not listed gets
    // a single OK button.
    switch (request.flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
    }
    // Window-modal leaves unrelated windows usable, but it needs a parent to block.
    box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if (request.flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        default:
            return IDOK;
    }
}

}  // namespace platform
