#include "ui/AddressCheckForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <memory>

#include "data/address/AddressPlaces.h"
#include "data/search/PlaceIndex.h"
#include "platform/qt/QtApplication.h"
#include "ui/OfficeSearchForm.h"
#include "ui/PlaceIndexHolder.h"
#include "ui/Resources.h"
#include "ui/Unit1.h"

namespace {

constexpr int kPreviewRows = 8;

std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QTableWidgetItem* Item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

TAddressCheckForm::TAddressCheckForm(TForm1& mainForm) : QWidget(nullptr), main_(mainForm) {
    BuildWidgets();
    ConnectEvents();
    UpdateButtons();
}

TAddressCheckForm::~TAddressCheckForm() {
    // The worker hands its result over through members of this window: it ends first.
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void TAddressCheckForm::BuildWidgets() {
    setObjectName(QStringLiteral("AddressCheckForm"));
    setWindowTitle(QStringLiteral("住所録の郵便番号を確かめる"));
    setAccessibleName(windowTitle());
    setFont(ui::WindowFont());
    resize(760, 620);
    setAttribute(Qt::WA_QuitOnClose, false);

    Missing = new QLabel(
        QStringLiteral("地域の郵便番号データがありません。ファイル → 郵便番号データの読み込みで、"
                       "日本郵便の ken_all.zip または utf_ken_all.zip を読み込んでください。"),
        this);
    Missing->setObjectName(QStringLiteral("Missing"));
    Missing->setWordWrap(true);

    // A file's place: its label, the path shown read-only, and the button that picks it.
    const auto fileRow = [this](const QString& label, const QString& what, const QString& name,
                                QLineEdit*& edit, const QString& button, QPushButton*& picker) {
        auto* caption = new QLabel(label, this);
        edit = new QLineEdit(this);
        edit->setObjectName(name + QStringLiteral("Edit"));
        edit->setReadOnly(true);
        edit->setAccessibleName(what);
        caption->setBuddy(edit);
        picker = new QPushButton(button, this);
        picker->setObjectName(name + QStringLiteral("Button"));
        return caption;
    };
    auto* listLabel =
        fileRow(QStringLiteral("住所録(&L)："), QStringLiteral("住所録"), QStringLiteral("List"),
                ListEdit, QStringLiteral("選ぶ(&O)..."), ListButton);

    Preview = new QTableWidget(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setAccessibleName(QStringLiteral("住所録の最初の行"));
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview->verticalHeader()->hide();
    Preview->setMaximumHeight(180);

    HeaderBox = new QCheckBox(QStringLiteral("1行目は見出し(&H)"), this);
    HeaderBox->setObjectName(QStringLiteral("HeaderBox"));
    SplitBox = new QCheckBox(
        QStringLiteral("住所を都道府県・市区町村・町域・番地以降に分けた列も加える(&D)"), this);
    SplitBox->setObjectName(QStringLiteral("SplitBox"));
    auto* addressLabel = new QLabel(QStringLiteral("住所の列（上から順につなぐ）(&A)："), this);
    AddressColumns = new QListWidget(this);
    AddressColumns->setObjectName(QStringLiteral("AddressColumns"));
    AddressColumns->setAccessibleName(QStringLiteral("住所の列"));
    AddressColumns->setMaximumHeight(110);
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

    StartButton = new QPushButton(QStringLiteral("確かめる(&R)"), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StopButton = new QPushButton(QStringLiteral("中止(&C)"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 1000);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setAccessibleName(QStringLiteral("進み具合"));

    Counts = new QLabel(this);
    Counts->setObjectName(QStringLiteral("Counts"));
    Counts->setWordWrap(true);
    Counts->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* filterLabel = new QLabel(QStringLiteral("表示(&F)："), this);
    VerdictFilter = new QComboBox(this);
    VerdictFilter->setObjectName(QStringLiteral("VerdictFilter"));
    VerdictFilter->setAccessibleName(QStringLiteral("表示する判定"));
    VerdictFilter->addItems({QStringLiteral("すべて"), QStringLiteral("不一致"),
                             QStringLiteral("候補複数"), QStringLiteral("該当なし"),
                             QStringLiteral("要確認")});
    filterLabel->setBuddy(VerdictFilter);
    Results = new QTableWidget(0, 6, this);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setAccessibleName(QStringLiteral("一致・付与でない行"));
    Results->setHorizontalHeaderLabels(
        {QStringLiteral("行"), QStringLiteral("住所"), QStringLiteral("判定"),
         QStringLiteral("郵便番号"), QStringLiteral("候補"), QStringLiteral("住所（日本郵便）")});
    Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Results->setSelectionBehavior(QAbstractItemView::SelectRows);
    Results->verticalHeader()->hide();
    Results->horizontalHeader()->setStretchLastSection(true);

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
    auto* run = new QHBoxLayout;
    run->addWidget(StartButton);
    run->addWidget(StopButton);
    run->addWidget(Progress, 1);
    auto* filter = new QHBoxLayout;
    filter->addWidget(filterLabel);
    filter->addWidget(VerdictFilter);
    filter->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Missing);
    layout->addLayout(files);
    layout->addWidget(Preview);
    layout->addLayout(columns);
    layout->addLayout(output);
    layout->addLayout(run);
    layout->addWidget(Counts);
    layout->addLayout(filter);
    layout->addWidget(Results, 1);
}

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
    connect(HeaderBox, &QCheckBox::toggled, this, [this] { FillColumns(); });
    connect(AddressColumns, &QListWidget::itemChanged, this, [this] { UpdateButtons(); });
    connect(StartButton, &QPushButton::clicked, this, &TAddressCheckForm::Start);
    connect(StopButton, &QPushButton::clicked, this, &TAddressCheckForm::Stop);
    connect(main_.places.get(), &PlaceIndexHolder::Ready, this,
            [this] { platform::Guarded([this] { TakeIndex(); }); });
    connect(VerdictFilter, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    connect(Results, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OpenSearchOn(row); });
}

bool TAddressCheckForm::HasAreaList() const {
    std::error_code ec;
    const std::string path = main_.AreaListPath();
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

void TAddressCheckForm::Open() {
    Missing->setVisible(!HasAreaList());
    // Made while the user picks the list, unless the search window made it already.
    if (Missing->isHidden()) main_.places->Ask();
    UpdateButtons();
    show();
    raise();
    activateWindow();
}

void TAddressCheckForm::ChooseList(const QString& path) {
    ListEdit->setText(path);
    std::string error;
    if (!addresslist::Preview(Native(path), kPreviewRows, preview_, error)) {
        preview_.clear();
        Counts->setText(QStringLiteral("読めません：") + QString::fromStdString(error));
    } else {
        Counts->clear();
    }
    if (OutputEdit->text().isEmpty() && !preview_.empty()) {
        QString output = path;
        const int dot = output.lastIndexOf(QLatin1Char('.'));
        if (dot > output.lastIndexOf(QLatin1Char('/'))) output.truncate(dot);
        ChooseOutput(output + QStringLiteral("_確認済み.csv"));
    }
    FillColumns();
}

void TAddressCheckForm::ChooseOutput(const QString& path) {
    OutputEdit->setText(path);
    UpdateButtons();
}

void TAddressCheckForm::FillColumns() {
    size_t count = 0;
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
        if (!header || c >= preview_[0].size()) return false;
        const QString text = QString::fromStdString(preview_[0][c]);
        for (const char* w : words) {
            if (text.contains(QString::fromUtf8(w))) return true;
        }
        return false;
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

    AddressColumns->blockSignals(true);
    AddressColumns->clear();
    for (size_t c = 0; c < count; ++c) {
        auto* item = new QListWidgetItem(names[static_cast<int>(c)], AddressColumns);
        item->setData(Qt::UserRole, static_cast<int>(c + 1));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(headerHas(c, {"住所", "都道府県", "市区町村", "番地"}) ? Qt::Checked
                                                                                   : Qt::Unchecked);
    }
    AddressColumns->blockSignals(false);
    for (QComboBox* box : {CodeColumn, NameColumn}) {
        box->clear();
        box->addItem(QStringLiteral("（なし）"), 0);
        for (size_t c = 0; c < count; ++c) {
            box->addItem(names[static_cast<int>(c)], static_cast<int>(c + 1));
        }
    }
    for (size_t c = 0; c < count; ++c) {
        if (CodeColumn->currentIndex() == 0 && headerHas(c, {"郵便", "〒"})) {
            CodeColumn->setCurrentIndex(static_cast<int>(c + 1));
        }
        if (NameColumn->currentIndex() == 0 && headerHas(c, {"会社", "事業所", "名称", "法人"})) {
            NameColumn->setCurrentIndex(static_cast<int>(c + 1));
        }
    }
    UpdateButtons();
}

addresscsv::Columns TAddressCheckForm::ChosenColumns() const {
    addresscsv::Columns columns;
    for (int i = 0; i < AddressColumns->count(); ++i) {
        const QListWidgetItem* item = AddressColumns->item(i);
        if (item->checkState() == Qt::Checked) {
            columns.address.push_back(static_cast<size_t>(item->data(Qt::UserRole).toInt()));
        }
    }
    columns.code = static_cast<size_t>(CodeColumn->currentData().toInt());
    columns.name = static_cast<size_t>(NameColumn->currentData().toInt());
    columns.header = HeaderBox->isChecked();
    columns.split = SplitBox->isChecked();
    return columns;
}

void TAddressCheckForm::UpdateButtons() {
    const bool running = Running();
    const bool ready = !ListEdit->text().isEmpty() && !OutputEdit->text().isEmpty() &&
                       !ChosenColumns().address.empty() && Missing->isHidden();
    StartButton->setEnabled(ready && !running);
    StopButton->setEnabled(running);
    for (QWidget* w : std::initializer_list<QWidget*>{ListButton, OutputButton, HeaderBox,
                                                      AddressColumns, CodeColumn, NameColumn}) {
        w->setEnabled(!running);
    }
}

void TAddressCheckForm::Start() {
    if (Running()) return;
    if (!HasAreaList()) {
        Missing->setVisible(true);
        UpdateButtons();
        return;
    }
    if (ChosenColumns().address.empty() || OutputEdit->text().isEmpty()) return;
    PlaceIndexHolder& places = *main_.places;
    // An area list put in place since the index was made, by hand rather than by an import.
    if (places.Index() && !places.Index()->HasAreas()) places.ListsChanged();
    running_ = true;
    Progress->setValue(0);
    Results->setRowCount(0);
    if (places.Index()) {
        Run(places.Index());
        return;
    }
    waiting_ = true;
    Counts->setText(QStringLiteral("一覧を準備しています…"));
    UpdateButtons();
    places.Ask();
}

void TAddressCheckForm::TakeIndex() {
    if (!waiting_) return;
    const PlaceIndexHolder& places = *main_.places;
    if (places.Index()) {
        waiting_ = false;
        Run(places.Index());
    } else if (!places.Failure().empty()) {
        waiting_ = false;
        addresslist::Run failed;
        failed.outcome = addresslist::Outcome::unreadable;
        failed.message = places.Failure();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            run_ = std::move(failed);
            flagged_.clear();
        }
        TakeResult();
    }
}

void TAddressCheckForm::Run(std::shared_ptr<const PlaceIndex> index) {
    if (worker_.joinable()) worker_.join();
    indexUsed_ = index;
    const std::string input = Native(ListEdit->text());
    const std::string output = Native(OutputEdit->text());
    const addresscsv::Columns columns = ChosenColumns();
    stop_ = false;
    shown_ = 0;
    Counts->setText(QStringLiteral("確かめています…"));
    UpdateButtons();
    worker_ = std::jthread([this, input, output, columns, index = std::move(index)] {
        addresslist::Run run;
        std::vector<Flagged> flagged;
        try {
            if (!index->HasAreas()) {
                run.outcome = addresslist::Outcome::unreadable;
                run.message = "the area list cannot be read";
            } else {
                const addresscheck::AddressPlacer placer = addresscheck::MakePlacer(*index);
                run = addresslist::CheckFile(
                    placer, input, output, columns, {},
                    [this](double share) {
                        const int now = static_cast<int>(share * 1000);
                        if (shown_.exchange(now) != now) {
                            QMetaObject::invokeMethod(
                                this, [this, now] { Progress->setValue(now); },
                                Qt::QueuedConnection);
                        }
                        return !stop_.load();
                    },
                    [&flagged](const addresscsv::AddressRow& row, const addresscheck::Result& r) {
                        if (r.verdict == addresscheck::Verdict::match ||
                            r.verdict == addresscheck::Verdict::assigned) {
                            return;
                        }
                        const addresscsv::Added added = addresscheck::Columns(r);
                        flagged.push_back({row.line, QString::fromStdString(row.address),
                                           QString::fromStdString(added.verdict),
                                           QString::fromStdString(added.code),
                                           QString::fromStdString(added.candidates),
                                           QString::fromStdString(added.placedAt)});
                    });
            }
        } catch (const std::exception& e) {
            run.outcome = addresslist::Outcome::unreadable;
            run.message = e.what();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            run_ = std::move(run);
            flagged_ = std::move(flagged);
        }
        QMetaObject::invokeMethod(
            this, [this] { TakeResult(); }, Qt::QueuedConnection);
    });
}

void TAddressCheckForm::Stop() {
    stop_ = true;
    if (waiting_) {
        // Nothing started yet: the index goes on being made for the next run.
        waiting_ = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            run_ = addresslist::Run{};
            run_.outcome = addresslist::Outcome::stopped;
            flagged_.clear();
        }
        TakeResult();
    }
}

void TAddressCheckForm::TakeResult() {
    if (worker_.joinable()) worker_.join();
    running_ = false;
    addresslist::Run run;
    std::vector<Flagged> flagged;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        run = std::move(run_);
        flagged = std::move(flagged_);
    }
    Results->setRowCount(0);
    if (run.outcome == addresslist::Outcome::done) {
        Progress->setValue(1000);
        Counts->setText(QString::fromStdString(addresslist::CountsLine(run.counts)) +
                        QStringLiteral("\n保存しました：") + OutputEdit->text());
        Results->setRowCount(static_cast<int>(flagged.size()));
        for (size_t i = 0; i < flagged.size(); ++i) {
            const Flagged& f = flagged[i];
            const int r = static_cast<int>(i);
            Results->setItem(r, 0, Item(QString::number(f.line)));
            Results->setItem(r, 1, Item(f.address));
            Results->setItem(r, 2, Item(f.verdict));
            Results->setItem(r, 3, Item(f.code));
            Results->setItem(r, 4, Item(f.candidates));
            Results->setItem(r, 5, Item(f.placedAt));
        }
        ApplyFilter();
    } else if (run.outcome == addresslist::Outcome::stopped) {
        Progress->setValue(0);
        Counts->setText(QStringLiteral("中止しました。何も保存していません。"));
    } else {
        Progress->setValue(0);
        Counts->setText(QStringLiteral("確かめられませんでした：") +
                        QString::fromStdString(run.message));
    }
    UpdateButtons();
    emit Finished();
}

void TAddressCheckForm::ApplyFilter() {
    const QString verdict =
        VerdictFilter->currentIndex() == 0 ? QString() : VerdictFilter->currentText();
    for (int r = 0; r < Results->rowCount(); ++r) {
        Results->setRowHidden(r, !verdict.isEmpty() && Results->item(r, 2)->text() != verdict);
    }
}

void TAddressCheckForm::OpenSearchOn(int row) {
    if (row < 0 || row >= Results->rowCount()) return;
    const QString address = Results->item(row, 1)->text();
    main_.FindOffice1->trigger();
    if (main_.officeSearch) main_.officeSearch->SearchEdit->setText(address);
}
