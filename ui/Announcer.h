#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QAbstractItemView;
class QTimer;

// Tells a screen reader a short text while the focus stays where the user types. Qt 6.4 has no
// announcement event on Linux, and a changed description or name reaches AT-SPI without its
// text; Orca (43) speaks a notification the moment it is shown, by its name. So this is an empty
// child of the window that is a notification to accessibility, shown anew with each text.
class Announcer : public QWidget {
    Q_OBJECT

  public:
    explicit Announcer(QWidget* owner);

    // Says `text`, its lines as one utterance, a moment later; said again when it is the text
    // said last. A burst of changes (a window opening, its controls enabled again, a table
    // filled) floods the screen reader, and Orca drops what is shown during a flood: the text
    // goes out after the burst, once the window is active, and of texts said in one burst the
    // last. A screen reader still reading the burst keeps asking the program about it, each
    // question a call delivered to the program: the moment is counted again from each, for at
    // most kMostWaitMs, so the text comes when the reader has caught up.
    void Say(const QString& text);
    // The moment waited before the text goes out.
    static constexpr int kPauseMs = 300;
    static constexpr int kMostWaitMs = 4000;
    // The text said last; empty before the first.
    const QString& Said() const { return said_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Wait();
    void Show();

    QString said_;
    bool pending_ = false;
    QTimer* pause_ = nullptr;
    QElapsedTimer waited_;
};

namespace ui {

// Tells a screen reader the view's current cell as the focused part, so that it reads the row
// the user is on. Qt tells the view itself as focused after its current cell, and Orca then
// says no more than the table's name and size. Does nothing when the view has no focus.
void TellCurrentCell(QAbstractItemView& view);

}  // namespace ui
