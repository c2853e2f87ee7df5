/*
 * Adjusts two things in how combo boxes look, the kind of popup and the label of a closed box, and
 * passes everything else on to the base style.
 */
#include "ui/ListPopupStyle.h"

#include <QFontMetrics>
#include <QStyleOptionComboBox>

int ListPopupStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    // Zero tells the combo box not to pop up like a menu, which is what makes it respect its
    // maximum of visible items.
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QString ListPopupStyle::Elided(const QString& text, const QFontMetrics& metrics, int width) {
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void ListPopupStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    // An editable box shows its text in a line edit, so there is no label text to shorten.
    if (element == CE_ComboBoxLabel && box != nullptr && !box->editable) {
        QStyleOptionComboBox shown(*box);
        const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
        // Room for the icon, if any, and the text's own margin.
        const int room =
            field.width() - (box->currentIcon.isNull() ? 0 : box->iconSize.width() + 4) - 4;
        // A field of 100 pixels with a 16 pixel icon leaves 100 - 20 - 4 = 76 for the text, or 96
        // without an icon. The change goes into a copy because the option is const.
        shown.currentText = Elided(box->currentText, box->fontMetrics, room);
        QProxyStyle::drawControl(element, &shown, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
