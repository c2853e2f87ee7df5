/*
 * Paints a copy of a scroll area's bars and frame on an overlay that shares the area's parent. An
 * event filter on the area calls Follow when it moves, resizes, shows or hides, and Follow keeps
 * the overlay's place, visibility and stacking in step. paintEvent works from the area's current
 * state, so nothing is cached between paints.
 */
#include "ui/ScrollAreaEdges.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <cmath>

ScrollAreaEdges::ScrollAreaEdges(QAbstractScrollArea* area)
    : QWidget(area->parentWidget()), area_(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    area_->installEventFilter(this);
    Follow();
}

void ScrollAreaEdges::Follow() {
    // Both widgets have the same parent, so the area's geometry needs no mapping: an area at (10,
    // 20) of 100 x 50 gives an overlay at (9, 19) of 102 x 52.
    setGeometry(area_->geometry().adjusted(-1, -1, 1, 1));
    setVisible(area_->isVisible());
    raise();
    update();
}

bool ScrollAreaEdges::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            Follow();
            break;
        default:
            break;
    }
    // The base returns false, so the area still gets the event.
    return QWidget::eventFilter(watched, event);
}

void ScrollAreaEdges::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (ratio == std::floor(ratio)) return;
    QPainter painter(this);
    const QPoint areaAt = area_->pos() - pos();
    for (QScrollBar* bar : {area_->horizontalScrollBar(), area_->verticalScrollBar()}) {
        if (!bar->isVisible()) continue;
        // On whole device pixels of the window, so the bar's first row and column show.
        const QPointF at = bar->mapTo(window(), QPoint(0, 0));
        // At a ratio of 1.25 a bar at x = 101 starts at device pixel 126.25; rounding down gives
        // 126, which is 100.8 in logical units.
        const QPointF snapped(std::floor(at.x() * ratio) / ratio,
                              std::floor(at.y() * ratio) / ratio);
        painter.save();
        // The painter's origin is this widget's corner, so the widget's position in the window is
        // taken off again.
        painter.translate(snapped - QPointF(mapTo(window(), QPoint(0, 0))));
        bar->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
    // The area's own frame, as it draws it, over the bars.
    QStyleOptionFrame frame;
    frame.initFrom(area_);
    frame.rect = QRect(areaAt, area_->size());
    frame.frameShape = area_->frameShape();
    frame.lineWidth = area_->lineWidth();
    frame.midLineWidth = area_->midLineWidth();
    if (area_->frameShadow() == QFrame::Sunken) frame.state |= QStyle::State_Sunken;
    if (area_->frameShadow() == QFrame::Raised) frame.state |= QStyle::State_Raised;
    area_->style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, area_);
}

namespace ui {

void NameScrollParts(QAbstractScrollArea* area, const QString& what) {
    area->viewport()->setAccessibleName(what + QStringLiteral("の表示領域"));
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        const QString name = what + (bar->orientation() == Qt::Horizontal
                                         ? QStringLiteral("の横スクロールバー")
                                         : QStringLiteral("の縦スクロールバー"));
        bar->setAccessibleName(name);
        // Each bar sits in a holder of its own.
        if (QWidget* holder = bar->parentWidget(); holder != nullptr && holder != area) {
            holder->setAccessibleName(name);
        }
    }
}

}  // namespace ui
