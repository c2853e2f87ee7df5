/*
 * Lets the user pick an address list, guesses from its first rows which columns hold addresses,
 * codes and company names, and runs the postal code check on a worker. ChooseList feeds
 * FillColumns, whose choices ChosenColumns reads back when a run starts. Start hands over to Run
 * at once if the place index exists; otherwise it waits, and TakeIndex goes on when the holder
 * reports. A run that was started ends in TakeResult, whether done, stopped or failed. Widgets are
 * touched on the window's thread, while the worker reports progress through the atomic shown_ and
 * a queued signal.
 */
#include "ui/AddressCheckForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "data/address/AddressPlaces.h"
#include "data/search/PlaceIndex.h"
#include "platform/MessageBox.h"
#include "platform/qt/BackgroundWork.h"
#include "platform/qt/QtApplication.h"
#include "ui/Announcer.h"
#include "ui/PlaceIndexHolder.h"
#include "ui/Resources.h"
#include "ui/TableCopy.h"
#include "ui/WindowPlace.h"

namespace {

// These few rows are both what the preview shows and what the column guesses rest on. With a row
// of names among them, seven rows of data are left to judge by.
constexpr int kPreviewRows = 8;

// What each verdict means, in the order of the verdicts.
QStringList Meanings() {
    QStringList lines;
    // Walks the verdicts by number, so they must run without gaps from 0 to kVerdicts - 1. A new
    // verdict needs a case below, or its line ends after the colon.
    for (int v = 0; v < addresscheck::kVerdicts; ++v) {
        const auto verdict = static_cast<addresscheck::Verdict>(v);
        QString meaning;
        switch (verdict) {
            case addresscheck::Verdict::match:
                meaning = QStringLiteral("書かれた郵便番号が住所に合っています");
                break;
            case addresscheck::Verdict::assigned:
                meaning = QStringLiteral("郵便番号がないので、住所から付けました");
                break;
            case addresscheck::Verdict::mismatch:
                meaning =
                    QStringLiteral("書かれた郵便番号が住所に合いません（正しい番号を示します）");
                break;
            case addresscheck::Verdict::several:
                meaning = QStringLiteral("住所に合う番号が複数あります（候補から選んでください）");
                break;
            case addresscheck::Verdict::none:
                meaning = QStringLiteral("住所から場所を決められませんでした");
                break;
            case addresscheck::Verdict::uncertain:
                meaning = QStringLiteral(
                    "一覧にない町名です。市区町村の「以下に掲載がない場合」の番号で、確認が必要で"
                    "す");
                break;
        }
        lines << QString::fromUtf8(addresscheck::VerdictName(verdict)) + QStringLiteral("：") +
                     meaning;
    }
    return lines;
}

// A run's outcome as the window words it.
QString OutcomeText(addresslist::Outcome outcome, const QString& list, const QString& output) {
    // Outcomes about the list name the list's path, those about the destination name the output's.
    // The path comes last, so a long one doesn't push the reason out of sight.
    switch (outcome) {
        case addresslist::Outcome::done:
            return QStringLiteral("保存しました：") + output;
        case addresslist::Outcome::stopped:
            return QStringLiteral("中止しました。何も保存していません。");
        case addresslist::Outcome::unreadable:
            return QStringLiteral("確かめられませんでした：住所録を読めません：") + list;
        case addresslist::Outcome::utf16:
            return QStringLiteral(
                       "確かめられませんでした：住所録は UTF-16 で保存されています。"
                       "UTF-8 かシフトJIS の CSV として保存し直してください：") +
                   list;
        case addresslist::Outcome::sameFile:
            return QStringLiteral(
                       "確かめられませんでした：保存先が住所録そのものです。"
                       "別の保存先を選んでください：") +
                   output;
        case addresslist::Outcome::notWritten:
            return QStringLiteral(
                       "確かめられませんでした：保存先に書き込めません。"
                       "何も保存していません：") +
                   output;
        case addresslist::Outcome::noColumn:
            return QStringLiteral(
                       "確かめられませんでした：選んだ列が住所録にありません。"
                       "列を選び直してください：") +
                   list;
    }
    // Reached only by a value that has no case above; the caller then gets an empty text.
    return {};
}

// Looks for the words anywhere in the text: "郵便" is found in "郵便番号". The words are UTF-8 bytes and
// have to go through fromUtf8 before the comparison.
bool HasAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (text.contains(QString::fromUtf8(w))) return true;
    }
    return false;
}

// The three lists serve twice: ReadsAsNames uses them to recognise a header row, FillColumns to
// choose columns by their names. A word added here changes both.
const std::initializer_list<const char*> kAddressWords = {"住所", "都道府県", "市区町村", "番地",
                                                          "所在地"};
const std::initializer_list<const char*> kCodeWords = {"郵便", "〒"};
// Words for a company's name only. Those for a person's name, such as 氏名, count as a sign of a
// header in ReadsAsNames but must not select the company column.
const std::initializer_list<const char*> kNameWords = {"会社", "事業所", "名称", "法人"};

// A first row of column names: one of them names a column people keep, and no cell holds a
// run of three digits as codes and block numbers do.
bool ReadsAsNames(const std::vector<std::string>& row) {
    static const QRegularExpression digits(QStringLiteral("[0-9０-９]{3}"));
    bool named = false;
    for (const std::string& cell : row) {
        const QString text = QString::fromStdString(cell);
        // One such cell settles it, even after a word was found. In the row "株式会社A, 100-0001" the
        // first cell contains 会社, but the 100 in the second shows that the row is data.
        if (text.contains(digits)) return false;
        named = named || HasAny(text, kAddressWords) || HasAny(text, kCodeWords) ||
                HasAny(text, kNameWords) || HasAny(text, {"氏名", "名前", "宛名", "電話"});
    }
    return named;
}

// A cell that reads as an address or as a postal code.
bool LooksLikeAddress(const QString& text) {
    // Either a prefecture's ending followed by a municipality's, as in 東京都千代田区 (都, then 区), or a
    // municipality's followed by a town's, as in 横浜市中区本町 (市, then 町), for lists that leave the
    // prefecture out.
    static const QRegularExpression place(
        QStringLiteral("[都道府県].*[市区町村郡]|[市区郡].*[町村丁]"));
    return text.contains(place);
}
// The whole cell must be a code: three digits, at most one hyphen of any usual form, four digits,
// with 〒 allowed in front. "〒100-0001" and "1000001" pass; "03-1234-5678" does not, so a column of
// phone numbers isn't taken for codes.
bool LooksLikeCode(const QString& text) {
    static const QRegularExpression code(
        QStringLiteral("^〒?\\s*[0-9０-９]{3}[-－‐ー−]?[0-9０-９]{4}$"));
    return text.trimmed().contains(code);
}

// A path typed or pasted: quotes around it and a file URL's scheme go.
QString TypedPath(QString text) {
    text = text.trimmed();
    // At least two characters, since a lone quote is its own first and last and would otherwise
    // pass as a quoted path.
    if (text.size() >= 2 &&
        (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\'')) &&
        text.back() == text.front()) {
        text = text.mid(1, text.size() - 2);
    }
    // Done after the quotes are gone, so a quoted URL is understood too. toLocalFile also turns
    // percent escapes back into characters.
    if (text.startsWith(QStringLiteral("file://"))) text = QUrl(text).toLocalFile();
    return text;
}

// The path as the bytes that file calls take. The widgets keep the QString; what goes to the
// addresslist functions passes through here.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A cell that can be selected and copied but not edited, because ItemIsEditable is left out. The
// table that receives it through setItem owns it.
QTableWidgetItem* Item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// The form has no parent, so it is a window of its own; `anchor` only serves to place it. Both
// `places` and `anchor` are kept by reference and must outlive the form. The widgets have to exist
// before ConnectEvents takes their addresses, and UpdateButtons reads them to set the first state.
TAddressCheckForm::TAddressCheckForm(PlaceIndexHolder& places,
                                     std::function<std::string()> areaList, QWidget& anchor)
    : QWidget(nullptr),
      places_(places),
      areaList_(std::move(areaList)),
      anchor_(anchor),
      worker_(std::make_unique<BackgroundWork>()) {
    BuildWidgets();
    ConnectEvents();
    UpdateButtons();
}

// Defined here, where BackgroundWork is a complete type, which destroying the worker_ pointer
// requires.
TAddressCheckForm::~TAddressCheckForm() = default;

// Creates the controls first and lays them out afterwards. Qt's default Tab order is the order of
// creation, so moving a constructor call here also moves that control in the keyboard order,
// whatever the layout says.
void TAddressCheckForm::BuildWidgets() {
    setObjectName(QStringLiteral("AddressCheckForm"));
    setWindowTitle(QStringLiteral("住所録の郵便番号を確かめる"));
    setAccessibleName(windowTitle());
    setFont(ui::WindowFont());
    resize(kDefaultSize);
    // This window doesn't count when Qt decides whether the last window has closed: left open, it
    // doesn't keep the application running.
    setAttribute(Qt::WA_QuitOnClose, false);

    Missing = new QLabel(
        QStringLiteral("地域の郵便番号データがありません。ファイル → "
                       "事業所・地域の郵便番号データを読み込む で、日本郵便の ken_all.zip "
                       "または utf_ken_all.zip を読み込んでください。"),
        this);
    Missing->setObjectName(QStringLiteral("Missing"));
    Missing->setWordWrap(true);
    Notice = new Announcer(this);

    // A file's place: its label, the path, and the button that picks it.
    const auto fileRow = [this](const QString& label, const QString& what, const QString& name,
                                QLineEdit*& edit, const QString& button, QPushButton*& picker) {
        auto* caption = new QLabel(label, this);
        // `edit` and `picker` are references to the members' pointers, so a call fills in ListEdit
        // and ListButton, or OutputEdit and OutputButton. The object names are built to match:
        // "List" gives "ListEdit" and "ListButton".
        edit = new QLineEdit(this);
        edit->setObjectName(name + QStringLiteral("Edit"));
        edit->setAccessibleName(what);
        // The buddy is what makes the label's & letter move the focus to the field; the code,
        // name, address and filter labels below rely on it too.
        caption->setBuddy(edit);
        picker = new QPushButton(button, this);
        picker->setObjectName(name + QStringLiteral("Button"));
        return caption;
    };
    auto* listLabel =
        fileRow(QStringLiteral("住所録(&L)："), QStringLiteral("住所録"), QStringLiteral("List"),
                ListEdit, QStringLiteral("選ぶ(&O)..."), ListButton);
    ListEdit->setAccessibleDescription(
        QStringLiteral("CSV ファイルの場所。入力か貼り付けのあと Enter"));

    Preview = new QTableWidget(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setAccessibleName(QStringLiteral("住所録の最初の行"));
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview->verticalHeader()->hide();
    // A view of the list, not a place to edit: Tab goes on to the next control.
    Preview->setTabKeyNavigation(false);
    Preview->setMaximumHeight(150);

    HeaderBox = new QCheckBox(QStringLiteral("1行目は見出し(&H)"), this);
    HeaderBox->setObjectName(QStringLiteral("HeaderBox"));
    SplitBox = new QCheckBox(
        QStringLiteral("住所を都道府県・市区町村・町域・番地以降に分けた列も加える(&D)"), this);
    SplitBox->setObjectName(QStringLiteral("SplitBox"));
    auto* addressLabel = new QLabel(QStringLiteral("住所の列（上から順につなぐ）(&A)："), this);
    AddressColumns = new QListWidget(this);
    AddressColumns->setObjectName(QStringLiteral("AddressColumns"));
    AddressColumns->setAccessibleName(QStringLiteral("住所の列"));
    AddressColumns->setMaximumHeight(90);
    addressLabel->setBuddy(AddressColumns);
    auto* codeLabel = new QLabel(QStringLiteral("郵便番号の列(&P)："), this);
    CodeColumn = new QComboBox(this);
    CodeColumn->setObjectName(QStringLiteral("CodeColumn"));
    CodeColumn->setAccessibleName(QStringLiteral("郵便番号の列"));
    codeLabel->setBuddy(CodeColumn);
    auto* nameLabel = new QLabel(QStringLiteral("会社名の列(&N)："), this);
    NameColumn = new QComboBox(this);
    NameColumn->setObjectName(QStringLiteral("NameColumn"));
    NameColumn->setAccessibleName(QStringLiteral("会社名の列"));
    nameLabel->setBuddy(NameColumn);

    auto* outputLabel =
        fileRow(QStringLiteral("保存先(&S)："), QStringLiteral("保存先"), QStringLiteral("Output"),
                OutputEdit, QStringLiteral("選ぶ(&V)..."), OutputButton);
    // The destination is set only by ChooseList's default or by the save dialog, not by typing.
    OutputEdit->setReadOnly(true);

    StartButton = new QPushButton(QStringLiteral("確かめる(&R)"), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StopButton = new QPushButton(QStringLiteral("中止(&C)"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    // Run reports in these units: a share of 0.37 becomes 370.
    Progress->setRange(0, 1000);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setAccessibleName(QStringLiteral("進み具合"));

    Counts = new QLabel(this);
    Counts->setObjectName(QStringLiteral("Counts"));
    Counts->setWordWrap(true);
    Counts->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Counts->setAccessibleName(QStringLiteral("結果"));
    Legend = new QLabel(Meanings().join(QLatin1Char('\n')), this);
    Legend->setObjectName(QStringLiteral("Legend"));
    Legend->setAccessibleName(QStringLiteral("判定の意味"));
    auto* filterLabel = new QLabel(QStringLiteral("表示(&F)："), this);
    VerdictFilter = new QComboBox(this);
    VerdictFilter->setObjectName(QStringLiteral("VerdictFilter"));
    VerdictFilter->setAccessibleName(QStringLiteral("表示する判定"));
    // ApplyFilter compares the entries after the first with the text of the verdict column, so
    // they must be spelled exactly as the verdicts' names. The first is recognised by its position
    // and stands for no filter.
    VerdictFilter->addItems({QStringLiteral("すべて"), QStringLiteral("不一致"),
                             QStringLiteral("候補複数"), QStringLiteral("該当なし"),
                             QStringLiteral("要確認")});
    filterLabel->setBuddy(VerdictFilter);
    Results = new QTableWidget(0, kResultColumns, this);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setAccessibleName(QStringLiteral("一致・付与でない行"));
    // Labels go by position while TakeResult places its cells by the k...Column constants, so the
    // two orders must agree.
    Results->setHorizontalHeaderLabels(
        {QStringLiteral("行"), QStringLiteral("名前"), QStringLiteral("住所"),
         QStringLiteral("記載の番号"), QStringLiteral("判定"), QStringLiteral("郵便番号"),
         QStringLiteral("候補"), QStringLiteral("住所（日本郵便）")});
    Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Results->setSelectionBehavior(QAbstractItemView::SelectRows);
    Results->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Results->setTabKeyNavigation(false);
    Results->setWordWrap(false);
    Results->verticalHeader()->hide();
    // Fixed rows, as short as the text allows: ten and more show at the window's first size.
    Results->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Results->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The two addresses take the room the others leave (FitAddressColumns).
    for (const auto& [column, width] : {std::pair{kLineColumn, 56},
                                        {kNameColumn, 120},
                                        {kGivenColumn, 80},
                                        {kVerdictColumn, 72},
                                        {kCodeColumn, 80},
                                        {kCandidatesColumn, 150}}) {
        Results->setColumnWidth(column, width);
    }
    CopyRows = new QAction(QStringLiteral("表としてコピー(&T)"), this);
    CopyRows->setObjectName(QStringLiteral("CopyRows"));
    CopyRows->setShortcut(QKeySequence::Copy);
    // Active only while the table itself has the focus, so the copy key in the path fields still
    // copies their text.
    CopyRows->setShortcutContext(Qt::WidgetShortcut);
    // Adding the action to the table makes the shortcut work there, and with ActionsContextMenu it
    // also supplies the right-click menu.
    Results->addAction(CopyRows);
    Results->setContextMenuPolicy(Qt::ActionsContextMenu);
    // What each verdict means, for those who hear the window rather than see it.
    const QString meanings = Meanings().join(QStringLiteral("。"));
    for (QWidget* told : std::initializer_list<QWidget*>{Counts, VerdictFilter, Results}) {
        told->setAccessibleDescription(meanings);
    }

    auto* files = new QGridLayout;
    files->addWidget(listLabel, 0, 0);
    files->addWidget(ListEdit, 0, 1);
    files->addWidget(ListButton, 0, 2);
    auto* columns = new QGridLayout;
    columns->addWidget(HeaderBox, 0, 0, 1, 2);
    columns->addWidget(addressLabel, 1, 0, Qt::AlignTop);
    columns->addWidget(AddressColumns, 1, 1);
    columns->addWidget(codeLabel, 2, 0);
    columns->addWidget(CodeColumn, 2, 1);
    columns->addWidget(nameLabel, 3, 0);
    columns->addWidget(NameColumn, 3, 1);
    columns->addWidget(SplitBox, 4, 0, 1, 2);
    auto* output = new QGridLayout;
    output->addWidget(outputLabel, 0, 0);
    output->addWidget(OutputEdit, 0, 1);
    output->addWidget(OutputButton, 0, 2);
    // The filter on the run's row, the columns beside the preview: the rows to look at get the
    // room.
    auto* run = new QHBoxLayout;
    run->addWidget(StartButton);
    run->addWidget(StopButton);
    run->addWidget(Progress, 1);
    run->addWidget(filterLabel);
    run->addWidget(VerdictFilter);
    auto* list = new QHBoxLayout;
    list->addWidget(Preview, 1);
    list->addLayout(columns);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Missing);
    layout->addLayout(files);
    layout->addLayout(list);
    layout->addLayout(output);
    layout->addLayout(run);
    auto* outcome = new QHBoxLayout;
    outcome->addWidget(Counts, 1, Qt::AlignTop);
    outcome->addWidget(Legend, 0, Qt::AlignTop);
    layout->addLayout(outcome);
    layout->addWidget(Results, 1);
}

// Called once, after BuildWidgets, so setting the widgets up triggered none of these handlers.
void TAddressCheckForm::ConnectEvents() {
    connect(ListButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("住所録を選ぶ"), QString(),
            QStringLiteral("CSV ファイル (*.csv *.CSV *.txt);;すべてのファイル (*)"));
        if (!path.isEmpty()) ChooseList(path);
    });
    connect(OutputButton, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("保存先を選ぶ"), OutputEdit->text(),
                                         QStringLiteral("CSV ファイル (*.csv)"));
        if (!path.isEmpty()) ChooseOutput(path);
    });
    // FillColumns guesses everything anew, so toggling the box also drops columns the user had
    // ticked or chosen by hand.
    connect(HeaderBox, &QCheckBox::toggled, this, [this] { FillColumns(); });
    connect(AddressColumns, &QListWidget::itemChanged, this, [this] { UpdateButtons(); });
    connect(StartButton, &QPushButton::clicked, this, &TAddressCheckForm::Start);
    connect(StopButton, &QPushButton::clicked, this, &TAddressCheckForm::Stop);
    // The signal is emitted on the worker's thread, and the queued connection brings it over to
    // the window's. It carries no value: the handler reads shown_ when it runs, so a late event
    // still shows the newest progress.
    connect(
        this, &TAddressCheckForm::ProgressMoved, this,
        [this] { Progress->setValue(shown_.load()); }, Qt::QueuedConnection);
    connect(&places_, &PlaceIndexHolder::Ready, this,
            [this] { platform::Guarded([this] { TakeIndex(); }); });
    connect(VerdictFilter, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    connect(Results, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OpenSearchOn(row); });
    connect(CopyRows, &QAction::triggered, this, [this] {
        const QString table = ui::SelectedRowsAsTable(*Results);
        if (!table.isEmpty()) QApplication::clipboard()->setText(table);
    });
    // editingFinished comes on Enter and also when the field loses the focus. Comparing with
    // listRead_ keeps a mere Tab through the field from reading the same list again and clearing
    // its results.
    connect(ListEdit, &QLineEdit::editingFinished, this, [this] {
        const QString path = TypedPath(ListEdit->text());
        if (path != listRead_) platform::Guarded([this, path] { ChooseList(path); });
    });
    // Key presses reach the table, but the size that matters for the columns is its viewport's, so
    // both are watched.
    Results->installEventFilter(this);
    Results->viewport()->installEventFilter(this);
}

// Shares out what the other visible columns leave. In a viewport 1000 wide with every column at
// its first width, those take 558 and leave 442: 243 for the address (11/20) and 199 for the
// placed one. At 700 only 142 is left, so the minimums of 160 and 120 apply and the table scrolls
// sideways.
void TAddressCheckForm::FitAddressColumns() {
    constexpr int kLeastAddress = 160, kLeastPlaced = 120;
    int left = Results->viewport()->width();
    for (int c = 0; c < kResultColumns; ++c) {
        if (c != kAddressColumn && c != kPlacedColumn && !Results->isColumnHidden(c)) {
            left -= Results->columnWidth(c);
        }
    }
    const int address = std::max(left * 11 / 20, kLeastAddress);
    Results->setColumnWidth(kAddressColumn, address);
    Results->setColumnWidth(kPlacedColumn, std::max(left - address, kLeastPlaced));
}

// A resize is only noticed and passed on. Enter is consumed by returning true, so the table
// doesn't handle it as well.
bool TAddressCheckForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Results->viewport() && event->type() == QEvent::Resize) FitAddressColumns();
    if (watched == Results && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // currentRow is -1 when no row is current; OpenSearchOn ignores that.
            OpenSearchOn(Results->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Asks for the path at each call, so a list put in place while the window is open is noticed. The
// overload with an error code makes an unreachable path count as no list instead of throwing.
bool TAddressCheckForm::HasAreaList() const {
    std::error_code ec;
    const std::string path = areaList_();
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

void TAddressCheckForm::Open() {
    // The label's own hidden flag carries this answer from here on: UpdateButtons reads it with
    // isHidden. isVisible would not do before show(), since it is false for any child of a window
    // not yet shown.
    Missing->setVisible(!HasAreaList());
    // Made while the user picks the list, unless the search window made it already.
    if (Missing->isHidden()) places_.Ask();
    UpdateButtons();
    // Placed before it is shown as well, so it doesn't first appear elsewhere and then jump.
    ui::KeepOnScreenOf(*this, anchor_, placed_);
    show();
    // Shown, the frame's true size is known: a frame wider than guessed is moved in as well.
    ui::KeepOnScreenOf(*this, anchor_, placed_);
    raise();
    activateWindow();
    // Said last, once the window is up and active. isVisible is right here because show() has been
    // called.
    if (Missing->isVisible()) Notice->Say(Missing->text());
}

// Makes `path` the current list: clears the last results, reads the preview, proposes a
// destination and lets FillColumns guess the columns. Does nothing during a run, whose input must
// stay as it was.
void TAddressCheckForm::ChooseList(const QString& path) {
    if (Running()) return;
    ListEdit->setText(path);
    // Remembered before the reading, even if that fails: otherwise each loss of focus would try
    // the unreadable path again and announce the failure again.
    listRead_ = path;
    // The last list's results go with it.
    Results->setRowCount(0);
    Progress->setValue(0);
    addresslist::Failure failure;
    if (!addresslist::Preview(Native(path), kPreviewRows, preview_, failure)) {
        preview_.clear();
        Counts->setText(QStringLiteral("住所録を読めません：") + path);
        Notice->Say(Counts->text());
        // With no destination UpdateButtons keeps the start button off, so a list that couldn't be
        // read can't be run.
        OutputEdit->clear();
    } else {
        Counts->clear();
        // Each list its own result, beside it.
        QString output = path;
        // Only a dot after the last slash begins an extension. "/lists/a.csv" becomes
        // "/lists/a_確認済み.csv", while "/my.lists/a" keeps its whole name and becomes
        // "/my.lists/a_確認済み.csv".
        const int dot = output.lastIndexOf(QLatin1Char('.'));
        if (dot > output.lastIndexOf(QLatin1Char('/'))) output.truncate(dot);
        OutputEdit->setText(output + QStringLiteral("_確認済み.csv"));
    }
    // A first row of names is taken as such at once; FillColumns follows from the box.
    const bool header = !preview_.empty() && ReadsAsNames(preview_[0]);
    // setChecked signals only a real change, so the unchanged case has to call FillColumns itself.
    // Either way it runs once.
    if (HeaderBox->isChecked() != header) {
        HeaderBox->setChecked(header);
    } else {
        FillColumns();
    }
}

// Holds for the current list only: the next ChooseList puts its own proposal here.
void TAddressCheckForm::ChooseOutput(const QString& path) {
    OutputEdit->setText(path);
    UpdateButtons();
}

// Rebuilds the preview table and the three column choosers from preview_ and the header box. Names
// in the header are tried first; the cells' contents are consulted for the address and the code
// only where names gave nothing. An empty preview leaves no columns to choose.
void TAddressCheckForm::FillColumns() {
    size_t count = 0;
    // Rows can differ in length; the longest decides, and shorter ones are checked against their
    // own size wherever a cell is read.
    for (const auto& row : preview_) count = std::max(count, row.size());
    const bool header = HeaderBox->isChecked() && !preview_.empty();
    QStringList names;
    for (size_t c = 0; c < count; ++c) {
        QString name = QString::number(c + 1) + QStringLiteral("列目");
        if (header && c < preview_[0].size()) {
            name += QStringLiteral("：") + QString::fromStdString(preview_[0][c]);
        }
        names << name;
    }
    const auto headerHas = [&](size_t c, std::initializer_list<const char*> words) {
        return header && c < preview_[0].size() &&
               HasAny(QString::fromStdString(preview_[0][c]), words);
    };
    // Without names, a column most of whose filled cells read so (codes are often missing).
    const auto rowsRead = [&](size_t c, bool (*reads)(const QString&)) {
        // Empty and absent cells count neither for nor against. Four of seven filled cells are
        // enough (8 > 7), three of six are not (6 > 6 fails), and a column with nothing filled
        // never qualifies.
        size_t filled = 0;
        size_t yes = 0;
        for (size_t r = header ? 1 : 0; r < preview_.size(); ++r) {
            if (c >= preview_[r].size() || preview_[r][c].empty()) continue;
            ++filled;
            if (reads(QString::fromStdString(preview_[r][c]))) ++yes;
        }
        return filled > 0 && yes * 2 > filled;
    };

    Preview->clear();
    Preview->setColumnCount(static_cast<int>(count));
    Preview->setRowCount(static_cast<int>(preview_.size()));
    Preview->setHorizontalHeaderLabels(names);
    for (size_t r = 0; r < preview_.size(); ++r) {
        for (size_t c = 0; c < preview_[r].size(); ++c) {
            Preview->setItem(static_cast<int>(r), static_cast<int>(c),
                             Item(QString::fromStdString(preview_[r][c])));
        }
    }

    // Kept silent while it is rebuilt: each tick would otherwise call UpdateButtons on half-filled
    // choosers. The call at the end covers them all.
    AddressColumns->blockSignals(true);
    AddressColumns->clear();
    for (size_t c = 0; c < count; ++c) {
        auto* item = new QListWidgetItem(names[static_cast<int>(c)], AddressColumns);
        // Column numbers start at 1 here and in the boxes below, because 0 means no column.
        item->setData(Qt::UserRole, static_cast<int>(c + 1));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Each column with such a name is ticked, so a list with 都道府県, 市区町村 and 番地 in separate
        // columns gets all three, joined from top to bottom.
        item->setCheckState(headerHas(c, kAddressWords) ? Qt::Checked : Qt::Unchecked);
    }
    // Only the first column that reads as an address is ticked here: with no names to go by, a
    // second one might be a different address. CodeColumn and NameColumn still hold the previous
    // list's entries at this point, but only the address part is looked at.
    if (ChosenColumns().address.empty()) {
        for (size_t c = 0; c < count; ++c) {
            if (!rowsRead(c, LooksLikeAddress)) continue;
            AddressColumns->item(static_cast<int>(c))->setCheckState(Qt::Checked);
            break;
        }
    }
    AddressColumns->blockSignals(false);
    for (QComboBox* box : {CodeColumn, NameColumn}) {
        box->clear();
        // The entry for no column takes index 0, so column c sits at index c + 1, the same number
        // as its data.
        box->addItem(QStringLiteral("（なし）"), 0);
        for (size_t c = 0; c < count; ++c) {
            box->addItem(names[static_cast<int>(c)], static_cast<int>(c + 1));
        }
    }
    for (size_t c = 0; c < count; ++c) {
        // Index 0 means nothing chosen yet, so the first column with a fitting name wins and later
        // ones don't replace it.
        if (CodeColumn->currentIndex() == 0 && headerHas(c, kCodeWords)) {
            CodeColumn->setCurrentIndex(static_cast<int>(c + 1));
        }
        if (NameColumn->currentIndex() == 0 && headerHas(c, kNameWords)) {
            NameColumn->setCurrentIndex(static_cast<int>(c + 1));
        }
    }
    // Ends as soon as a code column is chosen, and isn't entered if a name already gave one. The
    // company column has no such second try.
    for (size_t c = 0; c < count && CodeColumn->currentIndex() == 0; ++c) {
        if (rowsRead(c, LooksLikeCode)) CodeColumn->setCurrentIndex(static_cast<int>(c + 1));
    }
    UpdateButtons();
}

// Walks the list from top to bottom, so the ticked columns come in the order in which their texts
// are joined.
addresscsv::Columns TAddressCheckForm::ChosenColumns() const {
    addresscsv::Columns columns;
    for (int i = 0; i < AddressColumns->count(); ++i) {
        const QListWidgetItem* item = AddressColumns->item(i);
        if (item->checkState() == Qt::Checked) {
            columns.address.push_back(static_cast<size_t>(item->data(Qt::UserRole).toInt()));
        }
    }
    // Before the first list is loaded the boxes are empty; their data is then invalid and toInt
    // gives 0, no column. UpdateButtons in the constructor depends on this.
    columns.code = static_cast<size_t>(CodeColumn->currentData().toInt());
    columns.name = static_cast<size_t>(NameColumn->currentData().toInt());
    columns.header = HeaderBox->isChecked();
    columns.split = SplitBox->isChecked();
    return columns;
}

void TAddressCheckForm::UpdateButtons() {
    const bool running = Running();
    // A run needs a list, a destination, at least one address column and the area data. The index
    // isn't among the conditions, since Start can wait for it.
    const bool ready = !listRead_.isEmpty() && !OutputEdit->text().isEmpty() &&
                       !ChosenColumns().address.empty() && Missing->isHidden();
    // The focus goes from the button that turns off to the one that turns on, not on to
    // whatever control follows: the user stays on the run, and the screen reader meets no
    // string of focus changes as the run starts and ends.
    QPushButton* on = running ? StopButton : StartButton;
    QPushButton* off = running ? StartButton : StopButton;
    on->setEnabled(running || ready);
    // Goes between the two changes on purpose: a disabled button can't take the focus, and
    // disabling the one that has it would make Qt pass it on by itself.
    if (off->hasFocus() && on->isEnabled()) on->setFocus(Qt::OtherFocusReason);
    off->setEnabled(false);
    // Locked during a run, so the paths and columns on screen stay those being checked; TakeResult
    // reads both paths from the fields for its message.
    for (QWidget* w : std::initializer_list<QWidget*>{ListEdit, ListButton, OutputButton, HeaderBox,
                                                      AddressColumns, CodeColumn, NameColumn}) {
        w->setEnabled(!running);
    }
}

// Checks what a run needs, asks before replacing a file, then either runs at once or waits for the
// index. Until running_ is set nothing of the last run is touched, so answering no to the question
// keeps its results on screen.
void TAddressCheckForm::Start() {
    if (Running()) return;
    if (!HasAreaList()) {
        Missing->setVisible(true);
        UpdateButtons();
        Notice->Say(Missing->text());
        return;
    }
    if (ChosenColumns().address.empty() || OutputEdit->text().isEmpty()) return;
    // A file there is replaced only when the user says so; the tool replaces it as it says.
    if (addresslist::CheckOutput(Native(listRead_), Native(OutputEdit->text())).destination ==
            addresslist::Destination::replaces &&
        platform::MessageBoxA(static_cast<QWidget*>(this),
                              (QStringLiteral("保存先「") + OutputEdit->text() +
                               QStringLiteral("」はすでにあります。置き換えますか？"))
                                  .toStdString(),
                              "確認",
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
        return;
    }
    PlaceIndexHolder& places = places_;
    // An area list put in place since the index was made, by hand rather than by an import.
    if (places.Index() && !places.Index()->HasAreas()) places.ListsChanged();
    // Set before the index is there, so waiting for it already counts as part of the run and can
    // be stopped.
    running_ = true;
    Progress->setValue(0);
    Results->setRowCount(0);
    if (places.Index()) {
        Run(places.Index(), places.Placer());
        return;
    }
    // Must be set before Ask: TakeIndex ignores a Ready that comes while this is false.
    waiting_ = true;
    Counts->setText(QStringLiteral("一覧を準備しています…"));
    UpdateButtons();
    places.Ask();
}

// Ready also arrives for an index that Open or another window asked for, hence the check of
// waiting_. With neither an index nor a failure to take, it goes on waiting for the next Ready.
void TAddressCheckForm::TakeIndex() {
    if (!waiting_) return;
    const PlaceIndexHolder& places = places_;
    if (places.Index()) {
        waiting_ = false;
        Run(places.Index(), places.Placer());
    } else if (places.LastFailure().cause != PlaceIndexHolder::Failure::Cause::none) {
        waiting_ = false;
        // Wrapped as a run's outcome so that TakeResult ends this case like the others, with
        // buttons, announcement and signal. `said` takes the place of the text for the outcome.
        Outcome failed;
        failed.run.outcome = addresslist::Outcome::unreadable;
        failed.said = QStringLiteral(
            "一覧を準備できませんでした。地域と事業所の郵便番号データを"
            "読み込み直してください。");
        TakeResult(std::move(failed));
    }
}

void TAddressCheckForm::Run(std::shared_ptr<const PlaceIndex> index,
                            std::shared_ptr<const addresscheck::AddressPlacer> saved) {
    // Copied before `index` is moved into the worker's function below, which leaves it empty.
    indexUsed_ = index;
    // Paths and columns are read from the widgets here and captured by value, because the worker's
    // thread must not touch widgets.
    const std::string input = Native(listRead_);
    const std::string output = Native(OutputEdit->text());
    const addresscsv::Columns columns = ChosenColumns();
    shown_ = 0;
    Counts->setText(QStringLiteral("確かめています…"));
    UpdateButtons();
    worker_->Start(
        [this, input, output, columns, index = std::move(index),
         saved = std::move(saved)](std::stop_token stop) {
            Outcome done;
            done.columns = columns;
            // References into `done`, so what is filled in through them leaves with the returned
            // Outcome.
            addresslist::Run& run = done.run;
            std::vector<Flagged>& flagged = done.flagged;
            try {
                if (!index->HasAreas()) {
                    run.outcome = addresslist::Outcome::unreadable;
                    done.said = QStringLiteral("地域の郵便番号データを読めません。");
                } else {
                    // Holds a placer only when none came with the index. It lives outside the
                    // choice below so that the reference stays valid until CheckFile has returned.
                    std::optional<addresscheck::AddressPlacer> made;
                    if (!saved) made.emplace(addresscheck::MakePlacer(*index));
                    const addresscheck::AddressPlacer& placer = saved ? *saved : *made;
                    run = addresslist::CheckFile(
                        placer, input, output, columns, {},
                        [this, &stop](double share) {
                            // Whole percents: each step is an event a screen reader queues,
                            // and a flooded queue drops the outcome said at the end.
                            const int now = static_cast<int>(share * 100) * 10;
                            // exchange gives the previous value, so a signal goes out only when
                            // the whole percent changes: shares of 0.371 and 0.379 both give 370,
                            // and the second stays silent.
                            if (shown_.exchange(now) != now) emit ProgressMoved();
                            // The way a stop request reaches the check: this turns false once one
                            // was made.
                            return !stop.stop_requested();
                        },
                        [&done, &flagged](const addresscsv::AddressRow& row,
                                          const addresscheck::Result& r) {
                            // Rows with a fitting or newly assigned code need no look from the
                            // user, so the table leaves them out.
                            if (r.verdict == addresscheck::Verdict::match ||
                                r.verdict == addresscheck::Verdict::assigned) {
                                return;
                            }
                            // The rest are in the saved file: the window's memory stays small.
                            if (flagged.size() >= kRowsShown) {
                                // Counted rather than dropped silently; TakeResult tells the user
                                // how many rows are only in the file.
                                ++done.notShown;
                                return;
                            }
                            const addresscsv::Added added = addresscheck::Columns(r);
                            // Filled by position, so this order must follow Flagged's fields.
                            // `code` is the one written in the list, `added.code` the one the
                            // check gives.
                            flagged.push_back({row.line, QString::fromStdString(row.name),
                                               QString::fromStdString(row.address),
                                               QString::fromStdString(row.code),
                                               QString::fromStdString(added.verdict),
                                               QString::fromStdString(added.code),
                                               QString::fromStdString(added.candidates),
                                               QString::fromStdString(added.placedAt)});
                        });
                }
            } catch (const std::exception& e) {
                // Turned into an ordinary outcome, so TakeResult still runs and the controls come
                // back instead of staying locked.
                run.outcome = addresslist::Outcome::unreadable;
                done.said = QStringLiteral("思わぬ問題が起きました。何も保存していません。");
            }
            return done;
        },
        [this](Outcome done) { TakeResult(std::move(done)); });
}

// A check under way is only asked to stop: it notices at its next progress report, and its outcome
// arrives through TakeResult later. While the index is still awaited there is no check to answer,
// so the run is ended right here.
void TAddressCheckForm::Stop() {
    worker_->RequestStop();
    if (waiting_) {
        // Nothing started yet: the index goes on being made for the next run.
        waiting_ = false;
        Outcome stopped;
        stopped.run.outcome = addresslist::Outcome::stopped;
        TakeResult(std::move(stopped));
    }
}

// The common end of a run, whether it was done, stopped or failed. The table is filled only for a
// finished one; otherwise it stays empty and the bar goes back to 0.
void TAddressCheckForm::TakeResult(Outcome outcome) {
    // Cleared first, because UpdateButtons further down is to find the run over.
    running_ = false;
    const addresslist::Run& run = outcome.run;
    const std::vector<Flagged>& flagged = outcome.flagged;
    Results->setRowCount(0);
    const QString said = !outcome.said.isEmpty()
                             ? QStringLiteral("確かめられませんでした：") + outcome.said
                             : OutcomeText(run.outcome, ListEdit->text(), OutputEdit->text());
    if (run.outcome == addresslist::Outcome::done) {
        Progress->setValue(1000);
        QString text =
            QString::fromStdString(addresslist::CountsLine(run.counts)) + QLatin1Char('\n') + said;
        // The locale groups the digits, and both numbers go in with one arg call, so the first
        // can't be mistaken for a placeholder of the second.
        if (outcome.notShown > 0) {
            const QLocale japanese(QLocale::Japanese);
            text += QStringLiteral(
                        "\n表には最初の %1 行だけを示します。ほかの %2 行は保存した"
                        "ファイルにあります。")
                        .arg(japanese.toString(static_cast<qulonglong>(kRowsShown)),
                             japanese.toString(static_cast<qulonglong>(outcome.notShown)));
        }
        Counts->setText(text);
        // The rows must exist before setItem can place cells in them. Each gets all its columns,
        // which ApplyFilter and OpenSearchOn count on when they read a cell without checking it.
        Results->setRowCount(static_cast<int>(flagged.size()));
        for (size_t i = 0; i < flagged.size(); ++i) {
            const Flagged& f = flagged[i];
            const int r = static_cast<int>(i);
            Results->setItem(r, kLineColumn, Item(QString::number(f.line)));
            Results->setItem(r, kNameColumn, Item(f.name));
            Results->setItem(r, kAddressColumn, Item(f.address));
            Results->setItem(r, kGivenColumn, Item(f.given));
            Results->setItem(r, kVerdictColumn, Item(f.verdict));
            Results->setItem(r, kCodeColumn, Item(f.code));
            Results->setItem(r, kCandidatesColumn, Item(f.candidates));
            Results->setItem(r, kPlacedColumn, Item(f.placedAt));
        }
        // Only the columns the run read.
        Results->setColumnHidden(kNameColumn, outcome.columns.name == 0);
        Results->setColumnHidden(kGivenColumn, outcome.columns.code == 0);
        // After the hiding, since hidden columns give up their width: without names and codes the
        // addresses share 200 more at the first widths.
        FitAddressColumns();
        // The filter may still stand on a verdict from the last run, and the new rows have to obey
        // it.
        ApplyFilter();
    } else {
        Progress->setValue(0);
        Counts->setText(said);
    }
    // Before the announcement, so the change of focus between the buttons doesn't come after it
    // and cut into it.
    UpdateButtons();
    Notice->Say(Counts->text());
    // Emitted last, when the table, texts and buttons already show the result.
    emit Finished();
}

// Hides rows instead of removing them, so changing the filter needs no new run and row numbers
// stay the same. With no rows it does nothing.
void TAddressCheckForm::ApplyFilter() {
    const QString verdict =
        VerdictFilter->currentIndex() == 0 ? QString() : VerdictFilter->currentText();
    for (int r = 0; r < Results->rowCount(); ++r) {
        Results->setRowHidden(
            r, !verdict.isEmpty() && Results->item(r, kVerdictColumn)->text() != verdict);
    }
}

// Passes on the address as the list has it, not the placed one, so the user can search from what
// was written. A row outside the table, such as -1 for no current row, is ignored.
void TAddressCheckForm::OpenSearchOn(int row) {
    if (row < 0 || row >= Results->rowCount()) return;
    emit SearchRequested(Results->item(row, kAddressColumn)->text());
}
