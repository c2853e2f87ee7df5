/*
 * Runs the main window: it finds a postal code from a prefecture, city and entry, or looks up a
 * typed code, and shows the result in Memo1. Signals reach the form's handlers through Dispatch,
 * and a change at one step clears the steps after it and the old result. The boxes keep an item's
 * original bytes beside its text, and program is queried with those bytes. The last chosen indices
 * tell a real change from a repeated choice. A successful import replaces program or the area list
 * and emits a signal that makes the place index stale.
 */
#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QShowEvent>
#include <QToolButton>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "data/address/SavedPlaces.h"
#include "data/area/AreaImport.h"
#include "data/area/AreaList.h"
#include "data/import/ListImport.h"
#include "data/import/ListImportService.h"
#include "data/office/NameList.h"
#include "data/office/PostalCode.h"
#include "data/office/SearchProgram.h"
#include "data/search/NameSearch.h"
#include "data/search/PlaceIndex.h"
#include "edition/EditionCheck.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Places.h"
#include "platform/qt/Alongside.h"
#include "platform/qt/QtApplication.h"
#include "ui/AddressCheckForm.h"
#include "ui/Announcer.h"
#include "ui/AnsiQString.h"
#include "ui/CodePaste.h"
#include "ui/ComboBoxAccessible.h"
#include "ui/GroupBoxStyle.h"
#include "ui/ImportFolder.h"
#include "ui/ListPopupStyle.h"
#include "ui/PlaceIndexHolder.h"
#include "ui/PlaceSearchForm.h"
#include "ui/Resources.h"
#include "ui/ScrollAreaEdges.h"
#include "ui/Unit2.h"
#include "ui/WidgetStyles.h"
#include "ui/WindowPlace.h"

TForm1* Form1 = nullptr;

namespace {

const char* const kNone = "（なし）";
const char* const kNoMatchSentence = "該当するデータが見つかりませんでした！";
const char* const kCopiedText = "検索結果をテキストデータとして任意の箇所に貼り付けられます！";
const char* const kEditionCheckFailed =
    "問題が発生したため、「最新版の確認と更新」処理を中止します！";

}  // namespace

TForm1::TForm1(QWidget* owner) : QMainWindow(owner) {
    ui::InitResources();
    ComboBoxAccessible::Install();
    lastPrefectureIndex = 0;
    lastCityIndex = 0;
    AnsiString names;
    // The list is loaded and the prefecture files are built while the widgets are made; the
    // widgets are not touched from the loading side, Application not from this one.
    platform::Alongside(
        [this, &names] {
            const platform::ProgramPlaces places =
                platform::ResolvePlaces(platform::ProgramFolder());
            program =
                std::make_unique<SearchProgram>(exceptionDialog, static_cast<QWidget*>(this),
                                                DataPlaces{places.sourceList, places.workFolder});
            // This runs beside setupUi, so the names are kept in a local and put into ComboBox1
            // after Alongside has returned.
            names = program->BuildPrefectureFiles();
        },
        [this] {
            // The font first, so the components take it as they are made rather than all over
            // again.
            setFont(ui::WindowFont());
            setupUi(this);
            SetUpLook();
            ConnectEvents();
            AddPlaceSearch();
        });
    // Item 0 is the "none" entry and real names start at 1. The handlers rely on this: index 0
    // means no choice, and ShowChosenOffice accepts only positions above 0.
    SetItemsFromAnsi(ComboBox1, ToAnsi(kNone) + "\n" + names);
    ComboBox1->setCurrentIndex(0);

    show();
}

TForm1::~TForm1() {
    // The search window was built with references to places and to this window, so it goes while
    // both still exist.
    placeSearch.reset();
    hide();
    FormDestroy(this);
}

void TForm1::SetUpLook() {
    const QFont font = ui::WindowFont();
    Label5->setFont(font);
    MainMenu1->setFont(font);
    PopupMenu1->setFont(font);
    PopupMenu2->setFont(font);
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ui::WindowIcon());

    // Fixed single frame: minimise, no maximise; the client area keeps 696 x 466 below the menu.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The toolbar's layout places its items from its own margins, not the widget's, and set
    // after the style, which would reset them. Qt's layout of a horizontal bar indents its
    // first item by the top margin and offsets the row by the left one (the window test
    // checks where the buttons land).
    ToolBar1->setStyle(new ToolBarStyle(ToolBar1));
    ToolBar1->layout()->setContentsMargins(0, 8, 0, 0);
    ToolButton1->setFixedSize(24, 22);
    ToolButton2->setFixedSize(24, 22);

    // Edit1 is 60 px wide in the form, not 54: seven digits of the window's font take 53 px,
    // and the field's frame and text margins 6 px more.
    for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox2),
                       static_cast<QWidget*>(ComboBox3), static_cast<QWidget*>(Edit1)}) {
        w->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    // A drop-down of 20 rows: styles that show the whole list as a popup ignore the row count.
    auto* listPopups = new ListPopupStyle(this);
    for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3}) box->setStyle(listPopups);
    // The unchecked radio button is no tab stop.
    RadioButton2->setFocusPolicy(Qt::ClickFocus);

    // Menu shortcuts win over the edit controls' own use of the same keys.
    Edit1->installEventFilter(this);
    Memo1->installEventFilter(this);
    // Arrow keys choose the other search without the radio button taking the focus back.
    RadioButton1->installEventFilter(this);
    RadioButton2->installEventFilter(this);
    UpdateEditActions();
    SetUpInputAids();
}

// Qt does not support exceptions leaving a slot, so handlers are called through Guarded here; a
// handler connected straight to a signal would miss that.
void TForm1::Dispatch(Handler handler, QObject* sender) {
    platform::Guarded([this, handler, sender] { (this->*handler)(sender); });
}

// The signal's own arguments are dropped and the control is passed as the sender, which gives one
// handler signature for boxes, buttons and actions.
template <class Control, class Signal>
void TForm1::Route(Control* control, Signal signal, Handler handler) {
    connect(control, signal, this, [this, control, handler] { Dispatch(handler, control); });
}

void TForm1::ConnectEvents() {
    // activated comes from a choice by the user, not from setCurrentIndex. Code that moves a box
    // itself must therefore call the handler too, as ShowChosenOffice does, or set the dependent
    // state itself, as RadioButton2Click does.
    Route(ComboBox1, &QComboBox::activated, &TForm1::ComboBox1Change);
    Route(ComboBox2, &QComboBox::activated, &TForm1::ComboBox2Change);
    Route(ComboBox3, &QComboBox::activated, &TForm1::ComboBox3Change);
    Route(Edit1, &QLineEdit::textChanged, &TForm1::Edit1Change);
    Route(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    Route(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    Route(Exit1, &QAction::triggered, &TForm1::Exit1Click);
    Route(ToolButton1, &QToolButton::clicked, &TForm1::Exit1Click);
    Route(About1, &QAction::triggered, &TForm1::About1Click);
    Route(ToolButton2, &QToolButton::clicked, &TForm1::About1Click);
    Route(LatestEdition1, &QAction::triggered, &TForm1::LatestEdition1Click);
    // A radio button is clicked when it becomes checked; only the checked one is a tab stop.
    for (const auto& [button, handler] : {std::pair{RadioButton1, &TForm1::RadioButton1Click},
                                          std::pair{RadioButton2, &TForm1::RadioButton2Click}}) {
        // toggled fires for both buttons of a switch, with false for the one left. That one still
        // needs its focus policy changed, but its handler must not run. setChecked from code comes
        // here as well, and a button already checked gives no signal.
        connect(button, &QRadioButton::toggled, this, [this, button, handler](bool checked) {
            button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
            if (checked) Dispatch(handler, button);
        });
    }
    Import1 = new QAction(QStringLiteral("事業所・地域の郵便番号データを読み込む(&O)..."), this);
    Import1->setObjectName(QStringLiteral("Import1"));
    Import1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    File1->insertAction(Exit1, Import1);
    Route(Import1, &QAction::triggered, &TForm1::Import1Click);
    CheckAddresses1 = new QAction(QStringLiteral("住所録の郵便番号を確かめる(&K)..."), this);
    CheckAddresses1->setObjectName(QStringLiteral("CheckAddresses1"));
    File1->insertAction(Exit1, CheckAddresses1);
    Route(CheckAddresses1, &QAction::triggered, &TForm1::CheckAddresses1Click);

    // The standard edit actions and the pop-up items bound to them.
    connect(EditCopy1, &QAction::triggered, this, [this] {
        if (EditTarget() == Edit1) Edit1->copy();
        if (EditTarget() == Memo1) CopyMemoSelection();
    });
    connect(EditPaste1, &QAction::triggered, this, [this] {
        if (EditTarget() == Edit1) codePaste_->Paste();
    });
    connect(PopupCopy1, &QAction::triggered, EditCopy1, &QAction::trigger);
    connect(PopupPaste1, &QAction::triggered, EditPaste1, &QAction::trigger);
    connect(EditCopy1, &QAction::changed, this,
            [this] { PopupCopy1->setEnabled(EditCopy1->isEnabled()); });
    connect(EditPaste1, &QAction::changed, this,
            [this] { PopupPaste1->setEnabled(EditPaste1->isEnabled()); });
    connect(Edit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopup(Edit1, PopupMenu1, at); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopup(Memo1->viewport(), PopupMenu2, at); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old) {
        UpdateEditActions();
        // Once the focus has left, the announcement goes quietly.
        if (old != nullptr && old == announced_) RestoreAnnounced();
    });
    connect(Edit1, &QLineEdit::selectionChanged, this, [this] { UpdateEditActions(); });
    connect(Memo1, &QPlainTextEdit::selectionChanged, this, [this] { UpdateEditActions(); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { UpdateEditActions(); });
    ConnectInputAids();
}

void TForm1::AddPlaceSearch() {
    Search1 = new QMenu(QStringLiteral("検索(&S)"), MainMenu1);
    Search1->setObjectName(QStringLiteral("Search1"));
    Search1->setFont(ui::WindowFont());
    Search1->setAccessibleName(QStringLiteral("検索"));
    FindOffice1 = new QAction(QStringLiteral("名前・読み・住所・番号で探す(&F)"), this);
    FindOffice1->setObjectName(QStringLiteral("FindOffice1"));
    FindOffice1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    FindOffice1->setStatusTip(
        QStringLiteral("名前、読み、住所、郵便番号の一部から地域と事業所の郵便番号を探す"));
    Search1->addAction(FindOffice1);
    MainMenu1->insertMenu(Help1->menuAction(), Search1);

    ToolButton3 = new QToolButton(ToolBar1);
    ToolButton3->setObjectName(QStringLiteral("ToolButton3"));
    ToolButton3->setGeometry(QRect(56, 0, 24, 22));
    ToolButton3->setFixedSize(24, 22);
    ToolButton3->setFocusPolicy(Qt::NoFocus);
    ToolButton3->setToolTip(QStringLiteral("郵便番号を探す"));
    ToolButton3->setAccessibleName(QStringLiteral("郵便番号を探す"));
    ToolButton3->setIcon(ui::FindOfficeIcon());
    ToolButton3->setIconSize(QSize(16, 16));
    ToolButton3->setAutoRaise(true);
    ToolBar1->addWidget(ToolButton3);
    ToolBar1->setAccessibleDescription(
        QStringLiteral("ボタン：終了、本アプリケーションについて、郵便番号を探す"));

    Route(FindOffice1, &QAction::triggered, &TForm1::FindOffice1Click);
    Route(ToolButton3, &QToolButton::clicked, &TForm1::FindOffice1Click);
    // The holder gets a function rather than a fixed set of sources: its body reads program and
    // the folders at the time of the call, so lists loaded later are seen. While program is null
    // it gives no office lines.
    places = std::make_unique<PlaceIndexHolder>([this] {
        return PlaceIndexHolder::Sources{
            program ? program->SourceLines() : TStringList(), AreaListPath(),
            platform::ResolvePlaces(platform::ProgramFolder()).lockFolder};
    });
    // A new list makes the index, and the hits of an open search, stale.
    for (auto replaced : {&TForm1::AreaListReplaced, &TForm1::ListReloaded}) {
        connect(this, replaced, places.get(), [this] {
            // AreaCodeHint may hold a list of its own read from the old file; dropping it makes
            // the next hint read again.
            areaLookup_.reset();
            platform::Guarded([this] { places->ListsChanged(); });
        });
    }
}

void TForm1::FindOffice1Click(QObject*) {
    MakeChildWindows();
    placeSearch->Open();
}

// Makes both child windows on first use and keeps them for later calls. They are made together
// because the address check's request handler uses placeSearch, which must exist whichever window
// the user opens first.
void TForm1::MakeChildWindows() {
    if (!placeSearch) {
        placeSearch = std::make_unique<TPlaceSearchForm>(*places, *this);
        connect(placeSearch.get(), &TPlaceSearchForm::OfficeChosen, this,
                [this](const OfficeFields& office) {
                    platform::Guarded([this, &office] { ShowChosenOffice(office); });
                });
    }
    if (!addressCheck) {
        addressCheck = std::make_unique<TAddressCheckForm>(
            *places, [this] { return AreaListPath(); }, *this);
        connect(addressCheck.get(), &TAddressCheckForm::SearchRequested, this,
                [this](const QString& address) {
                    platform::Guarded([this, &address] { placeSearch->OpenOn(address); });
                });
    }
}

// Walks the same steps as a user: prefecture, city, entry, search. A list is filled by the step
// before it, so the order is fixed. A name that is not found stops the walk there, leaving the
// boxes at the steps already made, and the window still comes forward.
void TForm1::ShowChosenOffice(const OfficeFields& office) {
    // The item whose Shift-JIS bytes are these, or -1.
    const auto find = [](const QComboBox* box, const AnsiString& ansi) {
        return box->findData(QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size())));
    };
    if (!RadioButton1->isChecked()) RadioButton1->setChecked(true);  // raises RadioButton1Click
    const int prefecture = find(ComboBox1, office.prefecture);
    // findData gives -1 for no match and 0 is the "none" item, so both stop the walk.
    if (prefecture > 0) {
        ComboBox1->setCurrentIndex(prefecture);
        ComboBox1Change(ComboBox1);
        const int city = find(ComboBox2, office.city);
        if (city > 0) {
            ComboBox2->setCurrentIndex(city);
            ComboBox2Change(ComboBox2);
            const int entry = find(ComboBox3, office.Entry());
            if (entry > 0) {
                ComboBox3->setCurrentIndex(entry);
                ComboBox3Change(ComboBox3);
                // ComboBox3Change has just cleared the old result and enabled the button, so even
                // the entry already shown is searched again.
                Button1Click(Button1);
            }
        }
    }
    raise();
    activateWindow();
}

// Handles keys before the watched control sees them. Returning true ends their handling at the
// filter, and events it does not deal with go on to the base class.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        if (pressed == Exit1->shortcut() || pressed == About1->shortcut() ||
            pressed == Import1->shortcut() ||
            (FindOffice1 != nullptr && pressed == FindOffice1->shortcut())) {
            // Left unaccepted, so the key goes to the menu command instead of the control.
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The memo's own copy would skip the line-end conversion in CopyMemoSelection.
        if (watched == Memo1 && key->matches(QKeySequence::Copy)) {
            CopyMemoSelection();
            return true;
        }
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                           key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        // The keypad flag is masked out, so arrows on the number pad count too, while Shift, Ctrl
        // or Alt with an arrow goes to the normal handling.
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            (watched == RadioButton1 || watched == RadioButton2)) {
            // Qt's own handling checks the other button, whose handler moves the focus, and
            // then gives the focus to that button. With two buttons every arrow leads to the
            // other one, and the handler's focus stays.
            QRadioButton* other = watched == RadioButton1 ? RadioButton2 : RadioButton1;
            other->setChecked(true);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, such as a restore after minimising. The
    // flag keeps a later hide and show from moving the window back to the centre.
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        FormShow(this);
        // Centred on the whole desktop, never above or left of it, and on one screen's free area.
        ui::CentreOnDesktop(*this);
    }
    QMainWindow::showEvent(event);
}

QWidget* TForm1::EditTarget() const {
    // This is the window's own focus widget, which stays set while a menu or another window is
    // active, so the edit commands keep their target when chosen from a menu.
    QWidget* focused = focusWidget();
    return (focused == Edit1 || focused == Memo1) ? focused : nullptr;
}

void TForm1::UpdateEditActions() {
    QWidget* target = EditTarget();
    bool canCopy = false;
    bool canPaste = false;
    // Copy needs selected text; paste also depends on what the clipboard holds, which is why the
    // clipboard's dataChanged signal leads here. mimeData may be null, so it is checked before
    // use.
    if (target == Edit1) {
        canCopy = Edit1->hasSelectedText();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        canPaste = !Edit1->isReadOnly() && data != nullptr && data->hasText();
    } else if (target == Memo1) {
        canCopy = Memo1->textCursor().hasSelection();
    }
    EditCopy1->setEnabled(canCopy);
    EditPaste1->setEnabled(canPaste);
    PopupCopy1->setEnabled(canCopy);
    PopupPaste1->setEnabled(canPaste);
}

void TForm1::CopyMemoSelection() {
    QString text = Memo1->textCursor().selectedText();
    if (text.isEmpty()) return;
    // A selection ends its paragraphs with U+2029; the clipboard takes CR LF, as the copy
    // button gives.
    text.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
    text.replace(QChar(QChar::LineSeparator), QStringLiteral("\r\n"));
    QApplication::clipboard()->setText(text);
}

void TForm1::ShowPopup(QWidget* control, QMenu* menu, const QPoint& position) {
    UpdateEditActions();
    // position is in the control's own coordinates. For a scroll area such as Memo1 these are the
    // viewport's, which is why the viewport is passed for it.
    menu->exec(control->mapToGlobal(position));
}

// Fills a box from text with one item per line. The shown text is converted for Qt, and the line's
// bytes are kept as the item data, so lookups and engine calls use the exact source bytes and do
// not depend on a conversion back.
void TForm1::SetItemsFromAnsi(QComboBox* box, const AnsiString& text) {
    box->clear();
    ForEachListItem(text, [box](std::string_view line) {
        box->addItem(FromAnsi(line), QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    });
}

// Gives the bytes stored by SetItemsFromAnsi. An item without such data, or a box with nothing
// chosen, falls back to converting the shown text.
AnsiString TForm1::SelectedAnsi(const QComboBox* box) {
    const QVariant data = box->currentData();
    if (data.typeId() == QMetaType::QByteArray) return data.toByteArray().toStdString();
    return ToAnsi(box->currentText());
}

void TForm1::ClearResult() {
    Label6->setEnabled(false);
    Memo1->setPlainText(QString());
    Memo1->setEnabled(false);
    Button2->setEnabled(false);
}

void TForm1::EnableStep(QWidget* label, QWidget* control, bool on) {
    label->setEnabled(on);
    control->setEnabled(on);
}

// Leaves the single "none" item, so index 0 stays valid and the box is not left empty between
// fillings.
void TForm1::ResetCombo(QComboBox* box) {
    SetItemsFromAnsi(box, ToAnsi(kNone));
    box->setCurrentIndex(0);
}

void TForm1::FormShow(QObject*) {
    // The window manager may refuse; nothing depends on it.
    raise();
    activateWindow();
}

void TForm1::FormDestroy(QObject*) {
    program.reset();
}

void TForm1::Exit1Click(QObject*) {
    if (platform::Application != nullptr) platform::Application->Terminate();
}

void TForm1::About1Click(QObject*) {
    if (AboutBox != nullptr) AboutBox->ShowModal();
}

void TForm1::LatestEdition1Click(QObject*) {
    // The item stays disabled while the check runs, so it cannot be started twice. After failed
    // and carryOn it is enabled again; with updateComing the window closes and it stays off.
    LatestEdition1->setEnabled(false);
    switch (RunMenuEditionCheck()) {
        case MenuCheckOutcome::failed:
            platform::MessageBoxA(static_cast<QWidget*>(this), kEditionCheckFailed, "エラー",
                                  platform::MB_OK | platform::MB_ICONERROR);
            LatestEdition1->setEnabled(true);
            break;
        case MenuCheckOutcome::updateComing:
            close();
            break;
        case MenuCheckOutcome::carryOn:
            LatestEdition1->setEnabled(true);
            break;
    }
}

// Starts the search by name from its first step. The city and entry boxes are not touched:
// switching away in RadioButton2Click has already set them to "none" and disabled them.
void TForm1::RadioButton1Click(QObject*) {
    EnableStep(Label1, ComboBox1, true);
    // The focus moves before Edit1 is disabled: disabling the control that has the focus would
    // make Qt pass it to the next one in the tab order.
    ComboBox1->setFocus();
    Label4->setEnabled(false);
    Edit1->setText(QString());
    Edit1->setEnabled(false);
    Label5->setEnabled(false);
    Button1->setEnabled(false);
    ClearResult();
}

// Starts the search by code. The indices are reset together with the boxes, because
// setCurrentIndex does not run the box handlers. With an old 5 left in lastPrefectureIndex,
// choosing prefecture 5 again later would be taken for no change and the city box would stay
// disabled.
void TForm1::RadioButton2Click(QObject*) {
    lastPrefectureIndex = 0;
    lastCityIndex = 0;
    Label1->setEnabled(false);
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setEnabled(false);
    Label2->setEnabled(false);
    ComboBox2->setCurrentIndex(0);
    ComboBox2->setEnabled(false);
    Label3->setEnabled(false);
    ComboBox3->setCurrentIndex(0);
    ComboBox3->setEnabled(false);
    EnableStep(Label4, Edit1, true);
    Edit1->setFocus();
    Label5->setEnabled(true);
    Button1->setEnabled(false);
    ClearResult();
}

// Reacts to a new prefecture: the steps below it are reset and its cities are loaded. activated
// also comes when the shown item is picked again, and the early return then keeps the city, entry
// and result the user already has.
void TForm1::ComboBox1Change(QObject*) {
    if (ComboBox1->currentIndex() == lastPrefectureIndex) return;

    ResetCityAndEntry();
    Button1->setEnabled(false);
    ClearResult();

    if (ComboBox1->currentIndex() == 0) {
        lastPrefectureIndex = 0;
        return;
    }
    const AnsiString cities = program->ListCities(SelectedAnsi(ComboBox1));
    SetItemsFromAnsi(ComboBox2, ToAnsi(kNone) + "\n" + cities);
    ComboBox2->setCurrentIndex(0);

    lastPrefectureIndex = ComboBox1->currentIndex();
    EnableStep(Label2, ComboBox2, true);
}

// The same pattern one step down: going from city 2 to city 4 empties the entries, loads those of
// 4 and stores 4, while picking 4 again returns at once.
void TForm1::ComboBox2Change(QObject*) {
    if (ComboBox2->currentIndex() == lastCityIndex) return;

    Label3->setEnabled(false);
    ResetCombo(ComboBox3);
    ComboBox3->setEnabled(false);
    Button1->setEnabled(false);
    ClearResult();

    if (ComboBox2->currentIndex() == 0) {
        lastCityIndex = 0;
        return;
    }
    const AnsiString entries = program->ListEntries(SelectedAnsi(ComboBox2));
    SetItemsFromAnsi(ComboBox3, ToAnsi(kNone) + "\n" + entries);
    ComboBox3->setCurrentIndex(0);

    lastCityIndex = ComboBox2->currentIndex();
    EnableStep(Label3, ComboBox3, true);
}

// There is no early return here: picking the same entry again clears the result and enables
// Button1, so a search can be repeated.
void TForm1::ComboBox3Change(QObject*) {
    Button1->setEnabled(ComboBox3->currentIndex() != 0);
    ClearResult();
}

void TForm1::Edit1Change(QObject*) {
    const AnsiString code = ToAnsi(Edit1->text());
    ClearResult();
    Button1->setEnabled(StartsWithPostalCode(code));
}

// Runs whichever search is checked and shows its result. It does not check the input itself: for a
// name search the step handlers keep Button1 disabled until an entry is chosen, and
// ShowChosenOffice calls it after the same steps.
void TForm1::Button1Click(QObject*) {
    const AnsiString result =
        RadioButton1->isChecked()
            ? program->FindPostalCode(SelectedAnsi(ComboBox2), SelectedAnsi(ComboBox3))
            : program->FindByPostalCode(ToAnsi(Edit1->text()));

    // Stays off until an entry is picked or the code is edited again, as the result already
    // answers the present input.
    Button1->setEnabled(false);
    Label6->setEnabled(true);
    Memo1->setEnabled(true);
    QString announcement;
    if (result == SearchProgram::NoMatch()) {
        QString shown = QString::fromUtf8(kNoMatchSentence);
        const QString area =
            RadioButton2->isChecked() ? AreaCodeHint(ToAnsi(Edit1->text())) : QString();
        if (!area.isEmpty()) shown += QLatin1Char('\n') + area;
        Memo1->setPlainText(shown);
        announcement = QStringLiteral("検索結果：") + shown;
    } else {
        // The memo keeps one paragraph per line; CR LF comes back when the text is copied.
        Memo1->setPlainText(FromAnsi(result).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Three result lines are told as 3 件 followed by the first line; a single line is told
        // without a count.
        const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
        announcement =
            lines.size() > 1
                ? QStringLiteral("検索結果 %1 件：%2").arg(lines.size()).arg(lines.first())
                : QStringLiteral("検索結果：") + lines.first();
    }
    Button2->setEnabled(true);
    AnnounceResult(announcement);
}

// Tells whether a code without an office belongs to an area, and gives an empty string when it is
// no postal code, no area list can be read or no area has it. The hint is an addition to the
// result, so a failed read stays silent.
QString TForm1::AreaCodeHint(const AnsiString& code) {
    if (!IsPostalCode(code)) return {};
    // The shared index holds the area list when a window made it; else it is read once here.
    const std::shared_ptr<const PlaceIndex> index = places ? places->Index() : nullptr;
    // areas points into the index. The shared pointer above keeps the index alive until the
    // return, even if the holder moves on to a new one.
    const AreaList* areas = index && index->HasAreas() ? index->Areas() : nullptr;
    // A list that cannot be read is not remembered, so the next hint tries again; a list that was
    // read is kept until a list signal drops it.
    if (areas == nullptr && !areaLookup_) {
        const std::string path = AreaListPath();
        auto read = std::make_shared<AreaList>();
        std::string why;
        if (!path.empty() && read->Load(path, why)) {
            areaLookup_ = std::move(read);
        }
    }
    if (areas == nullptr) areas = areaLookup_.get();
    if (areas == nullptr) return {};
    QStringList found;
    for (const uint32_t i : areas->WithCode(code)) {
        const QString address = QString::fromStdString(areas->Address(i));
        if (!found.contains(address)) found << address;
    }
    if (found.isEmpty()) return {};
    return QStringLiteral("この番号は地域の郵便番号です：") + found.join(QStringLiteral("、")) +
           QStringLiteral("。名前・読み・住所・番号で探す（Ctrl+F）で探せます。");
}

void TForm1::Button2Click(QObject*) {
    QString text = Memo1->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QApplication::clipboard()->setText(text);
    platform::MessageBoxA(static_cast<QWidget*>(this), kCopiedText, "情報",
                          platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TForm1::SetUpInputAids() {
    codePaste_ = new CodePaste(Edit1, this);
    ShowEntryTips(0, ComboBox3->count() - 1);
    // The same pictures, with drawings of their own for screens of twice the density.
    const QIcon exit = ui::ToolIcon(QStringLiteral("exit"));
    const QIcon about = ui::ToolIcon(QStringLiteral("about"));
    Exit1->setIcon(exit);
    ToolButton1->setIcon(exit);
    About1->setIcon(about);
    ToolButton2->setIcon(about);
    GroupBox1->setStyle(new GroupBoxStyle(GroupBox1));
    for (QRadioButton* button : {RadioButton1, RadioButton2}) {
        button->setStyle(new RadioButtonStyle(button));
    }
    // Not stored: its parent is Memo1's parent, which deletes it.
    new ScrollAreaEdges(Memo1);
    SetUpReaderAids();
}

void TForm1::ConnectInputAids() {
    connect(Edit1, &QLineEdit::returnPressed, this, [this] {
        if (Button1->isEnabled()) Button1->click();
    });
    // Long office names are cut off in the box; the tooltips carry them whole.
    connect(ComboBox3->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { ShowEntryTips(first, last); });
    // Refilling a box takes the index to -1 and back to 0, so the tip is renewed even when the new
    // choice has the same position as the old one.
    connect(ComboBox3, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox3->setToolTip(ComboBox3->currentText()); });
}

void TForm1::SetUpReaderAids() {
    // A drop-down's chosen item is its list's selected row, and a change is told as a new
    // text as well as a new value, so a screen reader says the value and each new one.
    for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3}) {
        box->view()->setAccessibleName(box->accessibleName() + QStringLiteral("の一覧"));
        // Used by two connections per box and called once directly, so the list's selection is
        // right before a first change. With the index at -1, as while a box is being refilled,
        // there is no row to select, but the text change is still told.
        const auto follow = [box] {
            QAbstractItemView* view = box->view();
            const QModelIndex row = view->model()->index(box->currentIndex(), box->modelColumn());
            if (row.isValid()) {
                view->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
            }
            // The last text is kept as a property on the box, so the event can give both old and
            // new text and is not sent when nothing changed.
            const QString before = box->property("shownText").toString();
            box->setProperty("shownText", box->currentText());
            if (QAccessible::isActive() && before != box->currentText()) {
                QAccessibleTextUpdateEvent changed(box, 0, before, box->currentText());
                QAccessible::updateAccessibility(&changed);
            }
        };
        connect(box, &QComboBox::currentIndexChanged, this, follow);
        connect(box->model(), &QAbstractItemModel::modelReset, this, follow);
        follow();
    }
    // Parts Qt makes without a name.
    if (auto* more = ToolBar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("ツールバーの残りのボタン"));
    }
    ui::NameScrollParts(Memo1, QStringLiteral("検索結果"));
    Notice = new Announcer(this);
}

void TForm1::AnnounceResult(const QString& announcement) {
    QWidget* focused = focusWidget();
    // Where the focus went to the result itself, the screen reader reads it from there.
    if (focused != Memo1) Notice->Say(announcement);
    // Kept as the description of the control that keeps the focus, for a screen reader that
    // asks where it is; the focus itself stays where the user left it.
    if (focused == nullptr) return;
    // The original description is saved only when the announcement moves to another control. A
    // second search from the same control would otherwise save the first announcement as the
    // original.
    if (announced_ != focused) {
        RestoreAnnounced();
        announced_ = focused;
        announcedDescription_ = focused->accessibleDescription();
    }
    focused->setAccessibleDescription(announcement);
}

void TForm1::RestoreAnnounced() {
    if (announced_ != nullptr) announced_->setAccessibleDescription(announcedDescription_);
    announced_ = nullptr;
}

// Takes an inclusive range, as rowsInserted gives it. For an empty box, called with 0 and -1, the
// loop is skipped and just the box's own tip is set.
void TForm1::ShowEntryTips(int first, int last) {
    for (int i = first; i <= last; ++i) {
        ComboBox3->setItemData(i, ComboBox3->itemText(i), Qt::ToolTipRole);
    }
    ComboBox3->setToolTip(ComboBox3->currentText());
}

void TForm1::CheckAddresses1Click(QObject*) {
    MakeChildWindows();
    addressCheck->Open();
}

void TForm1::Import1Click(QObject*) {
    const std::string programFolder = platform::ProgramFolder();
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QString::fromUtf8("郵便番号データの読み込み"), import_folder::Initial(programFolder),
        QString::fromUtf8("郵便番号データ (*.zip *.csv *.ZIP *.CSV)"));
    if (files.isEmpty()) return;
    import_folder::Remember(programFolder, files.first());
    ImportFiles(files);
}

namespace {

// The window asks with boxes it owns.
class WindowImportDialog final : public listimport::ImportDialog {
  public:
    explicit WindowImportDialog(QWidget* owner) : owner_(owner) {}

    // Returns which of two files holds the added data: 0 for the first, 1 for the second. A
    // byNames of 0 or more is returned without asking; a negative one leads to the question. There
    // Yes keeps the order shown, No swaps it, and cancelling or closing the box gives nullopt.
    std::optional<int> ChooseAdded(const std::string& first, const std::string& second,
                                   int byNames) override {
        if (byNames >= 0) return byNames;
        const std::string question = "追加されたデータ：" + first + "\n削除されたデータ：" +
                                     second +
                                     "\n\nこの組み合わせで読み込みますか？\n「いいえ」を選ぶと"
                                     "逆の組み合わせで読み込みます。";
        switch (platform::MessageBoxA(owner_, question, "確認",
                                      platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION)) {
            case platform::IDYES:
                return 0;
            case platform::IDNO:
                return 1;
            default:
                return std::nullopt;
        }
    }
    bool Confirm(const listimport::Summary& summary) override {
        return platform::MessageBoxA(owner_,
                                     listimport::SummaryJa(summary) +
                                         "\n\nこの内容で郵便番号データを置き換えますか？",
                                     "確認", platform::MB_YESNO | platform::MB_ICONQUESTION) ==
               platform::IDYES;
    }

  private:
    QWidget* owner_;
};

}  // namespace

// Imports the chosen files and returns true when the list was replaced. The other outcomes end in
// the switch, with a message or, when the user stopped or declined, in silence, so the code after
// it deals with a new list.
bool TForm1::ImportFiles(const QStringList& files) {
    auto* owner = static_cast<QWidget*>(this);
    const auto show = [owner](const std::string& text, bool error) {
        platform::MessageBoxA(
            owner, text, error ? "エラー" : "情報",
            platform::MB_OK | (error ? platform::MB_ICONERROR : platform::MB_ICONINFORMATION));
        // The constant false lets a case show its message and return in one statement; the success
        // message at the end ignores it.
        return false;
    };
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(QFile::encodeName(file).toStdString());
    const char* const kUnchanged = "\n\n現在のデータは変更していません。";
    listimport::ImportRequest request;
    request.programFolder = platform::ProgramFolder();
    request.fromWindow = true;
    request.files = paths;
    request.hook = importHook_;
    request.whileHeld = importWhileHeld_;
    // A file that cannot be written is made again when a window first needs the index.
    request.listsReplaced = [&request] {
        std::string ignored;
        savedplaces::RemakeForProgram(request.programFolder, false, ignored);
    };
    WindowImportDialog dialog(owner);
    // Files of the area list go to it; the office list and the main window stay as they are.
    const bool areas = areaimport::IsAreaInput(paths);
    const listimport::ImportOutcome outcome =
        areas ? areaimport::Import(request, dialog) : listimport::ImportOfficeList(request, dialog);

    using listimport::ImportStatus;
    switch (outcome.status) {
        case ImportStatus::replaced:
            break;
        case ImportStatus::stopped:
        case ImportStatus::declined:
            return false;
        case ImportStatus::unchanged:
            return show(listimport::SummaryJa(outcome.summary) + kUnchanged, false);
        case ImportStatus::wrongUse:
            return show(
                "全件のファイルを 1 つ、または追加分と削除分のファイルを 2 つ選んでください。",
                true);
        case ImportStatus::badPlace:
            return show(listimport::BadPlaceJa(outcome) + kUnchanged, true);
        case ImportStatus::busy:
            return show(listimport::BusyJa(outcome) + kUnchanged, true);
        case ImportStatus::refused:
            return show("郵便番号データを読み込めませんでした。\n\n" +
                            listimport::DescribeJa(outcome.refusal) + kUnchanged,
                        true);
        case ImportStatus::writeFailed:
            return show("郵便番号データを書き込めませんでした（" + outcome.problem +
                            "）。\n現在のデータは変更していません。",
                        true);
    }
    if (areas) {
        emit AreaListReplaced();
    } else {
        ReloadList(outcome.list);
    }
    // By now the list is replaced. The backup note and the two problems are added to the success
    // message and do not change the return value.
    const std::string backup = listimport::BackupJa(outcome);
    const std::string about =
        outcome.aboutProblem.empty()
            ? std::string()
            : "\n「本アプリケーションについて」のデータベースの説明は更新できませんでした（" +
                  outcome.aboutProblem + "）。";
    const std::string names = outcome.formerNamesProblem.empty()
                                  ? std::string()
                                  : "\n市区町村の旧名の一覧は更新できませんでした（" +
                                        outcome.formerNamesProblem + "）。";
    show(std::string(areas ? "地域の" : "") + "郵便番号データを読み込みました。" +
             (backup.empty() ? "" : "\n" + backup) + about + names,
         false);
    return true;
}

std::string TForm1::AreaListPath() const {
    return platform::AreaListOf(platform::ResolvePlaces(platform::ProgramFolder()));
}

// Swaps in a new office list and takes the window back to its first step. A work folder already in
// use is kept; without an engine the places come from the program folder, and the source list is
// replaced in either case.
void TForm1::ReloadList(const std::string& sourceList) {
    DataPlaces places =
        program ? program->Places() : SearchProgram::PlacesBeside(platform::ProgramFolder());
    places.sourceList = sourceList;
    // The old engine removes its prefecture files before the new one writes its own.
    program.reset();
    program = std::make_unique<SearchProgram>(exceptionDialog, static_cast<QWidget*>(this), places);
    const AnsiString names = program->BuildPrefectureFiles();

    RadioButton1->setChecked(true);
    // setChecked raises the handler only when the other search was active. If this button was
    // checked already no signal comes, so the handler is called directly; running it twice gives
    // the same state.
    RadioButton1Click(RadioButton1);
    // The old index refers to the old list; left at 3, a choice of item 3 in the new one would be
    // ignored.
    lastPrefectureIndex = 0;
    SetItemsFromAnsi(ComboBox1, ToAnsi(kNone) + "\n" + names);
    ComboBox1->setCurrentIndex(0);
    ResetCityAndEntry();
    // Emitted when the new engine is in place, because the index sources read the office lines
    // from program.
    emit ListReloaded();
}

// Empties and disables the two lower steps. lastCityIndex goes to 0 with them, matching the "none"
// item, so the first city chosen under a new prefecture is seen as a change even at the position
// chosen before.
void TForm1::ResetCityAndEntry() {
    lastCityIndex = 0;
    Label2->setEnabled(false);
    ResetCombo(ComboBox2);
    ComboBox2->setEnabled(false);
    Label3->setEnabled(false);
    ResetCombo(ComboBox3);
    ComboBox3->setEnabled(false);
}
