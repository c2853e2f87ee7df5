/*
 * Describes a QLabel to assistive technology. The text shown on screen is worked out in Shown(),
 * which stands in for a missing accessible name and is also part of the text interface handed out
 * by interface_cast().
 */
#include "ui/LabelAccessible.h"

#include <QLabel>
#include <QRegularExpression>

LabelAccessible::LabelAccessible(QLabel* label)
    : QAccessibleWidget(label, QAccessible::StaticText) {}

QLabel* LabelAccessible::Label() const {
    // The cast holds because the constructor accepts nothing but a QLabel.
    return static_cast<QLabel*>(widget());
}

QString LabelAccessible::Shown() const {
    if (Label()->textFormat() == Qt::RichText || Qt::mightBeRichText(Label()->text())) {
        return Label()->text().remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    }
    // "&&" is an ampersand; a lone "&" marks the mnemonic and is not read.
    QString shown = Label()->text();
    // The pairs are parked as a control character so that removing lone marks cannot touch them:
    // "A&&B &C" loses its single mark and ends as "A&B C".
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return shown;
}

QString LabelAccessible::text(QAccessible::Text type) const {
    QString own = QAccessibleWidget::text(type);
    if (type == QAccessible::Name && own.isEmpty()) own = Shown();
    return own;
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> LabelAccessible::relations(
    QAccessible::Relation match) const {
    auto found = QAccessibleWidget::relations(match);
    if ((match & QAccessible::Labelled) && Label()->buddy() != nullptr) {
        if (QAccessibleInterface* buddy = QAccessible::queryAccessibleInterface(Label()->buddy())) {
            found.append({buddy, QAccessible::Labelled});
        }
    }
    return found;
}

void* LabelAccessible::interface_cast(QAccessible::InterfaceType type) {
    // With several base classes the pointer must be converted to the text interface before it
    // becomes void*, or the caller would use the wrong address.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}
