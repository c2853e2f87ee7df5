#pragma once

#include <QWidget>

class QAbstractScrollArea;

// Draws a scroll area's frame and scroll bars once more, on top of it, when the screen's scale
// is fractional (1.25, 1.5). There the scroll bars, placed at whole logical pixels, start and
// end between device pixels; their clip rounds one way and their lines the other, so the bars'
// outer lines, their handles' edges and the area's right and bottom frame lines went missing.
// Here each bar is drawn from a whole device pixel, and the frame over them, inside a widget
// one pixel larger all round, so no line falls on an edge. At whole scales it draws nothing.
class ScrollAreaEdges : public QWidget {
  public:
    // A sibling of `area`, stacked above it; it takes no input. Anything that repaints the area
    // repaints it too, as it lies over the area.
    explicit ScrollAreaEdges(QAbstractScrollArea* area);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Follow();

    QAbstractScrollArea* area_;
};

class QAbstractScrollArea;
class QString;

namespace ui {

// Names the parts a scroll area is made of (its view, its scroll bars and their holders) after
// what it shows, so a screen reader meets no unnamed layer.
void NameScrollParts(QAbstractScrollArea* area, const QString& what);

}  // namespace ui
