#pragma once

#include <QProxyStyle>

// The application's style, changed for one widget, which owns it and goes with it.
class OwnedStyle : public QProxyStyle {
  public:
    explicit OwnedStyle(QObject* owner);
};

// A radio button takes a click over its whole width, not only over its mark and the text's own
// width.
class RadioButtonStyle : public OwnedStyle {
  public:
    using OwnedStyle::OwnedStyle;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
};

// The window's toolbar has no frame, margin or gap around its buttons: the window places them
// itself, 24 px apart from an indent of its own.
class ToolBarStyle : public OwnedStyle {
  public:
    using OwnedStyle::OwnedStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
};
