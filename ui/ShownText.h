#pragma once

#include <QAccessibleTextInterface>
#include <QString>

// A read-only text a screen reader can read over the text interface: what a control shows
// (a label's text, a drop-down's chosen item). No caret and no selection of its own.
class ShownText : public QAccessibleTextInterface {
  public:
    virtual QString Shown() const = 0;

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString shown = Shown();
        if (start < 0) start = 0;
        if (end < 0 || end > shown.size()) end = static_cast<int>(shown.size());
        return start < end ? shown.mid(start, end - start) : QString();
    }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = offset < 0 ? 0 : characterCount();
        return {};
    }
};
