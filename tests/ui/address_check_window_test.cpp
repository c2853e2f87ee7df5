// The window that checks an address list: its menu command, a list picked, previewed, run and
// saved, the rows shown by verdict, a run stopped, what it says without an area list, and the one
// index it shares with the search window.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "TestFiles.h"
#include "data/search/PlaceIndex.h"
#include "platform/qt/QtApplication.h"
#include "test_support.h"
#include "ui/AddressCheckForm.h"
#include "ui/PlaceIndexHolder.h"
#include "ui/PlaceSearchForm.h"
#include "ui/Unit1.h"

using namespace ui_test;
using testfiles::Exists;
using testfiles::ReadFile;

namespace {

// Gives every record the same local code, 01101, the Tokyo ones included, so no expected result in
// these tests can tell two places apart by it.
std::string Area(const std::string& code, const std::string& pref, const std::string& city,
                 const std::string& town) {
    return testfiles::AreaRecord(
        {.local = "01101", .code = code, .prefecture = pref, .city = city, .town = town});
}

// The expected verdicts rest on what is here and what is not. 大通西 is split by block number over
// two codes, so an address without a block number fits both. 港区海岸 and everything in Osaka are
// absent, so addresses there come out as 該当なし. Adding either place changes the results of several
// tests.
const std::string kAreas = Area("0600042", "北海道", "札幌市中央区", "大通西（１〜１９丁目）") +
                           Area("0640820", "北海道", "札幌市中央区", "大通西（２０〜２８丁目）") +
                           Area("1000004", "東京都", "千代田区", "大手町") +
                           Area("1050011", "東京都", "港区", "芝公園");

struct Fixture {
    // The data files are written before the window exists, and the answering presenter is in place
    // before the window can ask anything. With areas false there is no utf_ken_all.csv at all.
    explicit Fixture(bool areas = true) {
        folder.WriteSource(SampleRecords());
        if (areas) WriteFile(folder.DataPath("utf_ken_all.csv"), kAreas);
        auto owned = std::make_unique<AnsweringPresenter>();
        // The application takes ownership two lines down, so this plain pointer is valid only
        // until the destructor puts the earlier presenter back.
        presenter = owned.get();
        recorder = folder.app().SetPresenter(std::move(owned));
        form = std::make_unique<TForm1>(nullptr);
    }
    ~Fixture() {
        // The window goes first, while the answering presenter is still installed. Left to the
        // member destructors, it would outlive the swap on the next line.
        form.reset();
        folder.app().SetPresenter(std::move(recorder));
    }
    // Picks a list, runs the check and waits for its end.
    void Run(TAddressCheckForm& w, const char* list, const char* output) {
        w.ChooseList(Path(list));
        w.ChooseOutput(Path(output));
        // The spy has to exist before the click, since a short list may be finished by the time
        // the click returns. That is also why the count is looked at first: wait() only notices a
        // signal that comes after it is called, and would run into its time limit.
        QSignalSpy finished(&w, &TAddressCheckForm::Finished);
        QTest::mouseClick(w.StartButton, Qt::LeftButton);
        // A failed QVERIFY leaves only Run, not the test that called it, so the test goes on with
        // its own checks afterwards.
        QVERIFY(finished.count() == 1 || finished.wait(20000));
    }
    // Goes through the menu command, as a user would. The window is reached through the form, so
    // the reference must not be used after the fixture's form is gone.
    TAddressCheckForm& Open() {
        form->CheckAddresses1->trigger();
        return *form->addressCheck;
    }
    QString Path(const char* name) const { return QString::fromStdString(folder.DataPath(name)); }

    ProgramFolder folder;
    // Tests fill its answers before a step that may ask, and read its boxes to see what was asked.
    AnsweringPresenter* presenter = nullptr;
    std::unique_ptr<platform::MessageBoxPresenter> recorder;
    std::unique_ptr<TForm1> form;
};

}  // namespace

// Each slot builds its own Fixture, so no test depends on files or windows left by another, and
// one can be run alone by name. The class is defined in a .cpp file, which is why the generated
// .moc is included at the end.
class AddressCheckWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void menuCommand_opensTheWindow();
    void pickRunSave_countsRowsAndOpensTheSearch();
    void stop_savesNothing();
    void keyboard_focusGoesBetweenTheRunsButtons();
    void splitBox_addsTheAddressCut();
    void withoutAreaList_saysHowToImportOne();
    void index_oneSharedWithTheSearchAndMadeAgainForANewList();
    void load_guessesTheHeaderAndColumnsAtOnce();
    void legend_saysWhatEachVerdictMeans();
    void results_showNameAndCodeGivenAndOpenTheSearchByKeyboard();
    void results_copiedAsATable();
    void keyboard_tabLeavesThePreviewAndAPathCanBeTyped();
    void secondList_ownOutputOldResultsGoneReplacedOnlyWhenConfirmed();
    void manyRows_tableKeepsTheFirstTenThousand();
    void failures_wordedInJapanese();
    void unreadableAreaList_theSearchNamesItAndWhy();
};

void AddressCheckWindowTest::menuCommand_opensTheWindow() {
    Fixture f;
    const QList<QAction*> items = f.form->File1->actions();
    // A separator counts as an action too, so adding one to the File menu also breaks this number
    // and the positions below.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[1], f.form->CheckAddresses1);
    QCOMPARE(items[2], f.form->Exit1);
    QCOMPARE(f.form->CheckAddresses1->text(), QStringLiteral("住所録の郵便番号を確かめる(&K)..."));
    TAddressCheckForm& w = f.Open();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("住所録の郵便番号を確かめる"));
    QVERIFY(w.Missing->isHidden());
    QVERIFY(!w.StartButton->isEnabled());  // nothing picked yet
    QVERIFY(!w.StopButton->isEnabled());
}

void AddressCheckWindowTest::pickRunSave_countsRowsAndOpensTheSearch() {
    Fixture f;
    // One row for each of five verdicts, in this order: the code given is right, no code is given
    // and one is found, two codes fit, the code given is wrong, and the place is unknown. 105-8790
    // is not in the area list, so it has to come from the office records, hence the kind 事業所 in
    // the output.
    const std::string list =
        "会社名,住所,郵便番号\r\n"
        "見本電機,東京都港区芝公園4丁目,105-8790\r\n"
        ",東京都港区芝公園1,\r\n"
        ",北海道札幌市中央区大通西,\r\n"
        ",東京都千代田区大手町1-1,1000005\r\n"
        ",大阪府大阪市北区梅田1,\r\n";
    WriteFile(f.folder.DataPath("list.csv"), testfiles::Sjis(list));
    TAddressCheckForm& w = f.Open();
    w.HeaderBox->setChecked(true);
    w.ChooseList(f.Path("list.csv"));

    // The first rows show, and the columns are offered by number and header.
    QCOMPARE(w.Preview->rowCount(), 6);
    // The preview keeps the header as its row 0, so row 1 is the first data row, and the six rows
    // are one header and five addresses.
    QCOMPARE(w.Preview->item(1, 1)->text(), QStringLiteral("東京都港区芝公園4丁目"));
    QCOMPARE(w.AddressColumns->count(), 3);
    QCOMPARE(w.AddressColumns->item(1)->text(), QStringLiteral("2列目：住所"));
    QCOMPARE(w.AddressColumns->item(1)->checkState(), Qt::Checked);
    // The combo boxes carry column numbers counted from 1, with 0 for no column, while the items
    // of the address list are counted from 0. Column 2 is therefore item(1) above.
    QCOMPARE(w.CodeColumn->currentData().toInt(), 3);
    QCOMPARE(w.NameColumn->currentData().toInt(), 1);
    QVERIFY(w.OutputEdit->text().endsWith(QStringLiteral("list_確認済み.csv")));
    w.ChooseOutput(f.Path("out.csv"));
    QVERIFY(w.StartButton->isEnabled());

    QSignalSpy finished(&w, &TAddressCheckForm::Finished);
    QTest::mouseClick(w.StartButton, Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(w.Progress->value(), 1000);
    QVERIFY(w.Counts->text().startsWith(
        QStringLiteral("一致 1、付与 1、不一致 1、候補複数 1、該当なし 1")));
    // The output keeps the encoding and the line ends of the list, here Shift-JIS and CRLF. The
    // given cells are copied as they stood, so 1000005 stays without its hyphen while the code
    // found is written 100-0004. With two candidates the code cell stays empty and both go into
    // the candidates cell.
    QCOMPARE(
        ReadFile(f.folder.DataPath("out.csv")),
        testfiles::Sjis("会社名,住所,郵便番号,判定,郵便番号（確認）,種別,候補,住所（日本郵便）\r\n"
                        "見本電機,東京都港区芝公園4丁目,105-8790,一致,105-8790,事業所,,"
                        "東京都港区芝公園４丁目\r\n"
                        ",東京都港区芝公園1,,付与,105-0011,地域,,東京都港区芝公園\r\n"
                        ",北海道札幌市中央区大通西,,候補複数,,地域,060-0042 064-0820,"
                        "北海道札幌市中央区大通西\r\n"
                        ",東京都千代田区大手町1-1,1000005,不一致,100-0004,地域,,"
                        "東京都千代田区大手町\r\n"
                        ",大阪府大阪市北区梅田1,,該当なし,,,,\r\n"));
    // The list itself must be left byte for byte as it was.
    QCOMPARE(ReadFile(f.folder.DataPath("list.csv")), testfiles::Sjis(list));

    // The rows that are not 一致 or 付与, narrowed to one verdict.
    QCOMPARE(w.Results->rowCount(), 3);
    QCOMPARE(w.Results->item(0, TAddressCheckForm::kLineColumn)->text(), QStringLiteral("4"));
    QCOMPARE(w.Results->item(0, TAddressCheckForm::kVerdictColumn)->text(),
             QStringLiteral("候補複数"));
    QCOMPARE(w.Results->item(0, TAddressCheckForm::kCandidatesColumn)->text(),
             QStringLiteral("060-0042 064-0820"));
    // Where each row was placed, as the saved file says it; nothing for a row placed nowhere.
    QCOMPARE(
        w.Results->model()->headerData(TAddressCheckForm::kPlacedColumn, Qt::Horizontal).toString(),
        QStringLiteral("住所（日本郵便）"));
    QCOMPARE(w.Results->item(0, TAddressCheckForm::kPlacedColumn)->text(),
             QStringLiteral("北海道札幌市中央区大通西"));
    QCOMPARE(w.Results->item(1, TAddressCheckForm::kPlacedColumn)->text(),
             QStringLiteral("東京都千代田区大手町"));
    QCOMPARE(w.Results->item(2, TAddressCheckForm::kPlacedColumn)->text(), QString());
    QVERIFY(!w.Results->isColumnHidden(TAddressCheckForm::kPlacedColumn));
    // The filter hides rows and does not remove them, so the row numbers stay the same: the one
    // 該当なし row is still row 2. Entry 0 of the filter shows every row again.
    w.VerdictFilter->setCurrentText(QStringLiteral("該当なし"));
    QVERIFY(w.Results->isRowHidden(0));
    QVERIFY(w.Results->isRowHidden(1));
    QVERIFY(!w.Results->isRowHidden(2));
    w.VerdictFilter->setCurrentIndex(0);
    QVERIFY(!w.Results->isRowHidden(0));

    // A double-click opens the search window on the row's address.
    const QRect cell =
        w.Results->visualRect(w.Results->model()->index(1, TAddressCheckForm::kAddressColumn));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The item view acts on a double-click only where the same cell was pressed before, so a plain
    // click goes first.
    QTest::mouseClick(w.Results->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.Results->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(f.form->placeSearch != nullptr);
    QTRY_VERIFY(f.form->placeSearch->isVisible());
    QCOMPARE(f.form->placeSearch->SearchEdit->text(), QStringLiteral("東京都千代田区大手町1-1"));
}

void AddressCheckWindowTest::stop_savesNothing() {
    Fixture f;
    std::string list;
    // The length is what keeps the run going until the button checks and the click on 中止 below
    // have been made. On a short list the run could be over first.
    for (int i = 0; i < 200000; ++i) list += "東京都港区芝公園" + std::to_string(i) + ",\n";
    WriteFile(f.folder.DataPath("big.csv"), list);
    TAddressCheckForm& w = f.Open();
    // Stopped while it runs, not while the index is made.
    QTRY_VERIFY_WITH_TIMEOUT(f.form->places->Index() != nullptr, 20000);
    w.ChooseList(f.Path("big.csv"));
    w.AddressColumns->item(0)->setCheckState(Qt::Checked);
    w.ChooseOutput(f.Path("out.csv"));
    QSignalSpy finished(&w, &TAddressCheckForm::Finished);
    QTest::mouseClick(w.StartButton, Qt::LeftButton);
    QVERIFY(w.StopButton->isEnabled());
    QVERIFY(!w.StartButton->isEnabled());
    QTest::mouseClick(w.StopButton, Qt::LeftButton);
    // Finished comes for a stopped run as well as for a complete one, so waiting for it does not
    // tell the two apart; the text and the files below do.
    QVERIFY(finished.wait(20000));
    QCOMPARE(w.Counts->text(), QStringLiteral("中止しました。何も保存していません。"));
    QVERIFY(!Exists(f.folder.DataPath("out.csv")));
    // The partly written output has to be gone too, not only the one under the final name.
    QVERIFY(!Exists(f.folder.DataPath("out.csv.part")));
    QVERIFY(w.StartButton->isEnabled());
}

void AddressCheckWindowTest::keyboard_focusGoesBetweenTheRunsButtons() {
    Fixture f;
    std::string list;
    for (int i = 0; i < 200000; ++i) list += "東京都港区芝公園" + std::to_string(i) + ",\n";
    WriteFile(f.folder.DataPath("big.csv"), list);
    WriteFile(f.folder.DataPath("small.csv"), "東京都港区芝公園1,\n");
    TAddressCheckForm& w = f.Open();
    QTRY_VERIFY_WITH_TIMEOUT(f.form->places->Index() != nullptr, 20000);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QSignalSpy finished(&w, &TAddressCheckForm::Finished);
    // Stopped, and run to its end: either way the focus comes back to 確かめる.
    for (const char* name : {"big.csv", "small.csv"}) {
        w.ChooseList(f.Path(name));
        w.AddressColumns->item(0)->setCheckState(Qt::Checked);
        w.ChooseOutput(f.Path("out.csv"));
        // An output that is already there brings up a question before the run, which would get
        // between the key press and the focus checks.
        QFile::remove(f.Path("out.csv"));
        finished.clear();
        w.StartButton->setFocus();
        QTest::keyClick(w.StartButton, Qt::Key_Space);
        // The small list may be done before keyClick returns. The focus is then back on the start
        // button already, and looking for it on the stop button would fail for no reason.
        if (finished.isEmpty()) {
            // The start button is disabled during a run and a disabled widget cannot hold the
            // focus, so it has to be handed on deliberately. Otherwise a keyboard user would land
            // on some other control.
            QCOMPARE(QApplication::focusWidget(), w.StopButton);
            if (std::string(name) == "big.csv") QTest::keyClick(w.StopButton, Qt::Key_Space);
        }
        QVERIFY(!finished.isEmpty() || finished.wait(20000));
        QVERIFY(w.StartButton->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w.StartButton);
    }
    // Only the second list ran to its end, so the text naming the output shows that this run did
    // save.
    QVERIFY(w.Counts->text().endsWith(f.Path("out.csv")));
}

void AddressCheckWindowTest::splitBox_addsTheAddressCut() {
    Fixture f;
    WriteFile(f.folder.DataPath("list.csv"), "住所\n東京都港区芝公園1-2 芝ビル3階\n");
    TAddressCheckForm& w = f.Open();
    w.HeaderBox->setChecked(true);
    w.ChooseList(f.Path("list.csv"));
    w.ChooseOutput(f.Path("out.csv"));
    QVERIFY(!w.SplitBox->isChecked());
    // A check box reacts only to clicks on its box and label, and the widget may be wider than
    // both, so the click goes near the left edge and not to the centre.
    QTest::mouseClick(w.SplitBox, Qt::LeftButton, {}, QPoint(8, w.SplitBox->height() / 2));
    QVERIFY(w.SplitBox->isChecked());
    QSignalSpy finished(&w, &TAddressCheckForm::Finished);
    QTest::mouseClick(w.StartButton, Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    // Four columns are added after the usual ones. The address is cut behind the town: 東京都, 港区,
    // 芝公園, and the whole rest, 1-2 芝ビル3階, in one cell with its space kept. This list is UTF-8 with
    // LF, and so is the output.
    QCOMPARE(ReadFile(f.folder.DataPath("out.csv")),
             std::string("住所,判定,郵便番号（確認）,種別,候補,住所（日本郵便）,都道府県,市区町村,"
                         "町域,番地以降\n"
                         "東京都港区芝公園1-2 芝ビル3階,付与,105-0011,地域,,東京都港区芝公園,"
                         "東京都,港区,芝公園,1-2 芝ビル3階\n"));
}

void AddressCheckWindowTest::withoutAreaList_saysHowToImportOne() {
    Fixture f(false);
    WriteFile(f.folder.DataPath("list.csv"), "東京都港区芝公園1\n");
    TAddressCheckForm& w = f.Open();
    QVERIFY(!w.Missing->isHidden());
    QVERIFY(w.Missing->text().contains(QStringLiteral("事業所・地域の郵便番号データを読み込む")));
    w.ChooseList(f.Path("list.csv"));
    // With a list and an address column both chosen, the missing area list is the only thing left
    // that can keep the button off.
    w.AddressColumns->item(0)->setCheckState(Qt::Checked);
    QVERIFY(!w.StartButton->isEnabled());
    // Called directly, past the disabled button: Start has to refuse by itself and must not leave
    // a file under the suggested output name.
    w.Start();
    QVERIFY(!w.Running());
    QVERIFY(!Exists(f.folder.DataPath("list_確認済み.csv")));
}

// Follows the index by the holder's build count and by comparing pointers, so a second index with
// equal contents would still fail. 海岸 is the probe: it is unknown with the first area list and
// gets 105-0022 only from an index made from the second.
void AddressCheckWindowTest::index_oneSharedWithTheSearchAndMadeAgainForANewList() {
    Fixture f;
    WriteFile(f.folder.DataPath("list.csv"), "東京都港区芝公園1\n東京都港区海岸1\n");
    const std::string out = f.folder.DataPath("out.csv");
    PlaceIndexHolder& places = *f.form->places;
    QCOMPARE(places.Builds(), 0u);  // nothing is made at start-up

    // The search window asks for the index; the check runs on that same one.
    f.form->FindOffice1->trigger();
    TPlaceSearchForm* search = f.form->placeSearch.get();
    QTRY_VERIFY_WITH_TIMEOUT(search->IndexReady(), 20000);
    QVERIFY(search->Index()->HasAreas());
    TAddressCheckForm& w = f.Open();
    w.ChooseList(f.Path("list.csv"));
    w.AddressColumns->item(0)->setCheckState(Qt::Checked);
    w.ChooseOutput(f.Path("out.csv"));
    QSignalSpy finished(&w, &TAddressCheckForm::Finished);
    w.Start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(ReadFile(out),
             "東京都港区芝公園1,付与,105-0011,地域,,東京都港区芝公園\n"
             "東京都港区海岸1,該当なし,,,,\n");
    // Still one build after both the search window and a whole run have used the index.
    QCOMPARE(places.Builds(), 1u);
    QCOMPARE(w.IndexUsed(), search->Index());
    QCOMPARE(search->Index(), places.Index().get());

    // A new area list: both windows drop the index, and one new index serves both. A start
    // while it is made waits for it, and can be stopped meanwhile with nothing saved.
    WriteFile(f.folder.DataPath("utf_ken_all.csv"),
              kAreas + Area("1050022", "東京都", "港区", "海岸"));
    // The file was replaced by hand just above, so the signal stands in for the end of an import.
    // The next check runs without an event loop between, so the search window has to drop its
    // index while the signal is being delivered.
    emit f.form->AreaListReplaced();
    QVERIFY(!search->IndexReady());
    // The first result is there: each start asks before replacing it.
    f.presenter->answers = {platform::IDYES, platform::IDYES};
    w.Start();
    QVERIFY(w.Running());
    QCOMPARE(w.Counts->text(), QStringLiteral("一覧を準備しています…"));
    w.Stop();
    // One signal from the first run and one from this stop. Nothing is waited for here, so Stop
    // has to emit Finished before it returns when the run is still waiting for the index.
    QCOMPARE(finished.count(), 2);
    QCOMPARE(w.Counts->text(), QStringLiteral("中止しました。何も保存していません。"));
    w.Start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(ReadFile(out),
             "東京都港区芝公園1,付与,105-0011,地域,,東京都港区芝公園\n"
             "東京都港区海岸1,付与,105-0022,地域,,東京都港区海岸\n");
    QTRY_VERIFY(search->IndexReady());
    // Neither the stopped start nor the one after it causes a further build: the two builds are
    // one for each area list.
    QCOMPARE(places.Builds(), 2u);
    QCOMPARE(w.IndexUsed(), search->Index());
    QCOMPARE(search->Index(), places.Index().get());
}

void AddressCheckWindowTest::load_guessesTheHeaderAndColumnsAtOnce() {
    const struct {
        const char* list;
        bool header;
        // Column numbers counted from 1, as in the combo boxes, where 0 for the code or the name
        // means that none was found.
        std::vector<int> address;
        int code;
        int name;
    } cases[] = {
        // Names in the first row: columns by their names.
        {"会社名,住所,郵便番号\r\n見本電機,東京都港区芝公園4丁目,105-8790\r\n", true, {2}, 3, 1},
        {"氏名,〒,都道府県,市区町村,番地\r\n山田,1050011,東京都,港区,芝公園1\r\n",
         true,
         {3, 4, 5},
         2,
         0},
        // No names: the address and the code by what the rows hold.
        {"見本電機,東京都港区芝公園4丁目,105-8790\r\n,北海道札幌市中央区大通西,"
         "〒０６０−００４２\r\n",
         false,
         {2},
         3,
         0},
        // A data row that names a column word but holds a code is no header.
        {"住所不明,105-0011\r\n東京都港区芝公園1,\r\n", false, {}, 2, 0},
    };
    Fixture f;
    TAddressCheckForm& w = f.Open();
    // One window loads all the lists in turn, so each load also has to clear what the one before
    // it guessed. The last case fails if the address column of the third stays checked.
    for (const auto& c : cases) {
        WriteFile(f.folder.DataPath("list.csv"), c.list);
        w.ChooseList(f.Path("list.csv"));
        QCOMPARE(w.HeaderBox->isChecked(), c.header);
        std::vector<int> address;
        for (int i = 0; i < w.AddressColumns->count(); ++i) {
            if (w.AddressColumns->item(i)->checkState() == Qt::Checked) address.push_back(i + 1);
        }
        QCOMPARE(address, c.address);
        QCOMPARE(w.CodeColumn->currentData().toInt(), c.code);
        QCOMPARE(w.NameColumn->currentData().toInt(), c.name);
        // Ready to run with nothing more to pick, when an address column was found.
        QCOMPARE(w.StartButton->isEnabled(), !c.address.empty());
    }
}

void AddressCheckWindowTest::legend_saysWhatEachVerdictMeans() {
    Fixture f;
    TAddressCheckForm& w = f.Open();
    QVERIFY(w.Legend->isVisible());
    const QStringList lines = w.Legend->text().split(QLatin1Char('\n'));
    const QStringList verdicts{QStringLiteral("一致："),     QStringLiteral("付与："),
                               QStringLiteral("不一致："),   QStringLiteral("候補複数："),
                               QStringLiteral("該当なし："), QStringLiteral("要確認：")};
    QCOMPARE(lines.size(), verdicts.size());
    for (int i = 0; i < verdicts.size(); ++i) {
        QVERIFY2(lines[i].startsWith(verdicts[i]), qPrintable(lines[i]));
        // Asks for at least five characters behind the label, so that a bare label does not pass:
        // 一致： has three, and its line needs eight or more.
        QVERIFY(lines[i].size() > verdicts[i].size() + 4);
        for (QWidget* told :
             std::initializer_list<QWidget*>{w.Counts, w.VerdictFilter, w.Results}) {
            // The same sentences have to reach a screen reader at the counts, the filter and the
            // table, so a change to the legend must be carried into all three descriptions.
            QVERIFY(told->accessibleDescription().contains(lines[i]));
        }
    }
}

void AddressCheckWindowTest::results_showNameAndCodeGivenAndOpenTheSearchByKeyboard() {
    Fixture f;
    std::string list = "会社名,住所,郵便番号\r\n";
    for (int i = 0; i < 12; ++i) {
        // The codes run through 100-0005, 100-0006 and 100-0007 and never reach the right one,
        // 100-0004. All twelve rows are therefore 不一致 and all of them show in the table.
        list += "見本" + std::to_string(i) + ",東京都千代田区大手町" + std::to_string(i) +
                ",100-000" + std::to_string(i % 3 + 5) + "\r\n";
    }
    WriteFile(f.folder.DataPath("list.csv"), list);
    TAddressCheckForm& w = f.Open();
    f.Run(w, "list.csv", "out.csv");
    QCOMPARE(w.Results->rowCount(), 12);
    using F = TAddressCheckForm;
    QCOMPARE(w.Results->item(0, F::kLineColumn)->text(), QStringLiteral("2"));
    QCOMPARE(w.Results->item(0, F::kNameColumn)->text(), QStringLiteral("見本0"));
    QCOMPARE(w.Results->item(0, F::kAddressColumn)->text(),
             QStringLiteral("東京都千代田区大手町0"));
    QCOMPARE(w.Results->item(0, F::kGivenColumn)->text(), QStringLiteral("100-0005"));
    QCOMPARE(w.Results->item(0, F::kVerdictColumn)->text(), QStringLiteral("不一致"));
    QCOMPARE(w.Results->item(0, F::kCodeColumn)->text(), QStringLiteral("100-0004"));
    QCOMPARE(w.Results->model()->headerData(F::kNameColumn, Qt::Horizontal).toString(),
             QStringLiteral("名前"));
    QCOMPARE(w.Results->model()->headerData(F::kGivenColumn, Qt::Horizontal).toString(),
             QStringLiteral("記載の番号"));

    // At the first size (the offscreen screen is smaller): the address is the widest column,
    // and ten rows and more show.
    w.resize(TAddressCheckForm::kDefaultSize);
    // Lets the pending resize and layout events run, since the widths and heights below would
    // otherwise be those of the old size.
    QTest::qWait(0);
    for (int c = 0; c < F::kResultColumns; ++c) {
        if (c != F::kAddressColumn) {
            QVERIFY2(w.Results->columnWidth(F::kAddressColumn) > w.Results->columnWidth(c),
                     qPrintable(QString::number(c)));
        }
    }
    // rowAt gives -1 when no row lies at that height, which means that all twelve rows end above
    // the bottom edge. Otherwise index 9, the tenth row, must be the last one reached or an
    // earlier one.
    const int lastShown = w.Results->rowAt(w.Results->viewport()->height() - 1);
    QVERIFY2(lastShown >= 9 || lastShown == -1, qPrintable(QString::number(lastShown)));
    QVERIFY(w.Results->viewport()->height() >= 10 * w.Results->rowHeight(0));

    // Enter on a row asks for the search window on its address.
    QSignalSpy asked(&w, &TAddressCheckForm::SearchRequested);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Results->setFocus();
    // The current cell is in the verdict column on purpose: Enter has to use the address of the
    // row, whichever of its cells is current.
    w.Results->setCurrentCell(2, F::kVerdictColumn);
    QTest::keyClick(w.Results, Qt::Key_Return);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked[0][0].toString(), QStringLiteral("東京都千代田区大手町2"));
    QTRY_VERIFY(f.form->placeSearch != nullptr && f.form->placeSearch->isVisible());
    QCOMPARE(f.form->placeSearch->SearchEdit->text(), QStringLiteral("東京都千代田区大手町2"));

    // Without a name or a code column, those columns are not shown.
    WriteFile(f.folder.DataPath("plain.csv"), "東京都港区海岸1\n");
    f.presenter->answers = {platform::IDYES};
    f.Run(w, "plain.csv", "out2.csv");
    QCOMPARE(w.Results->rowCount(), 1);
    QVERIFY(w.Results->isColumnHidden(F::kNameColumn));
    QVERIFY(w.Results->isColumnHidden(F::kGivenColumn));
    QVERIFY(!w.Results->isColumnHidden(F::kAddressColumn));
}

void AddressCheckWindowTest::results_copiedAsATable() {
    Fixture f;
    WriteFile(
        f.folder.DataPath("list.csv"),
        "会社名,住所,郵便番号\r\n甲,東京都港区芝公園1,105-0011\r\n乙,北海道札幌市中央区大通西,\r\n"
        "丙,東京都千代田区大手町1,1000005\r\n");
    TAddressCheckForm& w = f.Open();
    f.Run(w, "list.csv", "out.csv");
    QCOMPARE(w.Results->rowCount(), 2);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Results->setFocus();
    w.Results->selectAll();
    // Emptied first, so that text left from before cannot pass for a copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(w.Results, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    // A heading line and then the rows, with tabs between cells and CRLF after each line. Empty
    // cells keep their tabs, so the columns stay in line when pasted into a spreadsheet.
    QVERIFY2(copied == QStringLiteral(
                           "行\t名前\t住所\t記載の番号\t判定\t郵便番号\t候補\t住所（日本郵便）\r\n"
                           "3\t乙\t北海道札幌市中央区大通西\t\t候補複数\t\t060-0042 064-0820\t"
                           "北海道札幌市中央区大通西\r\n"
                           "4\t丙\t東京都千代田区大手町1\t1000005\t不一致\t100-0004\t\t"
                           "東京都千代田区大手町\r\n"),
             qPrintable(copied));
    // Rows the filter hides are not copied.
    w.VerdictFilter->setCurrentText(QStringLiteral("不一致"));
    w.Results->selectAll();
    QTest::keyClick(w.Results, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(QApplication::clipboard()->text().endsWith(
        QStringLiteral("\r\n4\t丙\t東京都千代田区大手町1\t1000005\t不一致\t100-0004\t\t"
                       "東京都千代田区大手町\r\n")));
    // Two line ends are the heading and the one row the filter leaves.
    QCOMPARE(QApplication::clipboard()->text().count(QStringLiteral("\r\n")), 2);
}

void AddressCheckWindowTest::keyboard_tabLeavesThePreviewAndAPathCanBeTyped() {
    Fixture f;
    WriteFile(f.folder.DataPath("list.csv"), "住所\n東京都港区芝公園1\n東京都港区海岸1\n");
    TAddressCheckForm& w = f.Open();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Typed, and pasted from a file manager as a URL: Enter reads it.
    const struct {
        QString typed;
    } cases[] = {{f.Path("list.csv")},
                 {QStringLiteral("file://") + f.Path("list.csv")},
                 {QStringLiteral("'") + f.Path("list.csv") + QStringLiteral("'")}};
    for (const auto& c : cases) {
        w.ListEdit->clear();
        // Empties the preview before each form of the path is typed, so the three rows seen
        // afterwards can only come from pressing Enter.
        w.ChooseList(QString());
        QCOMPARE(w.Preview->rowCount(), 0);
        w.ListEdit->setFocus();
        QVERIFY(!w.ListEdit->isReadOnly());
        QTest::keyClicks(w.ListEdit, c.typed);
        QTest::keyClick(w.ListEdit, Qt::Key_Return);
        QCOMPARE(w.Preview->rowCount(), 3);
        QVERIFY(w.HeaderBox->isChecked());
        QVERIFY(w.StartButton->isEnabled());
    }

    // Tab goes through the preview, not along its cells.
    w.Preview->setFocus();
    // A table view by default takes Tab as a move to the next cell, and there are further rows
    // below this one, so the focus leaves only if that behaviour is turned off.
    w.Preview->setCurrentCell(0, 0);
    QTest::keyClick(w.Preview, Qt::Key_Tab);
    QVERIFY(!w.Preview->hasFocus());
    QCOMPARE(QApplication::focusWidget(), w.HeaderBox);
}

void AddressCheckWindowTest::secondList_ownOutputOldResultsGoneReplacedOnlyWhenConfirmed() {
    Fixture f;
    WriteFile(f.folder.DataPath("first.csv"), "東京都港区芝公園1\n大阪府大阪市北区梅田1\n");
    WriteFile(f.folder.DataPath("second.csv"), "東京都港区海岸1\n");
    TAddressCheckForm& w = f.Open();
    f.Run(w, "first.csv", "first_確認済み.csv");
    QCOMPARE(w.Results->rowCount(), 1);
    QVERIFY(f.presenter->boxes.empty());  // nothing there to replace

    // The second list: its own output, and the first's results go.
    w.ChooseList(f.Path("second.csv"));
    QCOMPARE(w.OutputEdit->text(), f.Path("second_確認済み.csv"));
    // Results, counts and progress belong to the first list. Left standing beside the new name,
    // they would read as results for the second.
    QCOMPARE(w.Results->rowCount(), 0);
    QVERIFY(w.Counts->text().isEmpty());
    QCOMPARE(w.Progress->value(), 0);

    // An output that is there is replaced only when the user says yes.
    const std::string out = f.folder.DataPath("second_確認済み.csv");
    WriteFile(out, "keep\n");
    // The answer No has to end the start before anything happens: no run, no Finished, and the old
    // file unchanged. The question itself must name the file at stake.
    f.presenter->answers = {platform::IDNO};
    QSignalSpy finished(&w, &TAddressCheckForm::Finished);
    QTest::mouseClick(w.StartButton, Qt::LeftButton);
    QCOMPARE(f.presenter->boxes.size(), 1u);
    QCOMPARE(f.presenter->boxes[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    QCOMPARE(f.presenter->boxes[0].caption, std::string("確認"));
    QVERIFY(
        QString::fromStdString(f.presenter->boxes[0].text).contains(f.Path("second_確認済み.csv")));
    QVERIFY(!w.Running());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(ReadFile(out), "keep\n");

    f.presenter->answers = {platform::IDYES};
    QTest::mouseClick(w.StartButton, Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(f.presenter->boxes.size(), 2u);
    QCOMPARE(ReadFile(out), "東京都港区海岸1,該当なし,,,,\n");
}

void AddressCheckWindowTest::manyRows_tableKeepsTheFirstTenThousand() {
    Fixture f;
    const size_t extra = 7;
    std::string list;
    for (size_t i = 0; i < TAddressCheckForm::kRowsShown + extra; ++i) {
        // No Osaka address is in the area list, so every row is 該当なし and would be listed. That
        // makes 10,007 rows for a table that stops at 10,000, and the text has to own up to the
        // other 7.
        list += "大阪府大阪市北区梅田" + std::to_string(i) + "\n";
    }
    WriteFile(f.folder.DataPath("many.csv"), list);
    TAddressCheckForm& w = f.Open();
    f.Run(w, "many.csv", "out.csv");
    QCOMPARE(static_cast<size_t>(w.Results->rowCount()), TAddressCheckForm::kRowsShown);
    QCOMPARE(w.Results->item(w.Results->rowCount() - 1, TAddressCheckForm::kLineColumn)->text(),
             QStringLiteral("10000"));
    QVERIFY2(
        w.Counts->text().contains(QStringLiteral(
            "表には最初の 10,000 行だけを示します。ほかの 7 行は保存したファイルにあります。")),
        qPrintable(w.Counts->text()));
    QVERIFY(w.Counts->text().startsWith(
        QStringLiteral("一致 0、付与 0、不一致 0、候補複数 0、該当なし 10007")));
    // The saved file holds every row.
    const std::string saved = ReadFile(f.folder.DataPath("out.csv"));
    // The list has no header and the output then gets no heading line either, so line ends and
    // rows are equal in number.
    QCOMPARE(static_cast<size_t>(std::count(saved.begin(), saved.end(), '\n')),
             TAddressCheckForm::kRowsShown + extra);
}

void AddressCheckWindowTest::failures_wordedInJapanese() {
    Fixture f;
    TAddressCheckForm& w = f.Open();
    // Waits for the index so that each failure below comes from the list or the output and not
    // from the index.
    QTRY_VERIFY_WITH_TIMEOUT(f.form->places->Index() != nullptr, 20000);
    const std::string utf16("\xff\xfe\x71\x67\x2c\x4e", 6);
    const struct {
        std::string bytes;  // the list
        bool outputIsList;
        bool outputInMissingFolder;
        bool listGoneBeforeRun;
        QString said;  // the end of the text; the path follows
    } cases[] = {
        {utf16, false, false, false,
         QStringLiteral(
             "確かめられませんでした：住所録は UTF-16 で保存されています。UTF-8 かシフトJIS "
             "の CSV として保存し直してください：")},
        {"東京都港区芝公園1\n", true, false, false,
         QStringLiteral(
             "確かめられませんでした：保存先が住所録そのものです。別の保存先を選んでください：")},
        {"東京都港区芝公園1\n", false, true, false,
         QStringLiteral("確かめられませんでした：保存先に書き込めません。何も保存していません：")},
        {"東京都港区芝公園1\n", false, false, true,
         QStringLiteral("確かめられませんでした：住所録を読めません：")},
    };
    for (const auto& c : cases) {
        const std::string list = f.folder.DataPath("case.csv");
        WriteFile(list, c.bytes);
        w.ChooseList(f.Path("case.csv"));
        // item(0) is used unchecked, so even the list in UTF-16 has to offer at least one column
        // after loading.
        w.AddressColumns->item(0)->setCheckState(Qt::Checked);
        const QString output = c.outputIsList            ? f.Path("case.csv")
                               : c.outputInMissingFolder ? f.Path("none/out.csv")
                                                         : f.Path("out.csv");
        w.ChooseOutput(output);
        // Removed only after it was picked, so the preview has worked and it is the run that meets
        // the missing file.
        if (c.listGoneBeforeRun) std::filesystem::remove(list);
        f.presenter->answers = {platform::IDYES};
        QSignalSpy finished(&w, &TAddressCheckForm::Finished);
        w.Start();
        QVERIFY(finished.count() == 1 || finished.wait(20000));
        // A message about the list ends with the path of the list, and one about the output with
        // that of the output. The third case gives none/out.csv, the first and the last case.csv.
        // Where the output is the list, both are the same path.
        const QString path = c.said.contains(QStringLiteral("住所録")) && !c.outputIsList
                                 ? f.Path("case.csv")
                                 : output;
        QCOMPARE(w.Counts->text(), c.said + path);
        // The run must notice that both are one file before it opens the output for writing, or
        // the list would be lost.
        if (c.outputIsList) QCOMPARE(ReadFile(list), c.bytes);
    }
    // A list that cannot be read for its preview.
    w.ChooseList(f.Path("gone.csv"));
    QCOMPARE(w.Counts->text(), QStringLiteral("住所録を読めません：") + f.Path("gone.csv"));
    QVERIFY(!w.StartButton->isEnabled());
}

void AddressCheckWindowTest::unreadableAreaList_theSearchNamesItAndWhy() {
    Fixture f(false);
    // There, but no file to read.
    const std::string areas = f.folder.DataPath("utf_ken_all.csv");
    // A directory under the name of the area list exists, so it does not count as missing, but
    // reading it fails with EISDIR. This gives a read error without changing file permissions.
    std::filesystem::create_directory(areas);
    f.form->FindOffice1->trigger();
    const PlaceIndexHolder& places = *f.form->places;
    // Both parts are needed: before the build begins nothing is being built either. A build that
    // fails is counted as well, so the count still tells that it has taken place.
    QTRY_VERIFY_WITH_TIMEOUT(!places.Building() && places.Builds() > 0, 20000);
    QVERIFY(places.Index() == nullptr);
    const PlaceIndexHolder::Failure& failure = places.LastFailure();
    QCOMPARE(failure.cause, PlaceIndexHolder::Failure::Cause::areaListUnreadable);
    QCOMPARE(failure.path, areas);
    QCOMPARE(failure.reason, std::string(std::strerror(EISDIR)));
    QCOMPARE(f.form->placeSearch->CountLabel->text(),
             QStringLiteral("一覧を準備できませんでした：") +
                 QString::fromStdString(areas + ": " + std::strerror(EISDIR)));
}

int main(int argc, char** argv) {
    // The application object has to come before any widget, and it is what the fixtures reach
    // through the program folder to swap the presenter.
    platform::QtApplication app(argc, argv);
    app.SetTitle("Sorvinda");
    AddressCheckWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "address_check_window_test.moc"
