#include "place_search_test.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "TestFiles.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/System.h"
#include "test_support.h"
#include "ui/PlaceHitModel.h"
#include "ui/PlaceSearchForm.h"
#include "ui/Unit1.h"
#include "ui/WindowPlace.h"
#include "window_driver.h"

using namespace ui_test;

namespace {

const QString kNotFound = QStringLiteral(
    "見つかりません\nヒント：語を減らすと見つかることがあります。ひらがなでもカタカナでも探せます"
    "。");

// Opens the search window with Ctrl+F and waits for its index.
TPlaceSearchForm* OpenSearch(TForm1& form) {
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    TPlaceSearchForm* search = form.placeSearch.get();
    if (search == nullptr || !QTest::qWaitForWindowActive(search)) return nullptr;
    if (!QTest::qWaitFor([search] { return search->IndexReady(); }, 20000)) return nullptr;
    return search;
}

// The sample list in a program folder, the main window on it and the search window opened.
struct SearchOnSample {
    SearchOnSample() {
        folder.WriteSource(SampleRecords());
        form = OpenWindow();
        if (form) search = OpenSearch(*form);
    }
    ProgramFolder folder;
    std::unique_ptr<TForm1> form;
    TPlaceSearchForm* search = nullptr;
};

// Types as a user does: ASCII from the keyboard, the rest committed by the input method one
// character at a time.
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() > 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(widget, c.toLatin1());
        } else if (c == QLatin1Char(' ')) {
            QTest::keyClick(widget, Qt::Key_Space);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QApplication::sendEvent(widget, &commit);
        }
    }
}

void Type(TPlaceSearchForm& search, const QString& text) {
    search.SearchEdit->clear();
    TypeText(search.SearchEdit, text);
}

// The cells a row shows (without the area list, no kind column).
QStringList Row(const TPlaceSearchForm& search, int row) {
    QStringList cells;
    for (int c = 0; c < search.Hits->columnCount(); ++c) {
        if (!search.HitTable->isColumnHidden(c)) {
            cells << search.Hits->index(row, c).data().toString();
        }
    }
    return cells;
}

}  // namespace

void PlaceSearchTest::menuShortcutAndButton_openTheWindow() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);

    // Nothing of the search is made while the program starts.
    QVERIFY(!form->placeSearch);
    QStringList menus;
    for (QAction* a : form->MainMenu1->actions()) menus << a->text();
    QCOMPARE(menus, (QStringList{"ファイル(&F)", "検索(&S)", "ヘルプ(&H)"}));
    QCOMPARE(form->Search1->actions(), QList<QAction*>{form->FindOffice1});
    QCOMPARE(form->FindOffice1->text(), QStringLiteral("名前・読み・住所・番号で探す(&F)"));
    QCOMPARE(form->FindOffice1->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    // After the buttons there were, in their size.
    QCOMPARE(form->ToolButton3->size(), form->ToolButton2->size());
    QCOMPARE(form->ToolButton3->y(), form->ToolButton2->y());
    QVERIFY(form->ToolButton3->x() >= form->ToolButton2->geometry().right());
    const QIcon icon = form->ToolButton3->icon();
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QVERIFY(!form->ToolButton3->accessibleName().isEmpty());

    // Ctrl+F from the code field, whose own keys would otherwise win.
    QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), form->Edit1);
    QTest::keyClick(form->Edit1, Qt::Key_F, Qt::ControlModifier);
    TPlaceSearchForm* search = form->placeSearch.get();
    QVERIFY(search);
    QTRY_VERIFY(search->isVisible());
    QCOMPARE(search->windowTitle(), QStringLiteral("郵便番号を探す"));
    QTRY_COMPARE(QApplication::focusWidget(), search->SearchEdit);
    QVERIFY(search->SearchEdit->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(search->SearchEdit->inputMethodQuery(Qt::ImEnabled).toBool());
    QStringList headers;
    for (int c = 0; c < search->Hits->columnCount(); ++c) {
        if (!search->HitTable->isColumnHidden(c)) {
            headers << search->Hits->headerData(c, Qt::Horizontal).toString();
        }
    }
    QCOMPARE(headers,
             (QStringList{"郵便番号", "都道府県", "市区町村", "町域・番地", "事業所名", "読み"}));
    for (QWidget* w : search->findChildren<QWidget*>()) {
        if (w->isVisibleTo(search) &&
            (w->focusPolicy() != Qt::NoFocus || qobject_cast<QLabel*>(w))) {
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
    }

    // Closed, then opened again from the toolbar button: the same window.
    search->close();
    QTRY_VERIFY(!search->isVisible());
    QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
    QTRY_VERIFY(search->isVisible());
    QCOMPARE(form->placeSearch.get(), search);
    QVERIFY(folder.boxes().empty());

    // Left open, it does not keep the program running once the main window is closed.
    QVERIFY(form->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!search->testAttribute(Qt::WA_QuitOnClose));
}

void PlaceSearchTest::typing_showsTheCountAndTheHits() {
    SearchOnSample opened;
    QVERIFY(opened.search);
    auto& [folder, form, search] = opened;

    Type(*search, QStringLiteral("見本 大手町"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("3 件"));
    QCOMPARE(search->Hits->rowCount(), 3);
    QCOMPARE(Row(*search, 0), (QStringList{"100-8791", "東京都", "千代田区", "大手町１丁目",
                                           "見本物産株式会社", "ｶﾅ"}));
    QCOMPARE(Row(*search, 2),
             (QStringList{"100-8791", "東京都", "千代田区", "大手町３丁目", "見本重工業", "ｶﾅ"}));
    TypeText(search->SearchEdit, QStringLiteral("　セイメイ"));  // the list's reading is カナ
    QTRY_COMPARE(search->CountLabel->text(), kNotFound);

    const struct {
        QString query;
        QString count;
    } cases[] = {
        {"生命", "1 件"}, {"〒040-8790", "1 件"},  {"〒060", "2 件"},
        {"ｶﾅ", "7 件"},   {"かな 港区", "1 件"},   {"北海道札幌市", "2 件"},
        {"", "0 件"},     {"見本 099", kNotFound}, {"存在しない", kNotFound},
    };
    for (const auto& c : cases) {
        Type(*search, c.query);
        QTRY_COMPARE(search->CountLabel->text(), c.count);
        const int rows = search->Hits->rowCount();
        QCOMPARE(rows > 0, c.count != kNotFound && c.count != QStringLiteral("0 件"));
        if (rows > 0) QCOMPARE(QStringLiteral("%1 件").arg(rows), c.count);
    }
    // No hit: the words and one hint, on two lines.
    QCOMPARE(kNotFound.split(QLatin1Char('\n')).size(), 2);
    QVERIFY(kNotFound.startsWith(QStringLiteral("見つかりません\n")));

    Type(*search, QStringLiteral("见本"));  // simplified Chinese: not in Shift-JIS
    QTRY_VERIFY(search->CountLabel->text().contains(QStringLiteral("シフトJIS")));
    QCOMPARE(search->Hits->rowCount(), 0);
    QVERIFY(folder.boxes().empty());
}

void PlaceSearchTest::choosingAHit_showsItInTheLocationSearch() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    // From the code search with a code typed: the hit turns the location search back on.
    TypeCode(*form, QStringLiteral("1058790"));
    TPlaceSearchForm* search = OpenSearch(*form);
    QVERIFY(search);

    // The search window tells which office was chosen; the main window shows it.
    std::vector<OfficeFields> chosen;
    QObject::connect(search, &TPlaceSearchForm::OfficeChosen, search,
                     [&chosen](const OfficeFields& office) { chosen.push_back(office); });

    Type(*search, QStringLiteral("見本 大手町"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("3 件"));
    QTest::keyClick(search->SearchEdit, Qt::Key_Down);
    QTest::keyClick(search->HitTable, Qt::Key_Down);
    QCOMPARE(search->HitTable->currentIndex().row(), 1);
    QTest::keyClick(search->HitTable, Qt::Key_Return);
    QCOMPARE(chosen.size(), size_t{1});
    QCOMPARE(chosen[0].code, AnsiString("1008791"));
    QCOMPARE(chosen[0].Entry(), Sjis("大手町２丁目　見本生命保険"));

    QVERIFY(form->RadioButton1->isChecked());
    QVERIFY(form->Edit1->text().isEmpty());
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("東京都"));
    QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("千代田区"));
    QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("大手町２丁目　見本生命保険"));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("1008791"));
    CheckStates(*form, kLocationDone);
    QTRY_VERIFY(form->isActiveWindow());

    // A double-click on a hit of another prefecture, and then of the same city again.
    search->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(search));
    Type(*search, QStringLiteral("はこだて"));  // the reading is カナ: no hit
    QTRY_COMPARE(search->CountLabel->text(), kNotFound);
    Type(*search, QStringLiteral("函館"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("1 件"));
    const auto doubleClick = [search](int row) {
        const QRect cell = search->HitTable->visualRect(search->Hits->index(row, 3));
        QTest::mouseClick(search->HitTable->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(search->HitTable->viewport(), Qt::LeftButton, {}, cell.center());
    };
    doubleClick(0);
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("北海道"));
    QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("函館市"));
    QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("若松町１２－５　見本保険　函館支社"));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("0408790"));
    CheckStates(*form, kLocationDone);

    Type(*search, QStringLiteral("札幌"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("2 件"));
    doubleClick(1);
    QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("札幌市中央区"));
    QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("大通西３丁目　見本銀行　札幌支店"));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("0608791"));
    doubleClick(0);  // the same prefecture and city as shown
    QCOMPARE(form->ComboBox3->currentText(),
             QStringLiteral("北一条西９丁目　見本商事株式会社　札幌支店"));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("0608790"));
    CheckStates(*form, kLocationDone);
    QCOMPARE(chosen.size(), size_t{4});

    // Without the main window listening, a choice changes nothing there.
    QObject::disconnect(search, &TPlaceSearchForm::OfficeChosen, form.get(), nullptr);
    doubleClick(1);
    QCOMPARE(chosen.size(), size_t{5});
    QCOMPARE(form->ComboBox3->currentText(),
             QStringLiteral("北一条西９丁目　見本商事株式会社　札幌支店"));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("0608790"));
    QVERIFY(folder.boxes().empty());
}

void PlaceSearchTest::copying_givesAddressBlocksWithoutABox() {
    SearchOnSample opened;
    QVERIFY(opened.search);
    auto& [folder, form, search] = opened;
    Type(*search, QStringLiteral("見本 大手町"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("3 件"));

    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(search->SearchEdit, Qt::Key_Down);
    QTest::keyClick(search->HitTable, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("〒100-8791\n東京都千代田区大手町１丁目\n見本物産株式会社"));

    // Two rows, through the table's pop-up menu.
    QTest::keyClick(search->HitTable, Qt::Key_Down, Qt::ShiftModifier);
    QVERIFY(search->HitMenu->actions().contains(search->CopyHits));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    search->CopyHits->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("〒100-8791\n東京都千代田区大手町１丁目\n見本物産株式会社\n\n"
                            "〒100-8791\n東京都千代田区大手町２丁目\n見本生命保険"));

    // The same two rows as codes alone, and as a table for a spreadsheet.
    QCOMPARE(search->HitMenu->actions(),
             (QList<QAction*>{search->CopyHits, search->CopyCodes, search->CopyTable,
                              search->SortMenu->menuAction()}));
    search->CopyCodes->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("100-8791\n100-8791"));
    search->CopyTable->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("郵便番号\t都道府県\t市区町村\t町域・番地\t事業所名\t読み\r\n"
                            "100-8791\t東京都\t千代田区\t大手町１丁目\t見本物産株式会社\tｶﾅ\r\n"
                            "100-8791\t東京都\t千代田区\t大手町２丁目\t見本生命保険\tｶﾅ\r\n"));

    // Each copy gives the rows in the order the table shows them.
    search->HitTable->sortByColumn(PlaceHitModel::kName, Qt::AscendingOrder);  // 重 生 物
    search->HitTable->selectAll();
    search->CopyCodes->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("100-8791\n100-8791\n100-8791"));
    search->CopyHits->trigger();
    QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("見本物産株式会社")));
    search->CopyTable->trigger();
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5);  // the header, three rows and nothing after the last CR LF
    QVERIFY(lines[1].contains(QStringLiteral("見本重工業")));
    QVERIFY(lines[3].contains(QStringLiteral("見本物産株式会社")));
    QVERIFY(lines[4].isEmpty());

    // With nothing selected the copies are off in the menu and copy nothing.
    search->HitTable->clearSelection();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    for (QAction* copy : {search->CopyHits, search->CopyCodes, search->CopyTable}) copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(folder.boxes().empty());
    QVERIFY(folder.escaped().empty());
}

void PlaceSearchTest::headerClicks_sortAndReverseTheHits() {
    ProgramFolder folder;
    // Readings and names whose orders differ from the list's.
    const auto line = [](const char* reading, const char* name, const char* city,
                         const char* code) {
        std::string l = RecordSjis(Sjis(name), Sjis("東京都"), Sjis(city), Sjis("見本町"),
                                   Sjis("１丁目"), code);
        const std::string kana = "\"" + Sjis("ｶﾅ") + "\"";
        l.replace(l.find(kana), kana.size(), "\"" + Sjis(reading) + "\"");
        return l;
    };
    folder.WriteSource({line("ｳｴﾀﾞ", "見本上田", "港区", "1058792"),
                        line("ｱｵｷ", "見本青木", "千代田区", "1008792"),
                        line("ｲﾏｲ", "見本今井", "港区", "1058791"),
                        line("ｱｵｷ", "見本青木支店", "新宿区", "1638792")});
    auto form = OpenWindow();
    QVERIFY(form);
    TPlaceSearchForm* search = OpenSearch(*form);
    QVERIFY(search);
    Type(*search, QStringLiteral("見本"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("4 件"));
    const auto column = [search](int c) {
        QStringList texts;
        for (int r = 0; r < search->Hits->rowCount(); ++r) {
            texts << search->Hits->index(r, c).data().toString();
        }
        return texts;
    };
    const QStringList listOrder{"105-8792", "100-8792", "105-8791", "163-8792"};
    QCOMPARE(column(PlaceHitModel::kCode), listOrder);

    QHeaderView* header = search->HitTable->horizontalHeader();
    const auto click = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    const struct {
        int section;
        int shown;
        QStringList texts;
    } clicks[] = {
        {PlaceHitModel::kCode,
         PlaceHitModel::kCode,
         {"100-8792", "105-8791", "105-8792", "163-8792"}},
        {PlaceHitModel::kCode,
         PlaceHitModel::kCode,
         {"163-8792", "105-8792", "105-8791", "100-8792"}},
        // Equal readings keep the list's order; reversed, they are reversed too.
        {PlaceHitModel::kReading,
         PlaceHitModel::kName,
         {"見本青木", "見本青木支店", "見本今井", "見本上田"}},
        {PlaceHitModel::kReading,
         PlaceHitModel::kName,
         {"見本上田", "見本今井", "見本青木支店", "見本青木"}},
        // Another column first sorts ascending again.
        {PlaceHitModel::kCity,
         PlaceHitModel::kCode,
         {"105-8792", "105-8791", "163-8792", "100-8792"}},  // 港 新 千 in Shift-JIS order
    };
    for (const auto& c : clicks) {
        click(c.section);
        QCOMPARE(column(c.shown), c.texts);
    }
    // A new search keeps the sort.
    Type(*search, QStringLiteral("見本 区"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("4 件"));
    QCOMPARE(column(PlaceHitModel::kCode), clicks[4].texts);
    // The list's order comes back when the sort is taken off.
    search->HitTable->sortByColumn(-1, Qt::AscendingOrder);
    QCOMPARE(column(PlaceHitModel::kCode), listOrder);
}

void PlaceSearchTest::keys_downEscAndColumnWidthsKept() {
    SearchOnSample opened;
    QVERIFY(opened.search);
    auto& [folder, form, search] = opened;

    // Down with no hit stays in the field.
    QTest::keyClick(search->SearchEdit, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), search->SearchEdit);
    Type(*search, QStringLiteral("見本"));
    QTest::keyClick(search->SearchEdit, Qt::Key_Down);  // searches at once, no wait for a pause
    QCOMPARE(QApplication::focusWidget(), search->HitTable);
    QCOMPARE(search->HitTable->currentIndex().row(), 0);
    QVERIFY(search->HitTable->selectionModel()->isRowSelected(0, {}));

    search->HitTable->horizontalHeader()->resizeSection(PlaceHitModel::kCode, 123);
    search->HitTable->horizontalHeader()->resizeSection(PlaceHitModel::kCity, 77);
    QTest::keyClick(search->HitTable, Qt::Key_Escape);
    QTRY_VERIFY(!search->isVisible());

    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(search->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), search->SearchEdit);
    QCOMPARE(search->HitTable->columnWidth(PlaceHitModel::kCode), 123);
    QCOMPARE(search->HitTable->columnWidth(PlaceHitModel::kCity), 77);
    QTest::keyClick(search->SearchEdit, Qt::Key_Escape);
    QTRY_VERIFY(!search->isVisible());
}

void PlaceSearchTest::window_staysOnTheMainWindowsScreen() {
    SearchOnSample opened;
    QVERIFY(opened.search);
    auto& [folder, form, search] = opened;
    const QRect room = form->screen()->availableGeometry();
    QVERIFY(room.contains(search->frameGeometry()));

    // Left partly or wholly off the screen, it comes back only as far as it must.
    const struct {
        QPoint left;
    } places[] = {{{-3000, -3000}}, {{room.right() - 100, room.top() + 10}}, {{5000, 5000}}};
    for (const auto& place : places) {
        search->close();
        QTRY_VERIFY(!search->isVisible());
        search->move(place.left);
        search->Open();  // what the menu command, its key and the button do
        QTRY_VERIFY(search->isVisible());
        QVERIFY2(room.contains(search->geometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(place.left.x()).arg(place.left.y())));
    }
    // A place wholly on the screen is kept.
    search->close();
    QTRY_VERIFY(!search->isVisible());
    const QPoint inside = room.topLeft() + QPoint(5, 5);
    search->move(inside);
    search->Open();
    QTRY_VERIFY(search->isVisible());
    QCOMPARE(search->pos(), inside);
}

void PlaceSearchTest::windowLargerThanTheScreen_keepsItsTopLeftOnIt() {
    QWidget anchor;
    anchor.resize(200, 100);
    const QRect room = anchor.screen()->availableGeometry();
    for (const bool placed : {false, true}) {
        QWidget window;
        window.setMinimumSize(room.size() + QSize(300, 200));  // cannot be made to fit
        window.move(room.topLeft() + QPoint(50, 40));
        bool wasPlaced = placed;
        ui::KeepOnScreenOf(window, anchor, wasPlaced);
        QVERIFY(wasPlaced);
        QCOMPARE(window.pos(), room.topLeft());
    }
}

void PlaceSearchTest::listReloaded_dropsTheHitsAndSearchesAgain() {
    SearchOnSample opened;
    QVERIFY(opened.search);
    auto& [folder, form, search] = opened;
    Type(*search, QStringLiteral("見本"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("7 件"));

    emit form->ListReloaded();
    QCOMPARE(search->Hits->rowCount(), 0);
    QVERIFY(!search->IndexReady());
    // The new index answers what is typed without another key.
    QTRY_VERIFY(search->IndexReady());
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("7 件"));
}

void PlaceSearchTest::nationalList_findsAndShowsAnOffice() {
    const std::string national = std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV";
    if (!std::filesystem::exists(national)) QSKIP("the national list is not beside the project");
    ProgramFolder folder;
    std::filesystem::copy_file(national, folder.DataPath("JIGYOSYO.CSV"));
    auto form = OpenWindow();
    QVERIFY(form);
    TPlaceSearchForm* search = OpenSearch(*form);
    QVERIFY(search);

    TypeText(search->SearchEdit, QStringLiteral("にほんけいざいしんぶんしゃ 〒100"));
    QTRY_VERIFY(search->Hits->rowCount() > 0);
    const QStringList hit = Row(*search, 0);
    QCOMPARE(search->CountLabel->text(), QStringLiteral("%1 件").arg(search->Hits->rowCount()));
    QVERIFY(hit[0].startsWith(QStringLiteral("100-")));
    QVERIFY(hit[4].contains(QStringLiteral("日本経済新聞社")));
    QTest::keyClick(search->SearchEdit, Qt::Key_Down);
    QTest::keyClick(search->HitTable, Qt::Key_Enter);
    QCOMPARE(form->ComboBox1->currentText(), hit[1]);
    QCOMPARE(form->ComboBox2->currentText(), hit[2]);
    QCOMPARE(form->ComboBox3->currentText(), hit[3] + QStringLiteral("　") + hit[4]);
    QCOMPARE(form->Memo1->toPlainText(), QString(hit[0]).remove(QLatin1Char('-')));

    // A broad query: every office with 株式会社 in a few keys.
    Type(*search, QStringLiteral("株式会社"));
    QTRY_VERIFY(search->Hits->rowCount() > 5000);
    search->HitTable->scrollToBottom();
    QVERIFY(!Row(*search, search->Hits->rowCount() - 1)[4].isEmpty());
    // Counts of thousands are written with a separator.
    const int rows = search->Hits->rowCount();
    QCOMPARE(search->CountLabel->text(),
             QStringLiteral("%1,%2 件").arg(rows / 1000).arg(rows % 1000, 3, 10, QLatin1Char('0')));
    QVERIFY(folder.boxes().empty());
}

void PlaceSearchTest::areas_searchAnAreaThenCopyIt() {
    SearchOnSample opened;
    QVERIFY(opened.search);
    auto& [folder, form, search] = opened;
    // Without the area list: offices alone, and a line on how to add the areas.
    QVERIFY(search->HitTable->isColumnHidden(PlaceHitModel::kKind));
    QVERIFY(!search->KindFilter->isVisibleTo(search));
    QVERIFY(search->AreaHint->isVisibleTo(search));
    QVERIFY(search->AreaHint->text().contains(QStringLiteral("ken_all.zip")));
    // Named in Japanese, with the menu item that imports it.
    QVERIFY(search->AreaHint->text().contains(QStringLiteral("日本郵便の")));
    QVERIFY(!search->AreaHint->text().contains(QStringLiteral("Japan Post")));
    QVERIFY(search->AreaHint->text().contains(
        QStringLiteral("事業所・地域の郵便番号データを読み込む")));

    // The area list arrives: the index is made again, with both kinds.
    WriteFile(
        folder.DataPath("utf_ken_all.csv"),
        testfiles::MinatoRecord("1050000", "イカニケイサイガナイバアイ", "以下に掲載がない場合") +
            testfiles::MinatoRecord("1050011", "シバコウエン", "芝公園"));
    // The running program holds its folder's lock: the index is saved beside the list all the
    // same, so that the next start reads it.
    const platform::FolderLock held(platform::ResolvePlaces(platform::ProgramFolder()).lockFolder);
    QVERIFY(held.Owned());
    std::filesystem::remove(folder.DataPath("places.idx"));
    emit form->AreaListReplaced();
    QTRY_VERIFY(search->IndexReady());
    QVERIFY(platform::PathExists(folder.DataPath("places.idx")));
    QVERIFY(!search->HitTable->isColumnHidden(PlaceHitModel::kKind));
    QVERIFY(search->KindFilter->isVisibleTo(search));
    QVERIFY(!search->AreaHint->isVisibleTo(search));
    QCOMPARE(search->Hits->headerData(PlaceHitModel::kKind, Qt::Horizontal).toString(),
             QStringLiteral("種別"));

    Type(*search, QStringLiteral("しばこうえん"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("1 件"));
    QCOMPARE(Row(*search, 0),
             (QStringList{"地域", "105-0011", "東京都", "港区", "芝公園", "", "シバコウエン"}));
    // Enter on the area copies its address block, with no box, and says so.
    QApplication::clipboard()->clear();
    QTest::keyClick(search->SearchEdit, Qt::Key_Down);
    QTest::keyClick(search->HitTable, Qt::Key_Return);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("〒105-0011\n東京都港区芝公園"));
    QCOMPARE(search->CountLabel->text(), QStringLiteral("〒105-0011 をコピーしました"));
    QVERIFY(folder.boxes().empty());
    QCOMPARE(form->ComboBox1->currentIndex(), 0);  // the main window is left as it was

    // Both kinds in code order, areas first; the filter keeps one kind.
    Type(*search, QStringLiteral("港区"));
    QTRY_VERIFY(search->Hits->rowCount() > 2);
    const auto kinds = [search] {
        QStringList texts;
        for (int r = 0; r < search->Hits->rowCount(); ++r) {
            texts << search->Hits->index(r, PlaceHitModel::kKind).data().toString();
        }
        return texts;
    };
    const QStringList all = kinds();
    QCOMPARE(all.mid(0, 2), (QStringList{"地域", "地域"}));
    QVERIFY(all.mid(2).count(QStringLiteral("事業所")) == all.size() - 2);
    QCOMPARE(search->Hits->index(0, PlaceHitModel::kTownBlock).data().toString(), QString());
    search->KindFilter->setCurrentIndex(2);
    QTRY_COMPARE(kinds(), all.mid(2));
    search->KindFilter->setCurrentIndex(1);
    QTRY_COMPARE(kinds(), all.mid(0, 2));
    search->KindFilter->setCurrentIndex(0);
    QTRY_COMPARE(kinds(), all);
}

void PlaceSearchTest::anAddress_listsTheCheckedRecordFirst() {
    SearchOnSample opened;
    QVERIFY(opened.search);
    auto& [folder, form, search] = opened;
    // Beside the sample's 見本電機 (1058790) at 港区芝公園４丁目.
    const auto area = [](const char* code, const char* city, const char* town) {
        return testfiles::AreaRecord(
            {.code = code, .prefecture = "東京都", .city = city, .town = town});
    };
    WriteFile(folder.DataPath("utf_ken_all.csv"),
              area("1050000", "港区", "以下に掲載がない場合") + area("1050011", "港区", "芝公園") +
                  area("1050014", "港区", "芝") + area("1088790", "港区", "芝浦"));
    emit form->AreaListReplaced();
    QTRY_VERIFY(search->IndexReady());
    QTRY_VERIFY(search->AddressReadingReady());
    const auto codes = [search] {
        QStringList texts;
        for (int r = 0; r < search->Hits->rowCount(); ++r) {
            texts << search->Hits->index(r, PlaceHitModel::kKind).data().toString() + " " +
                         search->Hits->index(r, PlaceHitModel::kCode).data().toString();
        }
        return texts;
    };
    // The town read from the address goes first, then the hits, each once.
    Type(*search, QStringLiteral("港区芝"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("4 件"));
    QCOMPARE(codes(),
             (QStringList{"地域 105-0014", "地域 105-0011", "事業所 105-8790", "地域 108-8790"}));
    QCOMPARE(Row(*search, 0), (QStringList{"地域", "105-0014", "東京都", "港区", "芝", "", "ウ"}));
    Type(*search, QStringLiteral("東京都港区芝公園4丁目"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("2 件"));
    QCOMPARE(codes(), (QStringList{"地域 105-0011", "事業所 105-8790"}));
    // The offices alone leave it out.
    search->KindFilter->setCurrentIndex(2);
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("1 件"));
    QCOMPARE(codes(), (QStringList{"事業所 105-8790"}));
    search->KindFilter->setCurrentIndex(0);
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("2 件"));
    // A sort by a column puts it where its key goes; the list's order again puts it first.
    search->Hits->sort(PlaceHitModel::kKind, Qt::AscendingOrder);
    QCOMPARE(codes(), (QStringList{"事業所 105-8790", "地域 105-0011"}));
    search->Hits->sort(-1);
    QCOMPARE(codes(), (QStringList{"地域 105-0011", "事業所 105-8790"}));
    // No town read: the hits as ever, in code order.
    Type(*search, QStringLiteral("東京都港区"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("5 件"));
    QCOMPARE(codes(), (QStringList{"地域 105-0000", "地域 105-0011", "地域 105-0014",
                                   "事業所 105-8790", "地域 108-8790"}));
}

void PlaceSearchTest::sortMenu_byKeyboardPrefecturesInCodeOrderCitiesAndTownsByReading() {
    SearchOnSample opened;
    QVERIFY(opened.search);
    auto& [folder, form, search] = opened;
    // Orders by reading and by local government code that Shift-JIS order does not give.
    const auto area = [](const char* code, const char* pref, const char* city,
                         const char* cityReading, const char* town, const char* townReading) {
        return testfiles::AreaRecord(
            {"01101", code, "ケン", cityReading, townReading, pref, city, town});
    };
    WriteFile(
        folder.DataPath("utf_ken_all.csv"),
        area("0600001", "北海道", "札幌市中央区", "サッポロシチュウオウク", "見本通",
             "ミホンドオリ") +
            area("1000001", "東京都", "千代田区", "チヨダク", "見本台", "ミホンダイ") +
            area("1050001", "東京都", "港区", "ミナトク", "見本坂", "ミホンザカ") +
            area("5300001", "大阪府", "大阪市北区", "オオサカシキタク", "見本岡", "ミホンオカ") +
            area("9000001", "沖縄県", "那覇市", "ナハシ", "見本荒浜", "ミホンアラハマ"));
    emit form->AreaListReplaced();
    QTRY_VERIFY(search->IndexReady());
    search->KindFilter->setCurrentIndex(1);  // areas alone
    Type(*search, QStringLiteral("見本"));
    QTRY_COMPARE(search->CountLabel->text(), QStringLiteral("5 件"));
    const auto codes = [search] {
        QStringList texts;
        for (int r = 0; r < search->Hits->rowCount(); ++r) {
            texts << search->Hits->index(r, PlaceHitModel::kCode).data().toString();
        }
        return texts;
    };
    QCOMPARE(codes(), (QStringList{"060-0001", "100-0001", "105-0001", "530-0001", "900-0001"}));

    // From the hits by the menu key: 並べ替え (S), then the column by its number.
    QTest::keyClick(search->SearchEdit, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), search->HitTable);
    const auto sortByKeys = [search](Qt::Key digit) {
        // Shortcuts reach the table of the active window only; the offscreen platform does not
        // give the activation back when a menu closes.
        QApplication::setActiveWindow(search);
        search->HitTable->setFocus();
        auto chosen = std::make_shared<bool>(false);
        QTimer::singleShot(0, [chosen, digit] {
            QWidget* menu = QApplication::activePopupWidget();
            if (menu == nullptr) return;
            QTest::keyClick(menu, Qt::Key_S);
            QWidget* sort = QApplication::activePopupWidget();
            if (sort == nullptr || sort == menu) return;
            QTest::keyClick(sort, digit);
            *chosen = true;
        });
        QTest::keyClick(search->HitTable, Qt::Key_Menu);
        return *chosen;
    };
    const struct {
        Qt::Key digit;
        QStringList codes;
    } cases[] = {
        // 都道府県: 北海道, 東京都 (two, in code order), 大阪府, 沖縄県.
        {Qt::Key_3, {"060-0001", "100-0001", "105-0001", "530-0001", "900-0001"}},
        // Again: the other way.
        {Qt::Key_3, {"900-0001", "530-0001", "105-0001", "100-0001", "060-0001"}},
        // 市区町村 by reading: おおさかし, さっぽろし, ちよだく, なはし, みなとく.
        {Qt::Key_4, {"530-0001", "060-0001", "100-0001", "900-0001", "105-0001"}},
        // 町域 by reading: みほんあらはま, おか, ざか, だい, どおり.
        {Qt::Key_5, {"900-0001", "530-0001", "105-0001", "100-0001", "060-0001"}},
        // The list's order back.
        {Qt::Key_0, {"060-0001", "100-0001", "105-0001", "530-0001", "900-0001"}},
    };
    for (const auto& c : cases) {
        QVERIFY(sortByKeys(c.digit));
        QCOMPARE(codes(), c.codes);
    }
    QCOMPARE(search->HitTable->horizontalHeader()->sortIndicatorSection(), -1);

    // The header's own menu sorts too, and shows the column sorted.
    QHeaderView* header = search->HitTable->horizontalHeader();
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu != nullptr) QTest::keyClick(menu, Qt::Key_3);
    });
    emit header->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(header->sortIndicatorSection(), static_cast<int>(PlaceHitModel::kPrefecture));
    auto checked = std::make_shared<bool>(false);
    QTimer::singleShot(0, [checked] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* by : menu->actions()) {
            if (by->isChecked()) *checked = by->data().toInt() == PlaceHitModel::kPrefecture;
        }
        menu->close();
    });
    emit header->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(*checked);
}
