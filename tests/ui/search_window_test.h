#pragma once

#include <QObject>
#include <functional>
#include <memory>

class TForm1;
namespace ui_test {
class ProgramFolder;
}

// The main window: construction, layout settings, the search workflow, the edit actions and
// the menu shortcuts, driven with keys and clicks.
class SearchWindowTest : public QObject {
    Q_OBJECT

  public:
    SearchWindowTest();
    ~SearchWindowTest() override;

  private slots:
    // Every test starts with a program folder holding the small list and the window over it.
    void init();
    void cleanup();

    void construction_fillsPrefecturesAndStartsAtNothingChosen();
    void construction_withoutPrefecturesLeavesOnlyNone();
    void construction_withoutSourceListReportsAndAsksToEnd();
    void construction_otherFailureReachesTheCallerAndBoxesShowAgain();
    void windowSettings();
    void destruction_removesPrefectureFolder();
    void itemsFromText_data();
    void itemsFromText();

    void locationSearch_endToEnd();
    void locationSearch_keyboardPicksNextPrefecture();
    void samePrefectureAgain_changesNothingAndLoadsNothing();
    void nonePrefecture_resetsAndThenDoesNothing();
    void otherPrefectureAfterCity_resetsLaterBoxes();
    void noneCity_returnsToPrefectureChosen();
    void entryChoice_noneTurnsSearchOffAndSameEntryAgainClearsResult();
    void locationSearch_nameThatDoesNotRoundTripStillFinds();
    void prefectureFileMissing_showsExceptionDialogAndAsksToEnd();

    void codeTest_data();
    void codeTest();
    void codeField_fromCodeRaisesChangeButNotForSameText();
    void codeSearch_severalOfficesOnePerLineCopiedWithCrLf();
    void codeSearch_noMatchShowsSentenceAndCopiesIt();
    void switchingSearches_resetsEverything();
    void arrowKeys_chooseTheSearchAndMoveTheFocus();
    void clickingCheckedRadio_changesNothing();
    void radioButtons_takeAClickOverTheirWholeWidth();

    void popupItems_followFocusSelectionAndClipboard();
    void popupMenus_offerOnlyTheirOneItem();
    void pasteThroughPopup_raisesCodeChange();

    void shortcuts_exitFromCodeField();
    void shortcuts_aboutFromCodeFieldAndMemo();
    void toolButtons_exitAndAbout();
    void latestEdition_data();
    void latestEdition();
    void nationalList_bothSearches();

  private:
    // Closes the window, lets `prepare` change the program folder, and opens a new window.
    bool Reopen(const std::function<void(ui_test::ProgramFolder&)>& prepare);

    std::unique_ptr<ui_test::ProgramFolder> folder_;
    std::unique_ptr<TForm1> form_;
};
