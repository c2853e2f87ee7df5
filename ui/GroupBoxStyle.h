#pragma once

#include "ui/WidgetStyles.h"

// A group box's frame line runs level with the middle of its title, which breaks the line,
// instead of below the title, where it would cross the controls placed just under the title.
class GroupBoxStyle : public OwnedStyle {
  public:
    using OwnedStyle::OwnedStyle;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
};
