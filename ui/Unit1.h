#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>

#include "data/AnsiText.h"
#include "ui_Unit1.h"

class QComboBox;
class QToolButton;
class SearchProgram;
class TOfficeSearchForm;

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
    void LatestEdition1Click(QObject* Sender);
    void RadioButton1Click(QObject* Sender);
    void RadioButton2Click(QObject* Sender);
    // Opens the window that finds offices by name, reading, address or code.
    void FindOffice1Click(QObject* Sender);

    std::int32_t lastPrefectureIndex = 0;
    std::int32_t lastCityIndex = 0;
    std::unique_ptr<SearchProgram> program;

    // The search menu, its command and the toolbar button for the same, added to the form's
    // components in code; the window they open is made the first time.
    QMenu* Search1 = nullptr;
    QAction* FindOffice1 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    std::unique_ptr<TOfficeSearchForm> officeSearch;

    // Replaces a list's items by the lines of Ansi text (CR, LF or CR LF end a line; a break
    // at the very end adds no empty item). Each item keeps its Shift-JIS bytes as item data.
    static void SetItemsFromAnsi(QComboBox* box, const AnsiString& text);
    // The Shift-JIS bytes of the selected item, as they came from the data.
    static AnsiString SelectedAnsi(const QComboBox* box);

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ConnectEvents();
    void AddOfficeSearch();
    void SetUpLook();
    void ResetCombo(QComboBox* box);
    // The result caption, the memo (emptied) and the copy button off.
    void ClearResult();
    void UpdateEditActions();
    QWidget* EditTarget() const;
    void ShowPopup(QWidget* control, QMenu* menu, const QPoint& position);

    bool shown_ = false;
};

// The main form of the run, created by the application object.
extern TForm1* Form1;
