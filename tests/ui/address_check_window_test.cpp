// The window that checks an address list: its menu command, a list picked, previewed, run and
// saved, the rows shown by verdict, a run stopped, what it says without an area list, and the one
// index it shares with the search window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "data/search/PlaceIndex.h"
#include "platform/qt/QtApplication.h"
#include "test_support.h"
#include "ui/AddressCheckForm.h"
#include "ui/OfficeSearchForm.h"
#include "ui/PlaceIndexHolder.h"
#include "ui/Unit1.h"

using namespace ui_test;
using testfiles::Exists;
using testfiles::ReadFile;

namespace {

std::string Area(const std::string& code, const std::string& pref, const std::string& city,
                 const std::string& town) {
    return "01101,\"" + code.substr(0, 3) + "  \",\"" + code + "\",\"ア\",\"イ\",\"ウ\",\"" + pref +
           "\",\"" + city + "\",\"" + town + "\",0,0,0,0,0,0\r\n";
}

const std::string kAreas = Area("0600042", "北海道", "札幌市中央区", "大通西（１〜１９丁目）") +
                           Area("0640820", "北海道", "札幌市中央区", "大通西（２０〜２８丁目）") +
                           Area("1000004", "東京都", "千代田区", "大手町") +
                           Area("1050011", "東京都", "港区", "芝公園");

struct Fixture {
    explicit Fixture(bool areas = true) {
        folder.WriteSource(SampleRecords());
        if (areas) WriteFile(folder.DataPath("utf_ken_all.csv"), kAreas);
        form = std::make_unique<TForm1>(nullptr);
    }
    TAddressCheckForm& Open() {
        form->CheckAddresses1->trigger();
        return *form->addressCheck;
    }
    QString Path(const char* name) const { return QString::fromStdString(folder.DataPath(name)); }

    ProgramFolder folder;
    std::unique_ptr<TForm1> form;
};

}  // namespace

class AddressCheckWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void menuCommand_opensTheWindow();
    void pickRunSave_countsRowsAndOpensTheSearch();
    void stop_savesNothing();
    void splitBox_addsTheAddressCut();
    void withoutAreaList_saysHowToImportOne();
    void index_oneSharedWithTheSearchAndMadeAgainForANewList();
};

void AddressCheckWindowTest::menuCommand_opensTheWindow() {
    Fixture f;
    const QList<QAction*> items = f.form->File1->actions();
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
    QCOMPARE(w.Preview->item(1, 1)->text(), QStringLiteral("東京都港区芝公園4丁目"));
    QCOMPARE(w.AddressColumns->count(), 3);
    QCOMPARE(w.AddressColumns->item(1)->text(), QStringLiteral("2列目：住所"));
    QCOMPARE(w.AddressColumns->item(1)->checkState(), Qt::Checked);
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
    QCOMPARE(ReadFile(f.folder.DataPath("list.csv")), testfiles::Sjis(list));

    // The rows that are not 一致 or 付与, narrowed to one verdict.
    QCOMPARE(w.Results->rowCount(), 3);
    QCOMPARE(w.Results->item(0, 0)->text(), QStringLiteral("4"));
    QCOMPARE(w.Results->item(0, 2)->text(), QStringLiteral("候補複数"));
    QCOMPARE(w.Results->item(0, 4)->text(), QStringLiteral("060-0042 064-0820"));
    QCOMPARE(w.Results->item(0, 5)->text(), QStringLiteral("北海道札幌市中央区大通西"));
    w.VerdictFilter->setCurrentText(QStringLiteral("該当なし"));
    QVERIFY(w.Results->isRowHidden(0));
    QVERIFY(w.Results->isRowHidden(1));
    QVERIFY(!w.Results->isRowHidden(2));
    w.VerdictFilter->setCurrentIndex(0);
    QVERIFY(!w.Results->isRowHidden(0));

    // A double-click opens the search window on the row's address.
    const QRect cell = w.Results->visualRect(w.Results->model()->index(1, 1));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(w.Results->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.Results->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(f.form->officeSearch != nullptr);
    QTRY_VERIFY(f.form->officeSearch->isVisible());
    QCOMPARE(f.form->officeSearch->SearchEdit->text(), QStringLiteral("東京都千代田区大手町1-1"));
}

void AddressCheckWindowTest::stop_savesNothing() {
    Fixture f;
    std::string list;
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
    QVERIFY(finished.wait(20000));
    QCOMPARE(w.Counts->text(), QStringLiteral("中止しました。何も保存していません。"));
    QVERIFY(!Exists(f.folder.DataPath("out.csv")));
    QVERIFY(!Exists(f.folder.DataPath("out.csv.part")));
    QVERIFY(w.StartButton->isEnabled());
}

void AddressCheckWindowTest::splitBox_addsTheAddressCut() {
    Fixture f;
    WriteFile(f.folder.DataPath("list.csv"), "住所\n東京都港区芝公園1-2 芝ビル3階\n");
    TAddressCheckForm& w = f.Open();
    w.HeaderBox->setChecked(true);
    w.ChooseList(f.Path("list.csv"));
    w.ChooseOutput(f.Path("out.csv"));
    QVERIFY(!w.SplitBox->isChecked());
    QTest::mouseClick(w.SplitBox, Qt::LeftButton, {}, QPoint(8, w.SplitBox->height() / 2));
    QVERIFY(w.SplitBox->isChecked());
    QSignalSpy finished(&w, &TAddressCheckForm::Finished);
    QTest::mouseClick(w.StartButton, Qt::LeftButton);
    QVERIFY(finished.wait(20000));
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
    QVERIFY(w.Missing->text().contains(QStringLiteral("郵便番号データの読み込み")));
    w.ChooseList(f.Path("list.csv"));
    w.AddressColumns->item(0)->setCheckState(Qt::Checked);
    QVERIFY(!w.StartButton->isEnabled());
    w.Start();
    QVERIFY(!w.Running());
    QVERIFY(!Exists(f.folder.DataPath("list_確認済み.csv")));
}

void AddressCheckWindowTest::index_oneSharedWithTheSearchAndMadeAgainForANewList() {
    Fixture f;
    WriteFile(f.folder.DataPath("list.csv"), "東京都港区芝公園1\n東京都港区海岸1\n");
    const std::string out = f.folder.DataPath("out.csv");
    PlaceIndexHolder& places = *f.form->places;
    QCOMPARE(places.Builds(), 0u);  // nothing is made at start-up

    // The search window asks for the index; the check runs on that same one.
    f.form->FindOffice1->trigger();
    TOfficeSearchForm* search = f.form->officeSearch.get();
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
    QCOMPARE(places.Builds(), 1u);
    QCOMPARE(w.IndexUsed(), search->Index());
    QCOMPARE(search->Index(), places.Index().get());

    // A new area list: both windows drop the index, and one new index serves both. A start
    // while it is made waits for it, and can be stopped meanwhile with nothing saved.
    WriteFile(f.folder.DataPath("utf_ken_all.csv"),
              kAreas + Area("1050022", "東京都", "港区", "海岸"));
    emit f.form->AreaListReplaced();
    QVERIFY(!search->IndexReady());
    w.Start();
    QVERIFY(w.Running());
    QCOMPARE(w.Counts->text(), QStringLiteral("一覧を準備しています…"));
    w.Stop();
    QCOMPARE(finished.count(), 2);
    QCOMPARE(w.Counts->text(), QStringLiteral("中止しました。何も保存していません。"));
    w.Start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(ReadFile(out),
             "東京都港区芝公園1,付与,105-0011,地域,,東京都港区芝公園\n"
             "東京都港区海岸1,付与,105-0022,地域,,東京都港区海岸\n");
    QTRY_VERIFY(search->IndexReady());
    QCOMPARE(places.Builds(), 2u);
    QCOMPARE(w.IndexUsed(), search->Index());
    QCOMPARE(search->Index(), places.Index().get());
}

int main(int argc, char** argv) {
    platform::QtApplication app(argc, argv);
    app.SetTitle("Sorvinda");
    AddressCheckWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "address_check_window_test.moc"
