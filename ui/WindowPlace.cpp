#include "ui/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

// std::clamp with a lower bound above the upper one is undefined: a window that cannot shrink
// to the free area keeps its top left corner on the screen.
int Within(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

// The frame's size once shown; before the first showing, the window's own size.
QSize FrameSize(const QWidget& window) {
    return window.isVisible() || window.testAttribute(Qt::WA_WState_Created)
               ? window.frameGeometry().size()
               : window.size();
}

}  // namespace

QPoint DesktopCentred(const QSize& frame, const QRect& desktop, const QRect& room) {
    const int x = desktop.x() + std::max(0, (desktop.width() - frame.width()) / 2);
    const int y = desktop.y() + std::max(0, (desktop.height() - frame.height()) / 2);
    return {Within(x, room.left(), room.right() + 1 - frame.width()),
            Within(y, room.top(), room.bottom() + 1 - frame.height())};
}

void CentreOnDesktop(QWidget& window) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return;
    const QRect desktop = primary->virtualGeometry();
    const QScreen* middle = QGuiApplication::screenAt(desktop.center());
    const QScreen* screen = middle != nullptr ? middle : primary;
    window.move(DesktopCentred(FrameSize(window), desktop, screen->availableGeometry()));
}

void KeepOnScreenOf(QWidget& window, const QWidget& anchor, bool& placed) {
    const QScreen* screen = anchor.screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    const QSize frame = FrameSize(window);
    const QSize edges = frame - window.size();
    if (frame.width() > room.width() || frame.height() > room.height()) {
        window.resize(std::min(window.width(), room.width() - edges.width()),
                      std::min(window.height(), room.height() - edges.height()));
    }
    const QSize shown = window.size() + edges;
    const QPoint at = window.pos();
    const int x = Within(at.x(), room.left(), room.right() + 1 - shown.width());
    const int y = Within(at.y(), room.top(), room.bottom() + 1 - shown.height());
    if (!placed) {
        // The first time, over the anchor's middle, wholly on its screen.
        const QPoint middle = anchor.frameGeometry().center();
        window.move(
            Within(middle.x() - shown.width() / 2, room.left(), room.right() + 1 - shown.width()),
            Within(middle.y() - shown.height() / 2, room.top(),
                   room.bottom() + 1 - shown.height()));
        placed = true;
    } else if (x != at.x() || y != at.y() || !room.intersects(window.frameGeometry())) {
        window.move(x, y);
    }
}

}  // namespace ui
