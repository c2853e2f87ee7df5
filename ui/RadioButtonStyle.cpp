/*
 * Makes a second instance of the running style from its name, so the application's own style
 * object is not taken over, and answers only the radio button's click rectangle itself.
 */
#include "ui/RadioButtonStyle.h"

#include <QApplication>
#include <QStyleOption>

RadioButtonStyle::RadioButtonStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) {
    setParent(owner);
}

QRect RadioButtonStyle::subElementRect(SubElement element, const QStyleOption* option,
                                       const QWidget* widget) const {
    if (element == SE_RadioButtonClickRect) return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
}
