#pragma once

#include <QProxyStyle>

// The application's style for the window's toolbar, with no frame, margin or gap around its
// buttons: the window places them itself, 24 px apart from an indent of its own.
class ToolBarStyle : public QProxyStyle {
  public:
    explicit ToolBarStyle(QObject* owner);
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
};
