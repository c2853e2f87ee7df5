#pragma once

#include <QWidget>
#include <memory>

#include "data/search/NameSearch.h"

namespace addresscheck {
class AddressPlacer;
}
class Announcer;
class PlaceHitModel;
class PlaceIndex;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QTimer;
class PlaceIndexHolder;

// The window 郵便番号を探す: finds offices, and the areas of the area list when there is one,
// by a piece of their name, reading or address, or by the first digits of their code, as the
// user types. Choosing an office is told by a signal; the main window decides what to show.
// Choosing an area copies its address block. The index behind it is the shared one, asked for
// the first time the window opens; the window places itself on the screen of its anchor.
class TPlaceSearchForm : public QWidget {
    Q_OBJECT

  public:
    TPlaceSearchForm(PlaceIndexHolder& places, QWidget& anchor);
    ~TPlaceSearchForm() override;

    // Shows the window and puts the focus in the search field.
    void Open();
    // Opens the window searching for this text.
    void OpenOn(const QString& text);
    bool IndexReady() const { return index_ != nullptr; }
    // The index searched, null until it is there.
    const PlaceIndex* Index() const { return index_.get(); }
    // Whether queries are read as addresses too: the reading comes with the index.
    bool AddressReadingReady() const { return placer_ != nullptr; }

    // Tells the main window which office the user chose in the hit list; an area's address block
    // goes to the clipboard, no box asked.
    void ChooseHit(int row);
    // The selected hits on the clipboard, in the table's order: as address blocks, as codes one
    // per line, or as a table for spreadsheets (a header line, columns split by tabs, CR LF).
    void CopySelectedHits();
    void CopySelectedCodes();
    void CopySelectedTable();

    QLabel* SearchLabel = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QTableView* HitTable = nullptr;
    QLabel* CountLabel = nullptr;
    // With the area list: which kinds are shown (すべて, 地域, 事業所).
    QLabel* KindLabel = nullptr;
    QComboBox* KindFilter = nullptr;
    // Without it: how to add the areas.
    QLabel* AreaHint = nullptr;
    QMenu* HitMenu = nullptr;
    QAction* CopyHits = nullptr;
    QAction* CopyCodes = nullptr;
    QAction* CopyTable = nullptr;
    QAction* CloseWindow = nullptr;
    // Sorts by a column (each action's data; -1 the list's order), in the hits' menu and as
    // the header's menu.
    QMenu* SortMenu = nullptr;
    // The hits' menu by the menu key or Shift+F10.
    QAction* ShowMenu = nullptr;
    PlaceHitModel* Hits = nullptr;
    // Says the count, a copy and what went wrong while the focus stays where the user is.
    Announcer* Notice = nullptr;

  signals:
    // The user chose this office (Enter or a double-click on its hit).
    void OfficeChosen(const OfficeFields& office);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Shows `text` under the hits and says its first line to a screen reader.
    void Tell(const QString& text);
    void BuildWidgets();
    void ConnectEvents();
    void StartIndex();
    // The shared index is there, or could not be made.
    void TakeIndex();
    // The lists were replaced: the hits go until the new index is there.
    void DropIndex();
    // Makes the reading of addresses for the index searched, unless it is there or under way.
    void RunSearch();
    // Puts the window wholly on the screen that holds the anchor: the first time over the
    // anchor's middle, later where it was left, moved in only as far as needed.
    void KeepOnMainScreen();
    // The sort menu's items for the shown columns, the current one checked.
    void ShowSortChoices();
    // Ascending by the column, or descending when it is sorted ascending already.
    void SortBy(int column);
    // The selected rows in the table's order.
    QList<int> SelectedRows() const;

    PlaceIndexHolder& places_;
    QWidget& anchor_;
    QTimer* typing_ = nullptr;
    // Shows what fits the index: the kind column and its filter, or the hint.
    void ShowKinds();

    std::shared_ptr<const PlaceIndex> index_;
    std::shared_ptr<const addresscheck::AddressPlacer> placer_;  // for index_
    bool placed_ = false;
};
