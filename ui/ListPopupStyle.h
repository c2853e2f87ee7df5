#pragma once

#include "ui/WidgetStyles.h"

class QFontMetrics;

// A drop-down list opens as a scrolling list of its visible-row count rather than as a menu of
// every item, and a chosen item too long for the box ends in "…" after a whole character instead
// of being cut through one.
class ListPopupStyle : public OwnedStyle {
  public:
    using OwnedStyle::OwnedStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

    // The text as shown in `width` pixels: whole, or cut after a whole character with "…".
    static QString Elided(const QString& text, const QFontMetrics& metrics, int width);
};
