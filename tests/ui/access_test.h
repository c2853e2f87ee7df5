#pragma once

#include <QObject>

// What the window offers beyond the mouse: names for screen readers, pasted and dropped codes,
// Enter in the code field, the office list's tooltips and pictures for high-density screens.
class AccessTest : public QObject {
    Q_OBJECT

  private slots:
    void windowNames();
    void dropDownNamesStayWhenTheChoiceChanges();
    void aboutBoxNames();

    void pastedCode_data();
    void pastedCode();
    void pastedCode_replacesWhatTheFieldHeld();
    void typingIsNotNormalised();

    void enter_searchesOnlyWhenSearchIsOn();
    void officeTooltips_showTheWholeEntry();

    void pictures_drawnForTwiceTheDensity();
    void iconFiles_readEachSizeWhenWanted();
    void groupBoxLine_clearsTheFirstRadioButton();

    void announcer_tellsEachTextWhereTheFocusStays();
    void announcer_waitsWhileCallsArriveForAWhileAtMost();
};
