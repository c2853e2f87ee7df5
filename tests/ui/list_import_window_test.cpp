// The window's list import: a new list or a month's changes, read again without a restart, and
// Japan Post's area list, found at once in the search window.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <memory>

#include "TestFiles.h"
#include "TestZip.h"
#include "platform/System.h"
#include "platform/qt/QtApplication.h"
#include "test_support.h"
#include "ui/ImportFolder.h"
#include "ui/PlaceHitModel.h"
#include "ui/PlaceSearchForm.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "window_driver.h"

using namespace ui_test;
using testfiles::ListBytes;
using testfiles::Office;
using testfiles::ReadFile;
using testfiles::WriteZip;

namespace {

// A window on a folder whose boxes are answered by the test.
struct Fixture {
    // The sample list is written and the answering presenter installed before the window is made,
    // so the window starts on the sample and a box it raises already goes to the test.
    Fixture() {
        folder.WriteSource(SampleRecords());
        auto owned = std::make_unique<AnsweringPresenter>();
        // The application takes ownership two steps on; this plain pointer stays usable until the
        // destructor puts the former presenter back.
        presenter = owned.get();
        recorder = folder.app().SetPresenter(std::move(owned));
        form = std::make_unique<TForm1>(nullptr);
        form->activateWindow();
        // Kept as a result instead of checked here: a QVERIFY would leave only the constructor,
        // not the test. Each test therefore checks `active` before it relies on keys or focus.
        active = QTest::qWaitForWindowActive(form.get());
    }
    // The window goes first, while the presenter it was made with is still installed. Swapping the
    // presenters ends the answering one, so `presenter` must not be used after that.
    ~Fixture() {
        form.reset();
        folder.app().SetPresenter(std::move(recorder));
    }
    std::string List() const { return folder.DataPath("JIGYOSYO.CSV"); }

    // Declared first and so destroyed last: the window and the presenters depend on the folder and
    // on the application object it gives out.
    ProgramFolder folder;
    AnsweringPresenter* presenter = nullptr;
    std::unique_ptr<platform::MessageBoxPresenter> recorder;
    std::unique_ptr<TForm1> form;
    bool active = false;
};

// Both offices lie in prefectures the sample list lacks (it has 北海道 and 東京都), so an import can be
// seen in the prefecture box.
const std::string kOsaka =
    Office("27205", "見本鉄道株式会社", "大阪府", "吹田市", "江坂町", "１丁目", "5648790");
const std::string kFukuoka =
    Office("40133", "見本大学", "福岡県", "福岡市中央区", "天神", "１丁目", "8108790");

}  // namespace

// QTest runs each private slot as a test of its own, in the order declared. Each builds its own
// Fixture, so no list, window or answer carries over to the next.
class ListImportWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void menuCommand_aboveExitWithCtrlO();
    void importZip_newPrefecturesWithoutRestart();
    void importDeclined_changesNothing();
    void importRefused_namesTheLineAndChangesNothing();
    void changes_toldApartByTheirNamesOrAsked();
    void nationalList_importedAndSearchedWithoutRestart();
    void sameList_writesNothingAndSaysSo();
    void backup_namedOnlyWhenMade();
    void aboutBox_describesTheImportedListAfterARestart();
    void fileDialog_opensInTheDownloadFolderThenWhereTheUserLastWas();
    void areaList_importedWithCtrlOAndFoundInTheSearch();
};

void ListImportWindowTest::menuCommand_aboveExitWithCtrlO() {
    Fixture f;
    QVERIFY(f.active);
    const QList<QAction*> items = f.form->File1->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0], f.form->Import1);
    QCOMPARE(items[2], f.form->Exit1);
    QCOMPARE(f.form->Import1->text(),
             QStringLiteral("事業所・地域の郵便番号データを読み込む(&O)..."));
    QCOMPARE(f.form->Import1->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));

    // Ctrl+O typed in the code field opens the file dialog, filtered to zip and CSV files.
    QTest::mouseClick(f.form->RadioButton2, Qt::LeftButton);
    // The focus may arrive a little after the click. Without it the key below would not prove that
    // the shortcut works from inside the code field.
    QTRY_COMPARE(QApplication::focusWidget(), f.form->Edit1);
    QStringList filters;
    // Carries the outcome out of the lambda: a QTRY_VERIFY that fails in there returns from the
    // lambda alone, and the test would otherwise go on unaware.
    bool seen = false;
    // Queued before the key is sent, because the modal dialog runs its own event loop and keyClick
    // returns only once it has closed. The timer fires inside that loop, reads the filters and
    // rejects the dialog; set up any later, it would never get its turn.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            filters = dialog->nameFilters();
            dialog->reject();
        }
    });
    QSignalSpy triggered(f.form->Import1, &QAction::triggered);
    QTest::keyClick(f.form->Edit1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1);
    QVERIFY(seen);
    QCOMPARE(filters.size(), 1);
    QVERIFY(filters[0].contains(QStringLiteral("*.zip")));
    QVERIFY(filters[0].contains(QStringLiteral("*.csv")));
    // Nothing chosen, nothing done.
    QVERIFY(f.presenter->boxes.empty());
    QCOMPARE(ReadFile(f.List()), ListBytes(SampleRecords()));
}

void ListImportWindowTest::importZip_newPrefecturesWithoutRestart() {
    Fixture f;
    QVERIFY(f.active);
    // Mid-search: a code found and shown.
    TypeCode(*f.form, QStringLiteral("1008791"));
    QTest::mouseClick(f.form->Button1, Qt::LeftButton);
    QVERIFY(!f.form->Memo1->toPlainText().isEmpty());

    const std::string zip = f.folder.path() + "/jigyosyo.zip";
    QVERIFY(WriteZip(zip, {{"JIGYOSYO.CSV", ListBytes({kOsaka, kFukuoka})}}));
    QSignalSpy reloaded(f.form.get(), &TForm1::ListReloaded);
    // One answer is enough for two boxes: the first asks, the second only informs.
    f.presenter->answers = {platform::IDYES};
    QVERIFY(f.form->ImportFiles({QString::fromStdString(zip)}));

    // Asked first, with the figures; told afterwards.
    QCOMPARE(f.presenter->boxes.size(), size_t{2});
    const auto& question = f.presenter->boxes[0];
    QVERIFY(question.flags & platform::MB_YESNO);
    QVERIFY(question.owner == f.form.get());
    // The sample's seven offices are replaced by the two in the zip. The text also names the
    // prefectures touched, the two that arrive before the two that go.
    QVERIFY2(question.text.find("7 → 2") != std::string::npos, question.text.c_str());
    QVERIFY2(question.text.find("大阪府、福岡県、北海道、東京都") != std::string::npos,
             question.text.c_str());
    QCOMPARE(QString::fromStdString(f.presenter->boxes[1].caption), QStringLiteral("情報"));
    QCOMPARE(reloaded.count(), 1);

    QCOMPARE(ReadFile(f.List()), ListBytes({kOsaka, kFukuoka}));
    // The backup holds the list as it was before the import, byte for byte.
    QCOMPARE(ReadFile(f.List() + ".bak"), ListBytes(SampleRecords()));

    // Back at the start, with the new prefectures.
    QVERIFY(f.form->RadioButton1->isChecked());
    // The search for 1008791 made before the import had left a code and a result; both belong to
    // the old list, so the window has to return to its starting state.
    CheckStates(*f.form, kNothingChosen);
    QCOMPARE(Items(f.form->ComboBox1), (QStringList{kNone, "大阪府", "福岡県"}));
    QCOMPARE(f.form->ComboBox1->currentIndex(), 0);
    QCOMPARE(Items(f.form->ComboBox2), QStringList{kNone});
    QCOMPARE(Items(f.form->ComboBox3), QStringList{kNone});
    QVERIFY(f.form->Edit1->text().isEmpty());
    QVERIFY(f.form->Memo1->toPlainText().isEmpty());
    // The files per prefecture follow the list: 北海道 has no office left, so its file goes, and 大阪府
    // gets one.
    QVERIFY(!std::filesystem::exists(f.folder.DataPath("prefectures/北海道.dat")));
    QVERIFY(std::filesystem::exists(f.folder.DataPath("prefectures/大阪府.dat")));

    // The new list answers both searches.
    ChooseEntry(*f.form, 1, 1, 1);
    QTest::mouseClick(f.form->Button1, Qt::LeftButton);
    // Index 0 in each box is the empty choice, so 1, 1, 1 picks the first prefecture, city and
    // entry: the 大阪府 office with code 5648790.
    QCOMPARE(f.form->Memo1->toPlainText(), QStringLiteral("5648790"));
    TypeCode(*f.form, QStringLiteral("8108790"));
    QTest::mouseClick(f.form->Button1, Qt::LeftButton);
    QCOMPARE(f.form->Memo1->toPlainText(),
             QStringLiteral("福岡県福岡市中央区天神１丁目　見本大学"));
    QCOMPARE(f.presenter->boxes.size(), size_t{2});
    QVERIFY(!f.folder.app().Terminated());
}

void ListImportWindowTest::importDeclined_changesNothing() {
    Fixture f;
    QVERIFY(f.active);
    // A search left half done on 東京都, so that the checks at the end can show that declining keeps
    // even the current choice.
    Choose(f.form->ComboBox1, 2);
    const std::string csv = f.folder.path() + "/new.csv";
    WriteFile(csv, ListBytes({kOsaka}));
    QSignalSpy reloaded(f.form.get(), &TForm1::ListReloaded);
    f.presenter->answers = {platform::IDNO};
    QVERIFY(!f.form->ImportFiles({QString::fromStdString(csv)}));
    QCOMPARE(f.presenter->boxes.size(), size_t{1});
    QCOMPARE(reloaded.count(), 0);
    QCOMPARE(ReadFile(f.List()), ListBytes(SampleRecords()));
    QVERIFY(!std::filesystem::exists(f.List() + ".bak"));
    QCOMPARE(Items(f.form->ComboBox1), (QStringList{kNone, "北海道", "東京都"}));
    QCOMPARE(f.form->ComboBox1->currentIndex(), 2);
    CheckStates(*f.form, kPrefectureChosen);
}

void ListImportWindowTest::importRefused_namesTheLineAndChangesNothing() {
    Fixture f;
    QVERIFY(f.active);
    const std::string csv = f.folder.path() + "/bad.csv";
    WriteFile(csv,
              ListBytes({kOsaka, kFukuoka, Office("1", "x", "東京都", "y", "z", "w", "100-8791")}));
    QSignalSpy reloaded(f.form.get(), &TForm1::ListReloaded);
    // No answer is queued: the file is refused before there is anything to confirm, so the error
    // is the one box shown.
    QVERIFY(!f.form->ImportFiles({QString::fromStdString(csv)}));
    QCOMPARE(f.presenter->boxes.size(), size_t{1});
    const auto& box = f.presenter->boxes[0];
    QCOMPARE(QString::fromStdString(box.caption), QStringLiteral("エラー"));
    QVERIFY(box.flags & platform::MB_ICONERROR);
    QVERIFY2(box.text.find("3 行目") != std::string::npos, box.text.c_str());
    QVERIFY2(box.text.find("100-8791") != std::string::npos, box.text.c_str());
    QCOMPARE(reloaded.count(), 0);
    QCOMPARE(ReadFile(f.List()), ListBytes(SampleRecords()));
    QCOMPARE(Items(f.form->ComboBox1), (QStringList{kNone, "北海道", "東京都"}));

    // Three files are neither a list nor a month's changes.
    QVERIFY(!f.form->ImportFiles({"a.csv", "b.csv", "c.csv"}));
    QCOMPARE(f.presenter->boxes.size(), size_t{2});
    QCOMPARE(ReadFile(f.List()), ListBytes(SampleRecords()));
}

void ListImportWindowTest::changes_toldApartByTheirNamesOrAsked() {
    Fixture f;
    QVERIFY(f.active);
    const std::vector<std::string> sample = SampleRecords();
    // The hint sits in different places and letter cases: 2012a.zip says nothing by itself but
    // holds JADD2012.CSV, while the plain file is called jdel2012.csv.
    const std::string addedZip = f.folder.path() + "/2012a.zip";
    const std::string removedCsv = f.folder.path() + "/jdel2012.csv";
    QVERIFY(WriteZip(addedZip, {{"JADD2012.CSV", ListBytes({kOsaka})}}));
    // The record to remove is copied from the sample, so it matches a line that is in the list.
    WriteFile(removedCsv, ListBytes({sample[2]}));
    QSignalSpy reloaded(f.form.get(), &TForm1::ListReloaded);

    // Given removed first: the names tell, so only the confirmation is asked.
    f.presenter->answers = {platform::IDYES};
    QVERIFY(f.form->ImportFiles(
        {QString::fromStdString(removedCsv), QString::fromStdString(addedZip)}));
    // Builds the result by hand: the record at index 2 goes, the others keep their order, and the
    // added one comes last. Seven records stay seven.
    std::vector<std::string> expected = sample;
    expected.erase(expected.begin() + 2);
    expected.push_back(kOsaka);
    QCOMPARE(ReadFile(f.List()), ListBytes(expected));
    QCOMPARE(reloaded.count(), 1);
    // 大阪府 stands last because its office was added at the end of the list; the box follows the
    // list's order.
    QCOMPARE(Items(f.form->ComboBox1), (QStringList{kNone, "北海道", "東京都", "大阪府"}));

    // Names that do not tell: the user is asked, and "no" swaps them.
    const std::string one = f.folder.path() + "/one.csv";
    const std::string two = f.folder.path() + "/two.csv";
    WriteFile(one, ListBytes({kOsaka}));    // to remove
    WriteFile(two, ListBytes({kFukuoka}));  // to add
    f.presenter->boxes.clear();
    // IDNO answers which file is which and swaps the two as given; IDYES then confirms the change.
    // With the closing message that makes three boxes.
    f.presenter->answers = {platform::IDNO, platform::IDYES};
    QVERIFY(f.form->ImportFiles({QString::fromStdString(one), QString::fromStdString(two)}));
    QCOMPARE(f.presenter->boxes.size(), size_t{3});
    QVERIFY(f.presenter->boxes[0].flags & platform::MB_YESNOCANCEL);
    // After the swap the office in one.csv, added at the end by the first import, is removed and
    // the one in two.csv appended, so just the last record differs.
    expected.back() = kFukuoka;
    QCOMPARE(ReadFile(f.List()), ListBytes(expected));
    QCOMPARE(Items(f.form->ComboBox1), (QStringList{kNone, "北海道", "東京都", "福岡県"}));
    // The spy counts over the whole test: one reload for each of the two imports.
    QCOMPARE(reloaded.count(), 2);

    // Cancel stops before anything is read.
    f.presenter->boxes.clear();
    // One answer and one box: after Cancel no confirmation follows, and the list keeps the state
    // of the second import.
    f.presenter->answers = {platform::IDCANCEL};
    QVERIFY(!f.form->ImportFiles({QString::fromStdString(one), QString::fromStdString(two)}));
    QCOMPARE(f.presenter->boxes.size(), size_t{1});
    QCOMPARE(ReadFile(f.List()), ListBytes(expected));
}

void ListImportWindowTest::nationalList_importedAndSearchedWithoutRestart() {
    const std::string source = std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV";
    if (!std::filesystem::exists(source)) QSKIP("national list not found");
    Fixture f;
    QVERIFY(f.active);
    // Has to be there before the import, which puts the count and the date in place of the
    // bracketed word; the About box is checked for it at the end.
    f.folder.WriteAbout(Sjis("バージョン 5.0.0\r\n事業所の個別郵便番号データ（見本）\r\n"));
    const std::string zip = f.folder.path() + "/jigyosyo.zip";
    QVERIFY(WriteZip(zip, {{"JIGYOSYO.CSV", ReadFile(source)}}));
    f.presenter->answers = {platform::IDYES};
    QElapsedTimer timer;
    timer.start();
    QVERIFY(f.form->ImportFiles({QString::fromStdString(zip)}));
    qInfo("national list imported and read again in %lld ms", timer.elapsed());
    QVERIFY(ReadFile(f.List()) == ReadFile(source));
    // 47 prefectures and the empty choice at index 0, which is why 北海道 is entry 1 and 沖縄県 entry
    // 47.
    QCOMPARE(f.form->ComboBox1->count(), 48);
    QCOMPARE(f.form->ComboBox1->itemText(1), QStringLiteral("北海道"));
    QCOMPARE(f.form->ComboBox1->itemText(47), QStringLiteral("沖縄県"));
    TypeCode(*f.form, QStringLiteral("1008791"));
    QTest::mouseClick(f.form->Button1, Qt::LeftButton);
    QVERIFY(f.form->Memo1->toPlainText().startsWith(QStringLiteral("東京都千代田区")));
    QVERIFY(!f.folder.app().Terminated());
    // At the next start the About box gives the count as Japanese texts write it.
    f.form.reset();
    const TAboutBox about(nullptr);
    // Looks for the start of the bracket only, up to the 、, because the date of the import comes
    // after it.
    QVERIFY2(about.Comments->text().contains(QStringLiteral("（22,245件、")),
             qPrintable(about.Comments->text()));
}

void ListImportWindowTest::sameList_writesNothingAndSaysSo() {
    Fixture f;
    QVERIFY(f.active);
    const std::string csv = f.folder.path() + "/same.csv";
    WriteFile(csv, ListBytes(SampleRecords()));
    QSignalSpy reloaded(f.form.get(), &TForm1::ListReloaded);
    // False does not mean an error here. ImportFiles gives true only when the list was replaced,
    // so an unchanged, a declined and a refused import all return false.
    QVERIFY(!f.form->ImportFiles({QString::fromStdString(csv)}));
    // Told, not asked: there is nothing to confirm.
    QCOMPARE(f.presenter->boxes.size(), size_t{1});
    const auto& box = f.presenter->boxes[0];
    QCOMPARE(QString::fromStdString(box.caption), QStringLiteral("情報"));
    QVERIFY2(box.text.find("変更はありません") != std::string::npos, box.text.c_str());
    QCOMPARE(reloaded.count(), 0);
    QVERIFY(!std::filesystem::exists(f.List() + ".bak"));
}

void ListImportWindowTest::backup_namedOnlyWhenMade() {
    Fixture f;
    QVERIFY(f.active);
    const std::string csv = f.folder.path() + "/new.csv";
    WriteFile(csv, ListBytes({kOsaka}));
    f.presenter->answers = {platform::IDYES};
    QVERIFY(f.form->ImportFiles({QString::fromStdString(csv)}));
    QCOMPARE(f.presenter->boxes.size(), size_t{2});
    QVERIFY2(f.presenter->boxes[1].text.find("JIGYOSYO.CSV.bak") != std::string::npos,
             f.presenter->boxes[1].text.c_str());

    // A list that is a link to somewhere else: replaced, never followed, and no backup.
    const std::string elsewhere = f.folder.path() + "/elsewhere.csv";
    // Holds another office than new.csv, so the second import has a real change to make and does
    // not end as an unchanged list.
    WriteFile(elsewhere, ListBytes({kFukuoka}));
    // The name must be free before a link can be made there. The first import's backup goes too,
    // or the check below would find that one and fail.
    std::filesystem::remove(f.List());
    std::filesystem::remove(f.List() + ".bak");
    std::filesystem::create_symlink(elsewhere, f.List());
    f.presenter->boxes.clear();
    f.presenter->answers = {platform::IDYES};
    QVERIFY(f.form->ImportFiles({QString::fromStdString(csv)}));
    QCOMPARE(f.presenter->boxes.size(), size_t{2});
    const std::string told = f.presenter->boxes[1].text;
    // Both halves are needed: the usual sentence about the .bak file must be missing, and the one
    // saying that none was made must be there.
    QVERIFY2(told.find(".bak に残しています") == std::string::npos, told.c_str());
    QVERIFY2(told.find("作っていません") != std::string::npos, told.c_str());
    QVERIFY(!std::filesystem::exists(f.List() + ".bak"));
    // The link itself has become an ordinary file, and the file it pointed to keeps its bytes.
    QVERIFY(!std::filesystem::is_symlink(f.List()));
    QCOMPARE(ReadFile(elsewhere), ListBytes({kFukuoka}));
}

void ListImportWindowTest::aboutBox_describesTheImportedListAfterARestart() {
    Fixture f;
    QVERIFY(f.active);
    f.folder.WriteAbout(Sjis("バージョン 5.0.0\r\n事業所の個別郵便番号データ（見本）\r\n"));
    const std::string csv = f.folder.path() + "/new.csv";
    WriteFile(csv, ListBytes({kOsaka, kFukuoka}));
    f.presenter->answers = {platform::IDYES};
    QVERIFY(f.form->ImportFiles({QString::fromStdString(csv)}));
    const platform::LocalDate today = platform::Today();
    // The word 説明 belongs to the notice that the description could not be updated, which the last
    // part of this test provokes. After a normal import it must not appear.
    QVERIFY(f.presenter->boxes.back().text.find("説明") == std::string::npos);

    // The program ends and starts again.
    f.form.reset();
    f.form = OpenWindow();
    QVERIFY(f.form);
    const TAboutBox about(nullptr);
    QCOMPARE(about.Version->text(), QStringLiteral("バージョン 5.0.0"));
    // 2件 is the number of imported offices. Month and day are written without a leading zero, so
    // March gives 3月 and not 03月.
    QCOMPARE(about.Comments->text(),
             QStringLiteral("事業所の個別郵便番号データ（2件、%1年%2月%3日に読み込み）")
                 .arg(today.year)
                 .arg(today.month)
                 .arg(today.day));

    // An area list is no office list: the description stays.
    const std::string before = ReadFile(f.folder.DataPath("about.dat"));
    const std::string area = f.folder.path() + "/utf_ken_all.csv";
    // A single line in the area list's layout of fifteen fields. The one queued answer confirms
    // the import; the user is not asked which kind of list the file is.
    WriteFile(area,
              "01101,\"060  \",\"0600000\",\"ホッカイドウ\",\"サッポロシチュウオウク\","
              "\"イカニケイサイガナイバアイ\",\"北海道\",\"札幌市中央区\","
              "\"以下に掲載がない場合\",0,0,0,0,0,0\r\n");
    f.presenter->boxes.clear();
    f.presenter->answers = {platform::IDYES};
    // The last box's text serves as the failure message; empty() is tested first because back() on
    // an empty vector is undefined.
    QVERIFY2(f.form->ImportFiles({QString::fromStdString(area)}),
             f.presenter->boxes.empty() ? "" : f.presenter->boxes.back().text.c_str());
    QCOMPARE(ReadFile(f.folder.DataPath("about.dat")), before);

    // An about file that cannot be rewritten: the list is replaced all the same, and the user
    // is told what the About box will still show.
    std::filesystem::remove(f.folder.DataPath("about.dat"));
    // A directory under the file's name cannot be written as a file, even by a user whom file
    // permissions do not stop.
    std::filesystem::create_directory(f.folder.DataPath("about.dat"));
    // One office instead of the two now in the list, so there is a change to confirm.
    WriteFile(csv, ListBytes({kOsaka}));
    f.presenter->boxes.clear();
    f.presenter->answers = {platform::IDYES};
    QVERIFY(f.form->ImportFiles({QString::fromStdString(csv)}));
    QCOMPARE(ReadFile(f.List()), ListBytes({kOsaka}));
    const std::string told = f.presenter->boxes.back().text;
    QVERIFY2(
        told.find("「本アプリケーションについて」のデータベースの説明は更新できませんでした") !=
            std::string::npos,
        told.c_str());
}

namespace {

// An environment variable set for a test's span.
class ScopedEnv {
  public:
    // The old state is read in the initialisers, before the body changes the variable. A null
    // value removes the variable, while an empty but non-null one sets it to an empty text.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

  private:
    // Not a copy: the name has to outlive the object, as the string literals passed in this file
    // do.
    const char* name_;
    // Needed beside the old value, since qgetenv gives an empty array for an unset variable as
    // well as for an empty one; the destructor has to tell them apart.
    bool had_;
    QByteArray old_;
};

// Opens the import dialog from the menu, gives the folder it opened in, and then chooses
// `choose` (an existing file) or cancels.
QString OpenImportDialog(TForm1& form, const QString& choose = {}) {
    QString opened;
    // trigger() at the end blocks until the dialog closes, so the work is queued first and done
    // from inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // Made canonical, like the paths from Canonical(), so that a symbolic link in the
        // temporary folder's path cannot make equal folders compare as different.
        opened = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
        if (choose.isEmpty()) {
            dialog->reject();
            return;
        }
        // The folder is set first, because the file is then selected by its bare name.
        dialog->setDirectory(QFileInfo(choose).absolutePath());
        dialog->selectFile(QFileInfo(choose).fileName());
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still reaches the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog checks the choice
    });
    form.Import1->trigger();
    return opened;
}

QString Canonical(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).canonicalFilePath();
}

}  // namespace

void ListImportWindowTest::fileDialog_opensInTheDownloadFolderThenWhereTheUserLastWas() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Both variables are set before the window is made and restored after it is gone, as locals
    // are destroyed in reverse order.
    const ScopedEnv homeVariable("HOME", QFile::encodeName(home.path()));
    // With this unset, settings in the usual place would go to .config under HOME, so the check
    // below that no such folder exists covers that place.
    const ScopedEnv config("XDG_CONFIG_HOME", QByteArray());
    Fixture f;
    QVERIFY(f.active);
    // Called before the first dialog opens; QtProject.conf is then expected among the program's
    // files further down.
    import_folder::KeepDialogHistoryWith(f.folder.path());

    // The first time: the download folder, or the home folder while there is none.
    QCOMPARE(OpenImportDialog(*f.form), Canonical(home.path().toStdString()));
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
    // Worked out after mkdir, because canonicalFilePath gives an empty string for a path that does
    // not exist.
    const QString downloads = Canonical(home.path().toStdString() + "/Downloads");
    // Also shows that cancelling remembers nothing: the dialog was last in the home folder, yet
    // Downloads is where it opens.
    QCOMPARE(OpenImportDialog(*f.form), downloads);

    // A file chosen elsewhere is imported, and its folder is where the dialog opens next,
    // after a restart too.
    const std::string elsewhere = f.folder.path() + "/received";
    std::filesystem::create_directory(elsewhere);
    WriteFile(elsewhere + "/new.csv", ListBytes({kOsaka}));
    f.presenter->answers = {platform::IDYES};
    // The value returned is the folder the dialog opened in, before the helper moved it to the
    // chosen file. The import itself runs within this call, so its answer is queued beforehand.
    QCOMPARE(OpenImportDialog(*f.form, QString::fromStdString(elsewhere + "/new.csv")), downloads);
    QCOMPARE(ReadFile(f.List()), ListBytes({kOsaka}));
    // Kept with the program's own files, not in the home folder; Qt's dialog history too.
    QVERIFY(std::filesystem::exists(f.folder.DataPath("sorvinda.ini")));
    QVERIFY(std::filesystem::exists(f.folder.DataPath("QtProject.conf")));
    QVERIFY(!std::filesystem::exists(home.path().toStdString() + "/.config"));
    f.form.reset();
    f.form = OpenWindow();
    QVERIFY(f.form);
    QCOMPARE(OpenImportDialog(*f.form), Canonical(elsewhere));

    // A folder that is gone is no place to open in.
    std::filesystem::remove_all(elsewhere);
    // The remembered folder no longer exists, so the choice falls back to Downloads, not to the
    // home folder.
    QCOMPARE(OpenImportDialog(*f.form), downloads);
}

void ListImportWindowTest::areaList_importedWithCtrlOAndFoundInTheSearch() {
    Fixture f;
    QVERIFY(f.active);
    // Japan Post's Shift-JIS form: half-width readings, a long town split over two lines.
    const auto line = [](const char* code, const char* reading, const char* town) {
        return testfiles::Sjis(testfiles::AreaRecord({.code = code,
                                                      .prefectureReading = "ﾄｳｷｮｳﾄ",
                                                      .cityReading = "ﾐﾅﾄｸ",
                                                      .townReading = reading,
                                                      .prefecture = "東京都",
                                                      .city = "港区",
                                                      .town = town}));
    };
    // Four lines for three places: the last two share code 1050014 and hold one town name cut in
    // the middle, which the import has to join.
    const std::string zip = f.folder.path() + "/ken_all.zip";
    QVERIFY(
        WriteZip(zip, {{"KEN_ALL.CSV", line("1050000", "ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ", "以下に掲載がない場合") +
                                           line("1050011", "ｼﾊﾞｺｳｴﾝ", "芝公園") +
                                           line("1050014", "ｼﾊﾞ(1-3ﾁｮｳﾒ)", "芝（１～３") +
                                           line("1050014", "ｼﾊﾞ(1-3ﾁｮｳﾒ)", "丁目）")}}));

    // The search window is open on the offices alone.
    QTest::keyClick(f.form.get(), Qt::Key_F, Qt::ControlModifier);
    // The window is owned by the main window. The same pointer is used after the import, which
    // shows that the open window itself takes up the new list.
    TPlaceSearchForm* search = f.form->placeSearch.get();
    QVERIFY(search != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(search->IndexReady(), 20000);
    QVERIFY(search->AreaHint->isVisibleTo(search));

    // Ctrl+O in the main window, the file picked in the dialog, the replacement confirmed.
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    bool picked = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->selectFile(QString::fromStdString(zip));
            picked = true;
            // Calls accept by name through the meta-object system, since it is protected in
            // QFileDialog and cannot be called directly from here.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    QSignalSpy replaced(f.form.get(), &TForm1::AreaListReplaced);
    f.presenter->answers = {platform::IDYES};
    QTest::keyClick(f.form.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(picked);
    // An area list has a signal of its own, separate from the ListReloaded of the office list.
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(f.presenter->boxes.size(), size_t{2});
    QVERIFY2(f.presenter->boxes[1].text.find("地域の郵便番号データを読み込みました") !=
                 std::string::npos,
             f.presenter->boxes[1].text.c_str());
    QCOMPARE(ReadFile(f.List()), ListBytes(SampleRecords()));  // the offices stay as they were

    // The open search window finds the areas, the joined town too, with no restart.
    QTRY_VERIFY_WITH_TIMEOUT(search->IndexReady(), 20000);
    QVERIFY(!search->AreaHint->isVisibleTo(search));
    // Typed in hiragana, while the zip holds the reading in half-width katakana: a hit means that
    // the two are brought to a common form.
    search->SearchEdit->setText(QStringLiteral("しばこうえん"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("1 件"));
    QCOMPARE(search->Hits->index(0, PlaceHitModel::kKind).data().toString(),
             QStringLiteral("地域"));
    QCOMPARE(search->Hits->index(0, PlaceHitModel::kCode).data().toString(),
             QStringLiteral("105-0011"));
    QCOMPARE(search->Hits->index(0, PlaceHitModel::kTownBlock).data().toString(),
             QStringLiteral("芝公園"));
    // The postal mark and the hyphen are typed although the zip holds 1050014. The one hit shows
    // the joined town, with the wave ～ from the zip coming back as 〜.
    search->SearchEdit->setText(QStringLiteral("〒105-0014"));
    QTRY_COMPARE(search->Hits->index(0, PlaceHitModel::kTownBlock).data().toString(),
                 QStringLiteral("芝（１〜３丁目）"));
    QCOMPARE(search->CountLabel->text(), QStringLiteral("1 件"));
}

int main(int argc, char** argv) {
    // Made before the test object and destroyed after it, since the windows and boxes of the tests
    // need an application object.
    platform::QtApplication app(argc, argv);
    app.SetTitle("Sorvinda");
    ListImportWindowTest test;
    // qExec gives 0 when all tests pass, which serves directly as the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "list_import_window_test.moc"
