#pragma once

#include <QProxyStyle>

// The application's style, except that a drop-down list opens as a scrolling list of its
// visible-row count rather than as a menu of every item.
class ListPopupStyle : public QProxyStyle {
  public:
    explicit ListPopupStyle(QObject* owner);
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};
