#pragma once

#include <QAccessibleWidget>

#include "ui/ShownText.h"

class QComboBox;

// What a screen reader is told about a drop-down list: its accessible name (the caption beside
// it) as its name and the chosen item as its value and its text. Qt's own interface on X11
// reports the chosen item as the name, so every "（なし）" box would sound the same.
class ComboBoxAccessible : public QAccessibleWidget, public ShownText {
  public:
    explicit ComboBoxAccessible(QComboBox* box);

    // Makes drop-down lists that are not editable use this interface, and labels theirs
    // (LabelAccessible); once per process.
    static void Install();

    QString text(QAccessible::Text type) const override;
    using ShownText::text;
    QString Shown() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QStringList actionNames() const override;
    QString localizedActionDescription(const QString& name) const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

  private:
    QComboBox* Box() const;
};
