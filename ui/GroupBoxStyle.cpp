#include "ui/GroupBoxStyle.h"

#include <QPainter>
#include <QStyleOptionGroupBox>

QRect GroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl part, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control == CC_GroupBox && part == SC_GroupBoxFrame) {
        // Styles draw the top line about where the contents begin, below the title; the frame
        // is stretched upwards by the distance from there to the title's middle.
        const QRect title = QProxyStyle::subControlRect(control, option, SC_GroupBoxLabel, widget);
        const QRect contents =
            QProxyStyle::subControlRect(control, option, SC_GroupBoxContents, widget);
        const int rise = contents.top() - title.center().y();
        if (!title.isEmpty() && rise > 0) rect.setTop(rect.top() - rise);
    }
    return rect;
}

void GroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr || !(box->subControls & SC_GroupBoxFrame)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The frame first, kept off the title and a little room either side of it.
    QStyleOptionGroupBox frame(*box);
    frame.subControls = SC_GroupBoxFrame;
    QRegion open(option->rect);
    if (box->subControls & SC_GroupBoxLabel) {
        open -= subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget).adjusted(-2, 0, 2, 0);
    }
    if (box->subControls & SC_GroupBoxCheckBox) {
        open -= subControlRect(CC_GroupBox, option, SC_GroupBoxCheckBox, widget);
    }
    painter->save();
    painter->setClipRegion(open, Qt::IntersectClip);
    QProxyStyle::drawComplexControl(control, &frame, painter, widget);
    painter->restore();

    QStyleOptionGroupBox rest(*box);
    rest.subControls &= ~SC_GroupBoxFrame;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
}
