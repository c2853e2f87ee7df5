#pragma once

#include <QObject>

// The window that finds offices by name, reading, address or code: how it opens from the main
// window, what typing shows, choosing and copying hits, its keys.
class PlaceSearchTest : public QObject {
    Q_OBJECT

  private slots:
    void menuShortcutAndButton_openTheWindow();
    void typing_showsTheCountAndTheHits();
    void choosingAHit_showsItInTheLocationSearch();
    void copying_givesAddressBlocksWithoutABox();
    void headerClicks_sortAndReverseTheHits();
    void keys_downEscAndColumnWidthsKept();
    void window_staysOnTheMainWindowsScreen();
    void windowLargerThanTheScreen_keepsItsTopLeftOnIt();
    void listReloaded_dropsTheHitsAndSearchesAgain();
    void nationalList_findsAndShowsAnOffice();
    void areas_searchAnAreaThenCopyIt();
    void anAddress_listsTheCheckedRecordFirst();
    void sortMenu_byKeyboardPrefecturesInCodeOrderCitiesAndTownsByReading();
};
