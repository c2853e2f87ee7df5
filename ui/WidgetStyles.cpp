/*
 * Proxy styles that answer a few layout queries themselves and forward the rest to a base style of
 * their own.
 */
#include "ui/WidgetStyles.h"

#include <QApplication>
#include <QStyleOption>

// Made by name, since a proxy handed the application's style object would take ownership of it.
OwnedStyle::OwnedStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) {
    // QWidget::setStyle takes no ownership, so this parent is what deletes the style.
    setParent(owner);
}

QRect RadioButtonStyle::subElementRect(SubElement element, const QStyleOption* option,
                                       const QWidget* widget) const {
    if (element == SE_RadioButtonClickRect) return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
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
