#pragma once

#include <QAccessibleWidget>

#include "ui/ShownText.h"

class QLabel;

// What a screen reader is told about a label: its name (its own accessible name, else its
// text), the control it captions, and its text over the text interface, so a label named
// for what it is (件数) still gives what it says (3 件).
class LabelAccessible : public QAccessibleWidget, public ShownText {
  public:
    explicit LabelAccessible(QLabel* label);

    QString text(QAccessible::Text type) const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    QString Shown() const override;
    using ShownText::text;

  private:
    QLabel* Label() const;
};
