/*
 * Answers zero for three toolbar metrics and passes the others to the base style.
 */
#include "ui/ToolBarStyle.h"

#include <QApplication>

// Naming the style makes a separate instance, so the proxy does not take over the application's
// own.
ToolBarStyle::ToolBarStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) {
    setParent(owner);
}

int ToolBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const {
    switch (metric) {
        case PM_ToolBarFrameWidth:
        case PM_ToolBarItemMargin:
        case PM_ToolBarItemSpacing:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
