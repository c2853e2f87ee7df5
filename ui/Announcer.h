#pragma once

#include <QString>
#include <QWidget>

// Tells a screen reader a short text while the focus stays where the user types. Qt 6.4 has no
// announcement event on Linux, and a changed description or name reaches AT-SPI without its
// text; Orca (43) speaks a notification the moment it is shown, by its name. So this is an empty
// child of the window that is a notification to accessibility, shown anew with each text.
class Announcer : public QWidget {
    Q_OBJECT

  public:
    explicit Announcer(QWidget* window);

    // Says `text`, its lines as one utterance; said again when it is the text said last.
    void Say(const QString& text);
    // The text said last; empty before the first.
    const QString& Said() const { return said_; }

  private:
    QString said_;
};
