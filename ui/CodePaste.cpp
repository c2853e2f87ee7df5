/*
 * Catches the paste key, a middle-click and a drop on one line edit before the field sees them.
 * Each hands its text to PutCode, which replaces the field's contents when Normalise finds a code.
 * Otherwise the event goes on and the field handles it itself.
 */
#include "ui/CodePaste.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>

#include "data/search/NameSearch.h"

CodePaste::CodePaste(QLineEdit* field, QObject* owner) : QObject(owner), field_(field) {
    field_->installEventFilter(this);
}

QString CodePaste::Normalise(const QString& text) {
    // NFKC comes first because the later checks compare single characters: "〒１００－８３２１" becomes
    // "〒100-8321", then "100-8321", then "1008321".
    QString code = text.normalized(QString::NormalizationForm_KC).trimmed();
    // ー is what an input method gives for "-" in kana mode; every dash stands for it.
    for (QChar& c : code) {
        if (IsDashLike(c.unicode())) c = QLatin1Char('-');
    }
    // Trimmed again for a blank after the mark, as in "〒 100-8321".
    if (code.startsWith(QChar(0x3012))) code = code.mid(1).trimmed();
    // A hyphen elsewhere stays in, so "1008-321" keeps eight characters and fails the length
    // check.
    if (code.size() == 8 && code[3] == QLatin1Char('-')) code.remove(3, 1);
    if (code.size() != 7) return QString();
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
    }
    return code;
}

bool CodePaste::PutCode(const QString& text) {
    if (field_->isReadOnly()) return false;
    const QString code = Normalise(text);
    // Null stands for "no code"; the caller then falls back to the field's own paste or drop.
    if (code.isNull()) return false;
    // Through the field's own editing, so undo and the change signal work as for any paste.
    field_->selectAll();
    // Replaces the selection, here the whole of the old text.
    field_->insert(code);
    return true;
}

void CodePaste::Paste() {
    if (!PutCode(QApplication::clipboard()->text())) field_->paste();
}

bool CodePaste::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
            // True stops the event here; passed on, it would make the field paste a second time.
            if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
                PutCode(QApplication::clipboard()->text())) {
                return true;
            }
            break;
        case QEvent::MouseButtonRelease: {
            // Middle-click pastes the X11 selection where the system has one.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::MiddleButton &&
                QApplication::clipboard()->supportsSelection() &&
                field_->rect().contains(mouse->position().toPoint()) &&
                PutCode(QApplication::clipboard()->text(QClipboard::Selection))) {
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() != nullptr && drop->mimeData()->hasText() &&
                PutCode(drop->mimeData()->text())) {
                // The field never sees this drop, so accepting it and taking the focus are done
                // here.
                drop->acceptProposedAction();
                field_->setFocus(Qt::OtherFocusReason);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
