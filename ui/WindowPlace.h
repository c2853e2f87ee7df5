#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// Puts a window wholly on the screen that holds `anchor`: the first time (`placed` false) over
// the anchor's middle, later where it was left, moved in only as far as needed; a window
// larger than the screen's free area is made to fit.
void KeepOnScreenOf(QWidget& window, const QWidget& anchor, bool& placed);

// Where a window whose frame is `frame` goes when centred on the whole `desktop` (never left of
// it nor above it), moved as little as it takes to lie wholly in `room`, a screen's free area;
// one larger than that keeps its top left corner there.
QPoint DesktopCentred(const QSize& frame, const QRect& desktop, const QRect& room);

// Moves a window there, within the free area of the screen that holds the desktop's middle
// (else of the primary screen). The window keeps its size.
void CentreOnDesktop(QWidget& window);

}  // namespace ui
