/*
 * Turns typed text into a table of hits that the user can sort, copy or choose from. Open gets the
 * shared index, at once if it is made or later through the holder's Ready signal, and TakeIndex
 * then runs the first search on whatever the field holds. After that each change of the text
 * restarts a short timer, and its timeout calls RunSearch, which fills the hit model and reports
 * through the count label. The index and the placer are taken together in TakeIndex and let go
 * together in DropIndex, and a search without an index does nothing.
 */
#include "ui/PlaceSearchForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "data/address/AddressCheck.h"
#include "data/address/AddressPlaces.h"
#include "data/address/AddressSearch.h"
#include "data/office/SearchProgram.h"
#include "data/search/NameSearch.h"
#include "data/search/PlaceIndex.h"
#include "platform/qt/QtApplication.h"
#include "ui/Announcer.h"
#include "ui/PlaceHitModel.h"
#include "ui/PlaceIndexHolder.h"
#include "ui/Resources.h"
#include "ui/ScrollAreaEdges.h"
#include "ui/TableCopy.h"
#include "ui/WindowPlace.h"

namespace {

// Long enough to let a burst of keys end, short enough to feel immediate.
constexpr int kTypingPauseMs = 80;
// Plain char text that RunSearch reads with fromUtf8, so these bytes must stay UTF-8.
const char* const kNoHitHint =
    "ヒント：語を減らすと見つかることがあります。ひらがなでもカタカナでも探せます。";

// The Japanese locale groups the digits, so 1234 becomes "1,234 件". The cast names one exact
// overload of toString, whatever type size_t is on the platform.
QString CountText(size_t count) {
    return QLocale(QLocale::Japanese).toString(static_cast<qulonglong>(count)) +
           QStringLiteral(" 件");
}

}  // namespace

// A null parent makes this a window of its own, which no parent widget deletes. The holder and the
// anchor are kept as references, so both must stay alive while the form is in use.
TPlaceSearchForm::TPlaceSearchForm(PlaceIndexHolder& places, QWidget& anchor)
    : QWidget(nullptr), places_(places), anchor_(anchor) {
    // Must come before ConnectEvents, which connects the widgets, actions and timer made here.
    BuildWidgets();
    ConnectEvents();
}

TPlaceSearchForm::~TPlaceSearchForm() = default;

void TPlaceSearchForm::BuildWidgets() {
    setObjectName(QStringLiteral("PlaceSearchForm"));
    setWindowTitle(QStringLiteral("郵便番号を探す"));
    setAccessibleName(QStringLiteral("郵便番号を探す"));
    setFont(ui::WindowFont());
    resize(720, 440);
    // Left open, it must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    SearchLabel = new QLabel(QStringLiteral("名前・読み・住所・番号(&K)："), this);
    SearchLabel->setObjectName(QStringLiteral("SearchLabel"));
    // text() returns a copy, so taking the & out changes the spoken name only; the label keeps its
    // mnemonic.
    SearchLabel->setAccessibleName(SearchLabel->text().remove(QLatin1Char('&')));
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setAccessibleName(QStringLiteral("検索語"));
    SearchEdit->setAccessibleDescription(
        QStringLiteral("名前、読み、住所、郵便番号の一部を空白で区切って入力"));
    SearchEdit->setPlaceholderText(QStringLiteral("例：日本経済新聞　〒100-8321"));
    SearchEdit->setClearButtonEnabled(true);
    // The clear button exists only once setClearButtonEnabled has made it, so this loop has to
    // follow that call.
    for (QToolButton* clear : SearchEdit->findChildren<QToolButton*>()) {
        clear->setAccessibleName(QStringLiteral("検索語を消す"));
    }
    // Users type kanji and kana here.
    SearchEdit->setAttribute(Qt::WA_InputMethodEnabled, true);
    // With a buddy set, the label's mnemonic Alt+K moves the focus to the search field.
    SearchLabel->setBuddy(SearchEdit);

    Hits = new PlaceHitModel(this);
    HitTable = new QTableView(this);
    HitTable->setObjectName(QStringLiteral("HitTable"));
    HitTable->setAccessibleName(QStringLiteral("見つかった地域と事業所"));
    HitTable->setModel(Hits);
    HitTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    HitTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HitTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HitTable->setWordWrap(false);
    // Tab leaves the table for the next widget instead of walking from cell to cell.
    HitTable->setTabKeyNavigation(false);
    HitTable->setContextMenuPolicy(Qt::CustomContextMenu);
    HitTable->verticalHeader()->hide();
    // Fixed rows: the view never measures the rows of a long list.
    HitTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Uses the metrics of the font set at the top of this method, so setFont must come first. A
    // font 16 pixels high gives rows of 22.
    HitTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    HitTable->horizontalHeader()->setStretchLastSection(true);
    HitTable->horizontalHeader()->setHighlightSections(false);
    // The list's order until a header is clicked.
    HitTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's indicator. The -1 has to be set before
    // this, or the table would start out sorted by a column.
    HitTable->setSortingEnabled(true);
    // The first entry names std::pair and the others take their type from it. The widths add up to
    // 624 of the window's 720 pixels; the last section stretches over what is left.
    for (const auto& [column, width] : {std::pair{PlaceHitModel::kKind, 48},
                                        {PlaceHitModel::kCode, 72},
                                        {PlaceHitModel::kPrefecture, 64},
                                        {PlaceHitModel::kCity, 110},
                                        {PlaceHitModel::kTownBlock, 140},
                                        {PlaceHitModel::kName, 190}}) {
        HitTable->setColumnWidth(column, width);
    }

    ui::NameScrollParts(HitTable, QStringLiteral("見つかった事業所"));
    HitTable->horizontalHeader()->setAccessibleName(QStringLiteral("列の見出し"));
    CountLabel = new QLabel(CountText(0), this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    CountLabel->setAccessibleName(QStringLiteral("件数"));

    KindLabel = new QLabel(QStringLiteral("種別(&S)："), this);
    KindLabel->setObjectName(QStringLiteral("KindLabel"));
    KindLabel->setAccessibleName(QStringLiteral("種別"));
    KindFilter = new QComboBox(this);
    KindFilter->setObjectName(QStringLiteral("KindFilter"));
    KindFilter->setAccessibleName(QStringLiteral("種別"));
    KindFilter->addItems(
        {QStringLiteral("すべて"), QStringLiteral("地域"), QStringLiteral("事業所")});
    KindLabel->setBuddy(KindFilter);
    AreaHint = new QLabel(
        QStringLiteral("地域（町域）の郵便番号も探すには、ファイル → "
                       "事業所・地域の郵便番号データを読み込む で、日本郵便の ken_all.zip か "
                       "utf_ken_all.zip を読み込んでください。"),
        this);
    AreaHint->setObjectName(QStringLiteral("AreaHint"));
    AreaHint->setAccessibleName(QStringLiteral("地域の郵便番号の追加"));
    AreaHint->setWordWrap(true);
    Notice = new Announcer(this);

    CopyHits = new QAction(QStringLiteral("住所としてコピー(&C)"), this);
    CopyHits->setObjectName(QStringLiteral("CopyHits"));
    CopyHits->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the table has the focus, so the copy key in the search field
    // still copies the selected text there. It also needs the action to be added to the table
    // itself, not just to the menu.
    CopyHits->setShortcutContext(Qt::WidgetShortcut);
    HitTable->addAction(CopyHits);
    HitMenu = new QMenu(this);
    HitMenu->setObjectName(QStringLiteral("HitMenu"));
    HitMenu->setAccessibleName(QStringLiteral("見つかった事業所のメニュー"));
    CopyCodes = new QAction(QStringLiteral("郵便番号だけコピー(&N)"), this);
    CopyCodes->setObjectName(QStringLiteral("CopyCodes"));
    CopyTable = new QAction(QStringLiteral("表としてコピー(&T)"), this);
    CopyTable->setObjectName(QStringLiteral("CopyTable"));
    HitMenu->addAction(CopyHits);
    HitMenu->addAction(CopyCodes);
    HitMenu->addAction(CopyTable);
    // Sorting without a mouse: from the hits' menu (the menu key), or the header's own.
    SortMenu = HitMenu->addMenu(QStringLiteral("並べ替え(&S)"));
    SortMenu->setObjectName(QStringLiteral("SortMenu"));
    // The action's data carries the column to SortBy and ShowSortChoices. Column 0 gets the key 1,
    // which leaves the key 0 for the list's own order.
    for (int column = 0; column < PlaceHitModel::kColumnCount; ++column) {
        auto* by = SortMenu->addAction(Hits->headerData(column, Qt::Horizontal).toString() +
                                       QStringLiteral("(&%1)").arg(column + 1));
        by->setData(column);
        by->setCheckable(true);
    }
    SortMenu->addSeparator();
    auto* listOrder = SortMenu->addAction(QStringLiteral("元の順(&0)"));
    // The same -1 the header uses for "no column sorted", so it can be compared with the indicator
    // and passed to sortByColumn as it is.
    listOrder->setData(-1);
    listOrder->setCheckable(true);
    // Not an entry of any menu: it is added to the table only to carry the two shortcuts.
    ShowMenu = new QAction(QStringLiteral("メニュー"), this);
    ShowMenu->setObjectName(QStringLiteral("ShowMenu"));
    ShowMenu->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    ShowMenu->setShortcutContext(Qt::WidgetShortcut);
    HitTable->addAction(ShowMenu);
    HitTable->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);

    CloseWindow = new QAction(QStringLiteral("閉じる"), this);
    CloseWindow->setObjectName(QStringLiteral("CloseWindow"));
    CloseWindow->setShortcut(QKeySequence(Qt::Key_Escape));
    CloseWindow->setShortcutContext(Qt::WindowShortcut);
    // The shortcut belongs to the whole window, so Escape closes it from the search field as well
    // as from the table.
    addAction(CloseWindow);

    auto* field = new QHBoxLayout;
    field->addWidget(SearchLabel);
    field->addWidget(SearchEdit, 1);
    field->addWidget(KindLabel);
    field->addWidget(KindFilter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addWidget(HitTable, 1);
    layout->addWidget(CountLabel);
    layout->addWidget(AreaHint);
    // There is no index yet, so this hides the kind column, its filter and the hint until
    // TakeIndex calls it again.
    ShowKinds();

    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(kTypingPauseMs);

    SearchEdit->installEventFilter(this);
    HitTable->installEventFilter(this);
}

void TPlaceSearchForm::ConnectEvents() {
    // Starting a running timer begins its wait anew. Keys at 0, 50 and 100 ms give a single
    // search, at about 180 ms.
    connect(SearchEdit, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
    connect(typing_, &QTimer::timeout, this,
            [this] { platform::Guarded([this] { RunSearch(); }); });
    connect(HitTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        platform::Guarded([this, at] { ChooseHit(at.row()); });
    });
    connect(CopyHits, &QAction::triggered, this,
            [this] { platform::Guarded([this] { CopySelectedHits(); }); });
    connect(CopyCodes, &QAction::triggered, this,
            [this] { platform::Guarded([this] { CopySelectedCodes(); }); });
    connect(CopyTable, &QAction::triggered, this,
            [this] { platform::Guarded([this] { CopySelectedTable(); }); });
    // Closing hides the window, as BuildWidgets does not set WA_DeleteOnClose; the text, the hits
    // and the index are still there at the next Open.
    connect(CloseWindow, &QAction::triggered, this, &QWidget::close);
    connect(SortMenu, &QMenu::aboutToShow, this, [this] { ShowSortChoices(); });
    connect(SortMenu, &QMenu::triggered, this,
            [this](QAction* by) { platform::Guarded([this, by] { SortBy(by->data().toInt()); }); });
    connect(ShowMenu, &QAction::triggered, this, [this] {
        // Beside the current row, as a right-click there would show it.
        const QRect row = HitTable->visualRect(HitTable->currentIndex());
        // With no current row the rectangle is invalid and the menu opens at the table's corner.
        // Emitting the table's own signal sends the keyboard through the same handler as the
        // mouse.
        emit HitTable->customContextMenuRequested(row.isValid() ? row.center() : QPoint(0, 0));
    });
    connect(HitTable->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                SortMenu->exec(HitTable->horizontalHeader()->viewport()->mapToGlobal(at));
            });
    connect(&places_, &PlaceIndexHolder::Ready, this,
            [this] { platform::Guarded([this] { TakeIndex(); }); });
    connect(&places_, &PlaceIndexHolder::Dropped, this, [this] { DropIndex(); });
    // A new kind is searched for at once, without the typing pause.
    connect(KindFilter, &QComboBox::currentIndexChanged, this,
            [this] { platform::Guarded([this] { RunSearch(); }); });
    // The copy actions are greyed only while the menu is open, which is as long as exec runs. They
    // are enabled again afterwards because CopyHits also serves the keyboard shortcut, which a
    // disabled action would ignore; the copy methods themselves do nothing without a selection.
    connect(HitTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool any = HitTable->selectionModel()->hasSelection();
        for (QAction* copy : {CopyHits, CopyCodes, CopyTable}) copy->setEnabled(any);
        HitMenu->exec(HitTable->viewport()->mapToGlobal(at));
        for (QAction* copy : {CopyHits, CopyCodes, CopyTable}) copy->setEnabled(true);
    });
}

void TPlaceSearchForm::Open() {
    // Comes before show, so that an index already made for another window has its hits in place
    // when this one appears.
    StartIndex();
    KeepOnMainScreen();
    show();
    // Shown, the frame's true size is known: a frame wider than guessed is moved in as well.
    KeepOnMainScreen();
    raise();
    activateWindow();
    SearchEdit->setFocus(Qt::ActiveWindowFocusReason);
    // With the old text selected, the first key typed replaces it.
    SearchEdit->selectAll();
}

void TPlaceSearchForm::OpenOn(const QString& text) {
    Open();
    // Set after Open, so the new text is not left selected by it. A changed text starts the typing
    // timer and is searched after the pause; if the index is still being made, TakeIndex searches
    // for it later. The same text again emits no change, and the hits stay as they are.
    SearchEdit->setText(text);
}

void TPlaceSearchForm::KeepOnMainScreen() {
    ui::KeepOnScreenOf(*this, anchor_, placed_);
}

void TPlaceSearchForm::DropIndex() {
    // The hits are place numbers that mean something only in the index they came from, so the
    // table is emptied along with it.
    index_.reset();
    placer_.reset();
    Hits->Clear();
    CountLabel->setText(places_.Building() ? QStringLiteral("一覧を準備しています…")
                                           : CountText(0));
}

void TPlaceSearchForm::StartIndex() {
    // After a failed build this is still null, so opening the window again asks for another try.
    // If a build is already under way, Ask starts nothing and that build's Ready serves this
    // window too.
    if (index_) return;
    PlaceIndexHolder& places = places_;
    // Made already for another window.
    if (places.Index()) {
        TakeIndex();
        return;
    }
    CountLabel->setText(QStringLiteral("一覧を準備しています…"));
    places.Ask();
}

void TPlaceSearchForm::TakeIndex() {
    const PlaceIndexHolder& places = places_;
    if (!places.Index()) {
        const PlaceIndexHolder::Failure& failure = places.LastFailure();
        // Ready also comes when a build failed. The message replaces the "preparing" text in the
        // count label, which would otherwise stay there.
        if (failure.cause != PlaceIndexHolder::Failure::Cause::none) {
            const std::string why =
                failure.cause == PlaceIndexHolder::Failure::Cause::areaListUnreadable
                    ? failure.path + ": " + failure.reason
                    : failure.reason;
            Tell(QStringLiteral("一覧を準備できませんでした：") +
                 QString::fromLocal8Bit(why.c_str()));
        }
        return;
    }
    index_ = places.Index();
    // The placer comes with the index: the address check reads addresses the same way.
    placer_ = places.Placer();
    ShowKinds();
    RunSearch();
}

void TPlaceSearchForm::ShowKinds() {
    const bool areas = index_ != nullptr && index_->HasAreas();
    HitTable->setColumnHidden(PlaceHitModel::kKind, !areas);
    KindLabel->setVisible(areas);
    KindFilter->setVisible(areas);
    // Said once the index tells there is no area list.
    AreaHint->setVisible(index_ != nullptr && !areas);
}

void TPlaceSearchForm::RunSearch() {
    // Not every call comes from the timer. A new index, a new kind or the Down key may search
    // while it is running, and it would then search for the same text a second time.
    typing_->stop();
    if (!index_) return;  // searched as soon as the index is there
    const QString text = SearchEdit->text();
    try {
        // The area list is UTF-8: with it, any character may be looked for.
        const NameQuery query = ParseNameQuery(text.toStdString(), index_->HasAreas());
        std::vector<uint32_t> found = index_->Find(query);
        const std::optional<uint32_t> address =
            placer_ ? addresscheck::AddressPlace(*index_, *placer_, text.toStdString())
                    : std::nullopt;
        // Joined before the kind filter below, so the place read from an address is filtered like
        // the other hits.
        found = addresscheck::AddressFirst(address, std::move(found));
        // The hidden filter keeps its choice when a new index has no areas, so HasAreas is checked
        // first; otherwise a leftover 地域 would remove every office. The numbers follow the order
        // of addItems: 0 is all kinds, 1 areas, 2 offices.
        if (index_->HasAreas() && KindFilter->currentIndex() > 0) {
            const PlaceIndex::Kind kept =
                KindFilter->currentIndex() == 1 ? PlaceIndex::Kind::area : PlaceIndex::Kind::office;
            std::erase_if(found, [&](uint32_t place) { return index_->KindOf(place) != kept; });
        }
        // Taken now because found is moved into the model on the next line and is no longer usable
        // for counting.
        const size_t count = found.size();
        Hits->SetHits(index_, std::move(found), address);
        if (count == 0 && !query.Empty()) {
            Tell(QStringLiteral("見つかりません\n") + QString::fromUtf8(kNoHitHint));
        } else if (query.Empty()) {
            // Nothing asked yet: nothing to say.
            CountLabel->setText(CountText(count));
        } else {
            Tell(CountText(count));
        }
        if (count > 0) HitTable->scrollToTop();
    } catch (const BadNameQuery& e) {
        // Without this the hits of the previous text would stay under a message saying that this
        // one cannot be searched for.
        Hits->Clear();
        Tell(QStringLiteral("「%1」はシフトJISで表せない文字を含むため探せません")
                 .arg(QString::fromStdString(e.Text())));
    }
}

// A text with no line break, such as "12 件", is both shown and said in full.
void TPlaceSearchForm::Tell(const QString& text) {
    CountLabel->setText(text);
    // The hint after 見つかりません is there to read; said after every key it would be noise.
    Notice->Say(text.section(QLatin1Char('\n'), 0, 0));
}

void TPlaceSearchForm::ChooseHit(int row) {
    // Enter in a table with no current row arrives here as -1.
    if (row < 0 || row >= Hits->rowCount()) return;
    if (Hits->IsArea(row)) {
        QApplication::clipboard()->setText(Hits->RowAddressBlock(row));
        Tell(QStringLiteral("〒%1 をコピーしました")
                 .arg(Hits->RowTexts(row).value(PlaceHitModel::kCode)));
        return;
    }
    emit OfficeChosen(Hits->Office(row));
}

void TPlaceSearchForm::ShowSortChoices() {
    const QHeaderView* header = HitTable->horizontalHeader();
    const int sorted = header->sortIndicatorSection();
    for (QAction* by : SortMenu->actions()) {
        // A separator has no data, and toInt would turn that into 0, the number of the first
        // column.
        if (by->isSeparator()) continue;
        // With the indicator at 3, the action holding 3 is checked. With no column sorted the
        // indicator is -1 and the list order's item is checked; that item is shown whichever
        // columns are hidden.
        const int column = by->data().toInt();
        by->setVisible(column < 0 || !HitTable->isColumnHidden(column));
        by->setChecked(column == sorted || (column < 0 && sorted < 0));
    }
}

void TPlaceSearchForm::SortBy(int column) {
    const QHeaderView* header = HitTable->horizontalHeader();
    // The column sorted already goes the other way, as a second click on its header does.
    const bool again = column >= 0 && header->sortIndicatorSection() == column &&
                       header->sortIndicatorOrder() == Qt::AscendingOrder;
    // Choosing column 3 three times gives ascending, descending, ascending. For -1 "again" is
    // always false, so the list's order comes back however often it is chosen. This also moves the
    // header's indicator, which the next call reads.
    HitTable->sortByColumn(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QList<int> TPlaceSearchForm::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& row : HitTable->selectionModel()->selectedRows()) rows << row.row();
    // The selection model gives rows in its own order, so clicking row 5 and then row 2 could give
    // 5, 2; sorted, they are copied as 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TPlaceSearchForm::CopySelectedHits() {
    const QList<int> rows = SelectedRows();
    // With nothing selected the clipboard keeps what it held.
    if (rows.isEmpty()) return;
    QStringList blocks;
    for (const int row : rows) blocks << Hits->RowAddressBlock(row);
    // A blank line separates the blocks, since a block may itself run over several lines.
    QApplication::clipboard()->setText(blocks.join(QStringLiteral("\n\n")));
}

void TPlaceSearchForm::CopySelectedCodes() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) return;
    QStringList codes;
    // One line for each selected row: two hits with the same code give that code twice.
    for (const int row : rows) codes << Hits->RowTexts(row).value(PlaceHitModel::kCode);
    QApplication::clipboard()->setText(codes.join(QLatin1Char('\n')));
}

void TPlaceSearchForm::CopySelectedTable() {
    const QString table = ui::SelectedRowsAsTable(*HitTable);
    if (!table.isEmpty()) QApplication::clipboard()->setText(table);
}

bool TPlaceSearchForm::eventFilter(QObject* watched, QEvent* event) {
    // Only noticed, not consumed: the event goes on to the base class below. The call is queued
    // with this form as its context, so Qt drops it if the form is destroyed first.
    if (watched == HitTable && event->type() == QEvent::FocusIn) {
        // Once Qt has told the table as focused, and the row to be on is chosen.
        QMetaObject::invokeMethod(
            this, [this] { ui::TellCurrentCell(*HitTable); }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == SearchEdit && key->key() == Qt::Key_Down &&
            key->modifiers() == Qt::NoModifier) {
            // Keys typed within the pause are not searched for yet. Searching now means that Down
            // enters the hits of the text in the field, not those of an earlier one.
            if (typing_->isActive()) RunSearch();
            // With no hits the focus stays in the field, and the key is still used up.
            if (Hits->rowCount() > 0) {
                HitTable->setFocus(Qt::TabFocusReason);
                // The view may have made a row current on focus without selecting it.
                const QModelIndex current = HitTable->currentIndex().isValid()
                                                ? HitTable->currentIndex()
                                                : Hits->index(0, 0);
                // Rows selected earlier are left alone when the user comes back to the table. Only
                // an empty selection gets the current row, or the first when there is none.
                if (!HitTable->selectionModel()->hasSelection()) {
                    HitTable->selectionModel()->setCurrentIndex(
                        current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                }
            }
            return true;
        }
        // Return and the keypad's Enter are separate keys in Qt. Returning true keeps the table
        // from handling the key as well.
        if (watched == HitTable && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            const int row = HitTable->currentIndex().row();
            platform::Guarded([this, row] { ChooseHit(row); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
