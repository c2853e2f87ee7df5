#include "ui/ListPopupStyle.h"

#include <QApplication>

ListPopupStyle::ListPopupStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) {
    setParent(owner);
}

int ListPopupStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
