#pragma once

#include <QProxyStyle>

// The application's style, except that a radio button takes a click over its whole width, not
// only over its mark and the text's own width.
class RadioButtonStyle : public QProxyStyle {
  public:
    explicit RadioButtonStyle(QObject* owner);
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
};
