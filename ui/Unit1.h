#pragma once

// How the windows talk. TForm1 owns the engine (SearchProgram) and calls it directly from its
// handlers; the engine's failures reach the user through the program's reporter
// (ExceptionDialog: the exception box, then the end of the program). One index of both lists
// (PlaceIndexHolder, made from the engine's list and the area list) serves the search window
// (TPlaceSearchForm) and the check of address lists (TAddressCheckForm); a replaced list drops
// it. The child windows get the index holder and what else they need, never TForm1 itself, and
// say what the user asked by signals (OfficeChosen, SearchRequested) that TForm1 connects in
// MakeChildWindows; TForm1 alone changes its own controls. A reloaded list is told back with
// ListReloaded.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/office/AnsiText.h"
#include "platform/SafeReplace.h"
#include "ui/ExceptionDialog.h"
#include "ui_Unit1.h"

class Announcer;
class AreaList;
class CodePaste;
class PlaceIndexHolder;
class QComboBox;
class QToolButton;
class SearchProgram;
class TAddressCheckForm;
class TPlaceSearchForm;
struct OfficeFields;

// The search window: the program's main form. It owns the one SearchProgram of the run from
// its constructor to FormDestroy. The components of the form are public members under their
// form names; the handlers are named after component and event and ignore their sender.
class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT

  public:
    // Loads the postal data and writes the prefecture files (the window's handle owns the
    // data engine's boxes), fills ComboBox1 and shows the window.
    explicit TForm1(QWidget* owner);
    ~TForm1() override;

    void About1Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void ComboBox1Change(QObject* Sender);
    void ComboBox2Change(QObject* Sender);
    void ComboBox3Change(QObject* Sender);
    void Edit1Change(QObject* Sender);
    void Exit1Click(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void FormShow(QObject* Sender);
    void Import1Click(QObject* Sender);
    void LatestEdition1Click(QObject* Sender);
    void RadioButton1Click(QObject* Sender);
    void RadioButton2Click(QObject* Sender);
    // Opens the window that finds offices by name, reading, address or code.
    void FindOffice1Click(QObject* Sender);
    // Shows an office chosen in the search window in the location search, by the same steps a
    // user takes by hand, and brings this window to the front.
    void ShowChosenOffice(const OfficeFields& office);

    std::int32_t lastPrefectureIndex = 0;
    std::int32_t lastCityIndex = 0;
    // How the engine's failures are shown: declared before the engine, which reports to it.
    ExceptionDialog exceptionDialog;
    std::unique_ptr<SearchProgram> program;
    // The index of both lists the windows below search, made when one first asks.
    std::unique_ptr<PlaceIndexHolder> places;
    // ファイル → 郵便番号データの読み込み: a new list, or a month's changes, from the user's files.
    QAction* Import1 = nullptr;
    // ファイル → 住所録の郵便番号を確かめる: the window that checks an address list, made the
    // first time.
    QAction* CheckAddresses1 = nullptr;
    std::unique_ptr<TAddressCheckForm> addressCheck;
    void CheckAddresses1Click(QObject* Sender);

    // Imports one whole list (zip or CSV) or two change files (added and removed records),
    // after showing what changes and asking; true when the list was replaced and reloaded.
    bool ImportFiles(const QStringList& files);
    // Where the area list is kept for this program folder (utf_ken_all.csv beside the user's
    // own list); empty when there is no such place.
    std::string AreaListPath() const;
    // Tests only: see listimport::ImportRequest.
    std::function<int(platform::ReplaceStep)> importHook_;
    std::function<void()> importWhileHeld_;
    // Reads the list again from `sourceList`, rebuilds the prefecture files and puts the
    // window back to its start state.
    void ReloadList(const std::string& sourceList);

  signals:
    // The list was replaced and read again.
    void ListReloaded();
    // The area list was replaced.
    void AreaListReplaced();

  public:
    // The search menu, its command and the toolbar button for the same, added to the form's
    // components in code; the window they open is made the first time.
    QMenu* Search1 = nullptr;
    QAction* FindOffice1 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    std::unique_ptr<TPlaceSearchForm> placeSearch;
    // Says the result of a search to a screen reader while the focus stays in the code field.
    Announcer* Notice = nullptr;

    // Replaces a list's items by the lines of Ansi text (CR, LF or CR LF end a line; a break
    // at the very end adds no empty item). Each item keeps its Shift-JIS bytes as item data.
    static void SetItemsFromAnsi(QComboBox* box, const AnsiString& text);
    // The Shift-JIS bytes of the selected item, as they came from the data.
    static AnsiString SelectedAnsi(const QComboBox* box);

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Handler = void (TForm1::*)(QObject* Sender);
    // Runs a handler for the control that raised its event; what escapes it is shown by the
    // application object, so no exception unwinds through Qt.
    void Dispatch(Handler handler, QObject* sender);
    // Connects a control's signal to its handler, the control as sender.
    template <class Control, class Signal>
    void Route(Control* control, Signal signal, Handler handler);
    void ConnectEvents();
    void AddPlaceSearch();
    // The search window and the address check, made together the first time either is wanted,
    // and what each tells connected here.
    void MakeChildWindows();
    void SetUpLook();
    // A control and its caption on or off together, caption first: one group of the window's
    // enabled states (prefecture, city, entry, code).
    static void EnableStep(QWidget* label, QWidget* control, bool on);
    void ResetCombo(QComboBox* box);
    // The city and entry boxes back to "（なし）" alone, off with their captions.
    void ResetCityAndEntry();
    // The result caption, the memo (emptied) and the copy button off.
    void ClearResult();
    void UpdateEditActions();
    QWidget* EditTarget() const;
    // The memo's selected text on the clipboard, each line ending in CR LF.
    void CopyMemoSelection();
    void ShowPopup(QWidget* control, QMenu* menu, const QPoint& position);
    // Pasted codes, Enter in the code field, the office list's tooltips, and pictures and
    // frames drawn right at other screen scales.
    void SetUpInputAids();
    void ConnectInputAids();
    void ShowEntryTips(int first, int last);
    // What a screen reader needs beyond the names of the form: the drop-downs' values and
    // selected rows, names for the parts Qt makes, and the result told when a search ends.
    void SetUpReaderAids();
    // `announcement` told where the focus stays: spoken at once, and kept as the focused
    // control's description until the focus moves.
    void AnnounceResult(const QString& announcement);
    void RestoreAnnounced();
    // For a code no office carries: the line that says which area carries it, when the area
    // list does; empty otherwise.
    QString AreaCodeHint(const AnsiString& code);

    bool shown_ = false;
    CodePaste* codePaste_ = nullptr;
    // The area list read for AreaCodeHint when the shared index is not there; dropped with
    // the lists it came from.
    std::shared_ptr<const AreaList> areaLookup_;
    QPointer<QWidget> announced_;  // the control whose description tells the last result
    QString announcedDescription_;
};

// The main form of the run, created by the application object.
extern TForm1* Form1;
