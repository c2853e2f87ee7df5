/*
 * Drives the main window, TForm1, with key, mouse and timer events and checks its control states,
 * item lists, memo, clipboard and message boxes. init() writes a sample source list into a new
 * ProgramFolder and opens the window on it; cleanup() takes both down again. The location search
 * narrows from prefecture to city to entry and ends in a seven-digit code, while the code search
 * leads from such a code to the offices that have it. Tests that need another source list call
 * Reopen(), which replaces the window but keeps the folder. The recorded boxes and the termination
 * request are read from the folder object.
 */
#include "search_window_test.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <new>

#include "platform/qt/QtApplication.h"
#include "test_support.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "window_driver.h"

using namespace ui_test;

namespace {}  // namespace

SearchWindowTest::SearchWindowTest() = default;
// Destroying folder_, a unique_ptr, needs the complete ProgramFolder type at this point.
SearchWindowTest::~SearchWindowTest() = default;

// Qt Test calls this before each test function and before each data row, so no row sees what
// another left behind. The list has to be written before OpenWindow(), because the window reads it
// during construction. If the check fails, Qt Test does not run the test itself.
void SearchWindowTest::init() {
    folder_ = std::make_unique<ProgramFolder>();
    folder_->WriteSource(SampleRecords());
    form_ = OpenWindow();
    QVERIFY(form_);
}

// Also runs after a failed check, which leaves the test function early. A test may have reset
// form_ itself; resetting an empty pointer does nothing.
void SearchWindowTest::cleanup() {
    // The window first: it removes its prefecture files from the folder.
    form_.reset();
    folder_.reset();
}

// Drops the old window before prepare changes the folder, so its destructor cannot remove files
// that belong to the new window. The result is returned rather than checked here, because a failed
// QVERIFY would leave just this helper; callers wrap the call in QVERIFY so that the test itself
// stops.
bool SearchWindowTest::Reopen(const std::function<void(ProgramFolder&)>& prepare) {
    form_.reset();
    prepare(*folder_);
    form_ = OpenWindow();
    return form_ != nullptr;
}

void SearchWindowTest::construction_fillsPrefecturesAndStartsAtNothingChosen() {
    // The "none" item holds index 0, so the first prefecture of the list is at index 1 and the
    // second at index 2. The index arguments of Choose and ChooseEntry below count in the same
    // way.
    QCOMPARE(Items(form_->ComboBox1), (QStringList{kNone, "北海道", "東京都"}));
    QCOMPARE(form_->ComboBox1->currentIndex(), 0);
    QCOMPARE(Items(form_->ComboBox2), QStringList{kNone});
    QCOMPARE(Items(form_->ComboBox3), QStringList{kNone});
    QCOMPARE(form_->lastPrefectureIndex, 0);
    QCOMPARE(form_->lastCityIndex, 0);
    QVERIFY(form_->program);
    CheckStates(*form_, kNothingChosen);
    QVERIFY(form_->RadioButton1->isChecked());
    QVERIFY(!form_->RadioButton2->isChecked());
    QVERIFY(form_->Edit1->text().isEmpty());
    QVERIFY(form_->Memo1->toPlainText().isEmpty());
    // Focus arrives through the event loop once the window is active, so this comparison retries
    // instead of looking once.
    QTRY_COMPARE(QApplication::focusWidget(), form_->RadioButton1);
    QVERIFY(std::filesystem::is_directory(folder_->DataPath("prefectures")));
    QVERIFY(folder_->boxes().empty());
    QVERIFY(!folder_->app().Terminated());
}

// An empty source list is not an error: the box keeps its "none" item and no message appears.
void SearchWindowTest::construction_withoutPrefecturesLeavesOnlyNone() {
    QVERIFY(Reopen([](ProgramFolder& folder) { folder.WriteSource({}); }));
    QCOMPARE(Items(form_->ComboBox1), QStringList{kNone});
    QCOMPARE(form_->ComboBox1->currentIndex(), 0);
    QVERIFY(folder_->boxes().empty());
}

void SearchWindowTest::construction_withoutSourceListReportsAndAsksToEnd() {
    // Reopen() succeeding is part of the test: the missing list is reported in a box and by a
    // termination request, yet the constructor still completes.
    QVERIFY(Reopen(
        [](ProgramFolder& folder) { std::filesystem::remove(folder.DataPath("JIGYOSYO.CSV")); }));
    QVERIFY(!folder_->boxes().empty());
    const auto& box = folder_->boxes().front();
    // The error arises while the window is still being constructed, and its box has no owner. A
    // failure after construction, as in prefectureFileMissing_showsExceptionDialogAndAsksToEnd,
    // names the window as owner.
    QCOMPARE(box.owner, nullptr);
    QCOMPARE(QString::fromStdString(box.caption), QStringLiteral("例外 - Sorvinda"));
    QVERIFY(box.flags & platform::MB_ICONERROR);
    QVERIFY(folder_->app().Terminated());
    QCOMPARE(Items(form_->ComboBox1), QStringList{kNone});
}

void SearchWindowTest::construction_otherFailureReachesTheCallerAndBoxesShowAgain() {
#if defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer's allocator ends the process rather than fail a huge allocation");
#endif
    form_.reset();
    // A list far larger than memory: its buffer cannot be had, which the data layer does not
    // catch, so the failure must reach whoever made the window.
    folder_->WriteSource({});
    // Extends the empty file to 2^40 bytes, one tebibyte, without writing data. On a file system
    // with sparse files this takes hardly any disk space, while a reader that asks for the size
    // sees all of it.
    QCOMPARE(::truncate(folder_->DataPath("JIGYOSYO.CSV").c_str(), 1LL << 40), 0);
    bool failed = false;
    try {
        // Constructed directly so that the catch stands right around the constructor. When a
        // constructor throws, the object's destructor does not run, so anything the window
        // redirected must already be put back by then; the message box at the end of this test
        // checks that.
        TForm1 form(nullptr);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    QVERIFY(failed);
    QVERIFY(folder_->boxes().empty());
    QVERIFY(!folder_->app().Terminated());
    // Boxes go where they went before the window was made.
    platform::MessageBoxA(nullptr, "text", "caption", platform::MB_OK);
    // Exactly one box: the one just sent, with none left over from the failed construction.
    QCOMPARE(folder_->boxes().size(), size_t{1});
}

void SearchWindowTest::windowSettings() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Sorvinda"));
    QCOMPARE(form_->centralWidget()->size(), QSize(696, 466));
    // Equal minimum and maximum sizes keep the user from resizing the window, which goes with the
    // missing maximize button below.
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    const QFont font = form_->font();
    // The first family is the preferred one; IPAPGothic has to be in the list as a substitute
    // where that font is not installed. The first name is written in full-width letters and has to
    // match exactly.
    QCOMPARE(font.families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
    QVERIFY(font.families().contains(QStringLiteral("IPAPGothic")));
    // pixelSize() is -1 for a font set in points, so this also checks that the size was given in
    // pixels, the unit of the geometries below.
    QCOMPARE(font.pixelSize(), 12);

    QCOMPARE(form_->GroupBox1->geometry(), QRect(16, 32, 664, 378));
    QCOMPARE(form_->Button2->geometry(), QRect(544, 426, 136, 24));
    QCOMPARE(form_->Memo1->geometry(), QRect(16, 290, 632, 72));
    QCOMPARE(form_->Edit1->maxLength(), 7);
    QVERIFY(form_->Memo1->isReadOnly());
    QCOMPARE(form_->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    for (QComboBox* box : {form_->ComboBox1, form_->ComboBox2, form_->ComboBox3}) {
        QVERIFY(!box->isEditable());
        QCOMPARE(box->maxVisibleItems(), 20);
        QVERIFY(!box->testAttribute(Qt::WA_InputMethodEnabled));
    }
    QVERIFY(!form_->Edit1->testAttribute(Qt::WA_InputMethodEnabled));

    // The drop-down shows 20 rows of a longer list.
    std::string many;
    // Items p0 to p47, well above the 20 visible rows, so that the limit takes effect.
    for (int i = 0; i < 48; ++i) many += "p" + std::to_string(i) + "\n";
    TForm1::SetItemsFromAnsi(form_->ComboBox1, many);
    form_->ComboBox1->showPopup();
    QAbstractItemView* view = form_->ComboBox1->view();
    QTRY_VERIFY(view->isVisible());
    const int row = view->sizeHintForRow(0);
    // One row of tolerance either way leaves room for the frame and margins that the style adds
    // around the 20 rows.
    QVERIFY(view->height() >= 19 * row);
    QVERIFY(view->height() <= 21 * row);
    form_->ComboBox1->hidePopup();

    QCOMPARE(form_->Exit1->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    QCOMPARE(form_->About1->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    QCOMPARE(form_->ToolButton1->toolTip(), QStringLiteral("終了"));
    QCOMPARE(form_->ToolButton2->toolTip(), QStringLiteral("本アプリケーションについて"));
    QCOMPARE(form_->ToolButton1->size(), QSize(24, 22));
    // The buttons from an indent of 8 px, side by side, wholly inside a 22 px toolbar.
    QCOMPARE(form_->ToolBar1->geometry(), QRect(0, 0, 696, 22));
    // Each button starts where the one before it ends: 8 + 24 = 32, then 32 + 24 = 56.
    QCOMPARE(form_->ToolButton1->geometry(), QRect(8, 0, 24, 22));
    QCOMPARE(form_->ToolButton2->geometry(), QRect(32, 0, 24, 22));
    QCOMPARE(form_->ToolButton3->geometry(), QRect(56, 0, 24, 22));
    // The code field is as wide as seven digits need in the window's font, and never wider
    // than 60 px; 54 px when they fit in it.
    QLineEdit* edit = form_->Edit1;
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    // initFrom() does not fill in lineWidth, so the frame width is taken from the style, as the
    // edit field does when it lays out its text.
    frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
    const QMargins text = edit->textMargins();
    // Digits, frame on both sides, 2 px of inner margin on both sides, and the text margins. With
    // a 1 px frame and no text margins, digits 6 px wide need 42 + 2 + 4 = 48, so the field is 54
    // wide; digits 7 px wide need 49 + 2 + 4 = 55, so it is 60.
    const int needed = edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) +
                       2 * frame.lineWidth + 2 * 2 + text.left() + text.right();
    QCOMPARE(edit->x(), 80);
    QCOMPARE(edit->height(), 20);
    QCOMPARE(edit->width(), needed <= 54 ? 54 : 60);
    // Catches a font for which even 60 px would cut off the seventh digit.
    QVERIFY(needed <= edit->width());
    QVERIFY(!form_->Exit1->icon().isNull());
    QVERIFY(!form_->About1->icon().isNull());
    QVERIFY(!QApplication::windowIcon().isNull());
}

void SearchWindowTest::destruction_removesPrefectureFolder() {
    QVERIFY(std::filesystem::exists(folder_->DataPath("prefectures")));
    form_.reset();
    QVERIFY(!std::filesystem::exists(folder_->DataPath("prefectures")));
    // The source list is the user's input and must outlive the window; the folder made from it
    // must not.
    QVERIFY(std::filesystem::exists(folder_->DataPath("JIGYOSYO.CSV")));
}

// LF, CR and the pair CR LF each end one item, and a break at the very end adds no further empty
// item. In "a\n\rb" the LF ends "a", the CR then ends an empty item, and "b" remains, which gives
// three items.
void SearchWindowTest::itemsFromText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("LF after each") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("no break at end") << QByteArray("a\nb") << QStringList{"a", "b"};
    QTest::newRow("CR LF is one break") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList{"a", "b"};
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("two LF give an empty item")
        << QByteArray("a\n\nb\n") << QStringList{"a", "", "b"};
    // No text gives no item at all, while a single break gives one empty item.
    QTest::newRow("empty text") << QByteArray() << QStringList{};
    QTest::newRow("only a break") << QByteArray("\n") << QStringList{""};
    // The explicit length 4 carries the text past the zero byte; without it QByteArray would stop
    // after "a".
    QTest::newRow("zero byte is text")
        << QByteArray("a\0b\n", 4) << QStringList{QString("a") + QChar(0) + "b"};
}

void SearchWindowTest::itemsFromText() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, items);
    QComboBox box;
    // An item from before the call shows that SetItemsFromAnsi() replaces the list rather than
    // adding to it.
    box.addItem(QStringLiteral("old"));
    TForm1::SetItemsFromAnsi(&box, text.toStdString());
    QCOMPARE(Items(&box), items);
    for (int i = 0; i < box.count(); ++i) {
        // Besides its text an item carries its original bytes as item data. These rows are plain
        // ASCII, so the bytes equal the UTF-8 form of the text.
        QCOMPARE(box.itemData(i).toByteArray(), items[i].toUtf8());
    }
}

// Walks the location search from start to copy and checks the states after each step, so a failure
// points at the step that broke.
void SearchWindowTest::locationSearch_endToEnd() {
    Choose(form_->ComboBox1, 1);
    CheckStates(*form_, kPrefectureChosen);
    QCOMPARE(form_->lastPrefectureIndex, 1);
    QCOMPARE(Items(form_->ComboBox2), (QStringList{kNone, "札幌市中央区", "函館市"}));
    QCOMPARE(form_->ComboBox2->currentIndex(), 0);

    Choose(form_->ComboBox2, 1);
    CheckStates(*form_, kCityChosen);
    QCOMPARE(form_->lastCityIndex, 1);
    QCOMPARE(Items(form_->ComboBox3),
             (QStringList{kNone, "北一条西９丁目　見本商事株式会社　札幌支店",
                          "大通西３丁目　見本銀行　札幌支店"}));

    // Index 2 is the second office, with the code 0608791. The first office has 0608790, so a
    // search that was off by one would show up in the memo.
    Choose(form_->ComboBox3, 2);
    CheckStates(*form_, kEntryChosen);

    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    CheckStates(*form_, kLocationDone);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("0608791"));

    // Emptied first, so that text from an earlier copy cannot pass for this one.
    QApplication::clipboard()->clear();
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0608791"));
    QCOMPARE(folder_->boxes().size(), std::size_t{1});
    const auto& box = folder_->boxes().front();
    // The notice belongs to the window. Its flags must hold the information icon but not
    // MB_TOPMOST.
    QCOMPARE(box.owner, static_cast<QWidget*>(form_.get()));
    QCOMPARE(QString::fromStdString(box.text),
             QStringLiteral("検索結果をテキストデータとして任意の箇所に貼り付けられます！"));
    QCOMPARE(QString::fromStdString(box.caption), QStringLiteral("情報"));
    QVERIFY(box.flags & platform::MB_ICONINFORMATION);
    QVERIFY(!(box.flags & platform::MB_TOPMOST));
}

void SearchWindowTest::locationSearch_keyboardPicksNextPrefecture() {
    form_->ComboBox1->setFocus();
    // On a closed combo box the Down key moves the choice by one without opening the list, and
    // this has to have the same effect as picking the item. The second press goes straight from
    // prefecture 1 to prefecture 2, which must reload the cities.
    QTest::keyClick(form_->ComboBox1, Qt::Key_Down);
    QCOMPARE(form_->ComboBox1->currentIndex(), 1);
    CheckStates(*form_, kPrefectureChosen);
    QTest::keyClick(form_->ComboBox1, Qt::Key_Down);
    QCOMPARE(form_->lastPrefectureIndex, 2);
    QCOMPARE(Items(form_->ComboBox2), (QStringList{kNone, "千代田区", "港区"}));
}

// Picking the item that is already chosen must not count as a change. Otherwise the city, the
// entry and a finished result would be lost just by opening the list and confirming.
void SearchWindowTest::samePrefectureAgain_changesNothingAndLoadsNothing() {
    ChooseEntry(*form_, 1, 1, 1);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    CheckStates(*form_, kLocationDone);

    // A reload would now fail and show the exception dialog.
    std::filesystem::remove_all(folder_->DataPath("prefectures"));
    // Three things would give a reload away: changed states, later boxes back at index 0, or a
    // recorded exception box.
    Choose(form_->ComboBox1, 1);
    CheckStates(*form_, kLocationDone);
    QCOMPARE(form_->ComboBox2->currentIndex(), 1);
    QCOMPARE(form_->ComboBox3->currentIndex(), 1);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("0608790"));
    QVERIFY(folder_->boxes().empty());

    // The same holds for the city box.
    Choose(form_->ComboBox2, 1);
    CheckStates(*form_, kLocationDone);
    QCOMPARE(form_->ComboBox3->currentIndex(), 1);
}

void SearchWindowTest::nonePrefecture_resetsAndThenDoesNothing() {
    ChooseEntry(*form_, 2, 1, 1);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);

    Choose(form_->ComboBox1, 0);
    CheckStates(*form_, kNothingChosen);
    QCOMPARE(form_->lastPrefectureIndex, 0);
    QCOMPARE(form_->lastCityIndex, 0);
    QCOMPARE(Items(form_->ComboBox2), QStringList{kNone});
    QCOMPARE(Items(form_->ComboBox3), QStringList{kNone});
    QVERIFY(form_->Memo1->toPlainText().isEmpty());

    // The first choice of "none" has already emptied the memo, so a marker is put there to show
    // whether the second choice touches it. It must stay, because index 0 is already the current
    // choice.
    form_->Memo1->setPlainText(QStringLiteral("marker"));
    Choose(form_->ComboBox1, 0);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("marker"));
}

void SearchWindowTest::otherPrefectureAfterCity_resetsLaterBoxes() {
    Choose(form_->ComboBox1, 1);
    Choose(form_->ComboBox2, 2);
    // The "none" item and the single office of 函館市.
    QCOMPARE(Items(form_->ComboBox3).size(), 2);

    Choose(form_->ComboBox1, 2);
    CheckStates(*form_, kPrefectureChosen);
    // The offices listed here belonged to a city of the old prefecture, so they must go at once
    // and not wait for a new city to be chosen.
    QCOMPARE(Items(form_->ComboBox3), QStringList{kNone});
    QCOMPARE(form_->ComboBox3->currentIndex(), 0);
    QCOMPARE(Items(form_->ComboBox2), (QStringList{kNone, "千代田区", "港区"}));
    QCOMPARE(form_->ComboBox2->currentIndex(), 0);
    QCOMPARE(form_->lastCityIndex, 0);

    // The entries now come from the new prefecture's file.
    Choose(form_->ComboBox2, 1);
    QCOMPARE(Items(form_->ComboBox3),
             (QStringList{kNone, "大手町１丁目　見本物産株式会社", "大手町２丁目　見本生命保険",
                          "大手町３丁目　見本重工業"}));
}

void SearchWindowTest::noneCity_returnsToPrefectureChosen() {
    ChooseEntry(*form_, 1, 1, 1);
    Choose(form_->ComboBox2, 0);
    // Stepping back one level: the prefecture stays chosen and just the entries below the city are
    // dropped.
    CheckStates(*form_, kPrefectureChosen);
    QCOMPARE(form_->lastCityIndex, 0);
    QCOMPARE(Items(form_->ComboBox3), QStringList{kNone});
}

// The entry box differs from the two boxes before it: picking the current entry again is not
// ignored but takes the finished search back to the state before it ran, with an empty memo.
void SearchWindowTest::entryChoice_noneTurnsSearchOffAndSameEntryAgainClearsResult() {
    ChooseEntry(*form_, 1, 1, 1);
    Choose(form_->ComboBox3, 0);
    CheckStates(*form_, kCityChosen);

    Choose(form_->ComboBox3, 1);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    CheckStates(*form_, kLocationDone);
    Choose(form_->ComboBox3, 1);
    CheckStates(*form_, kEntryChosen);
    QVERIFY(form_->Memo1->toPlainText().isEmpty());
}

void SearchWindowTest::locationSearch_nameThatDoesNotRoundTripStillFinds() {
    // 0x8790 (NEC's "≒") converts to the same character as 0x81E0 and comes back as that.
    const std::string city = std::string("\x87\x90", 2) + Sjis("市");
    // Capturing city by reference is enough, since Reopen() calls the lambda before it returns.
    QVERIFY(Reopen([&city](ProgramFolder& folder) {
        folder.WriteSource({RecordSjis(Sjis("見本工業"), Sjis("東京都"), city, Sjis("本町"),
                                       Sjis("１"), "1000001")});
    }));
    Choose(form_->ComboBox1, 1);
    QCOMPARE(form_->ComboBox2->itemText(1), QStringLiteral("≒市"));
    // Finding the entries depends on the stored bytes. The shown text would convert back to 0x81E0
    // plus 市, which does not match the record's 0x8790 plus 市, and the list would hold nothing but
    // the "none" item.
    Choose(form_->ComboBox2, 1);
    QCOMPARE(Items(form_->ComboBox3), (QStringList{kNone, "本町１　見本工業"}));
    Choose(form_->ComboBox3, 1);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("1000001"));
}

void SearchWindowTest::prefectureFileMissing_showsExceptionDialogAndAsksToEnd() {
    // Removed after the window has written its files, so construction succeeds and the failure
    // comes later, when the prefecture is chosen.
    std::filesystem::remove(folder_->DataPath("prefectures/北海道.dat"));

    Choose(form_->ComboBox1, 1);
    QCOMPARE(folder_->boxes().size(), std::size_t{1});
    const auto& box = folder_->boxes().front();
    QCOMPARE(box.owner, static_cast<QWidget*>(form_.get()));
    QCOMPARE(QString::fromStdString(box.caption), QStringLiteral("例外 - Sorvinda"));
    // Compares just the end of the sentence, so the part that names the error may vary.
    QVERIFY(QString::fromStdString(box.text).endsWith(
        QStringLiteral("）が発生したため、アプリケーションを終了します！")));
    QVERIFY(folder_->app().Terminated());
    // The handler carries on with what the lookup returned.
    CheckStates(*form_, kPrefectureChosen);
    QCOMPARE(form_->ComboBox2->itemText(0), kNone);
    QCOMPARE(form_->ComboBox2->currentIndex(), 0);
    // The error was turned into a box inside the handler; no exception may travel on into Qt's
    // event loop.
    QVERIFY(folder_->escaped().empty());
}

// The search turns on for exactly seven ASCII digits. "100-879" has seven characters and still
// fails because of the hyphen; "12345678" passes because the field's maximum length drops the 8
// and leaves "1234567".
void SearchWindowTest::codeTest_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("searchOn");
    QTest::newRow("seven digits") << "1234567" << true;
    QTest::newRow("seven zeros") << "0000000" << true;
    QTest::newRow("eight digits keep seven") << "12345678" << true;
    QTest::newRow("six digits") << "123456" << false;
    QTest::newRow("letter among them") << "12a4567" << false;
    QTest::newRow("hyphen") << "100-879" << false;
    QTest::newRow("space at end") << "123456 " << false;
}

void SearchWindowTest::codeTest() {
    QFETCH(QString, typed);
    QFETCH(bool, searchOn);
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    CheckStates(*form_, kCodeIncomplete);
    // Choosing the code search moves the focus into the field, so the user can type right away.
    QCOMPARE(QApplication::focusWidget(), form_->Edit1);
    QTest::keyClicks(form_->Edit1, typed);
    QCOMPARE(form_->Button1->isEnabled(), searchOn);
    QVERIFY(form_->Edit1->text().size() <= 7);

    // Taking a character away always fails the test again.
    QTest::keyClick(form_->Edit1, Qt::Key_Backspace);
    CheckStates(*form_, kCodeIncomplete);
}

void SearchWindowTest::codeField_fromCodeRaisesChangeButNotForSameText() {
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);

    // Full-width digits are fourteen bytes and fail at the first.
    form_->Edit1->setText(QStringLiteral("１２３４５６７"));
    QVERIFY(!form_->Button1->isEnabled());
    // Unlike typing, setText() raises textChanged but not textEdited, and the search button has to
    // follow it all the same.
    form_->Edit1->setText(QStringLiteral("1008791"));
    QVERIFY(form_->Button1->isEnabled());
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    CheckStates(*form_, kCodeDone);

    // QLineEdit raises no textChanged when the new text equals the old, so the finished search and
    // its result stay.
    form_->Edit1->setText(QStringLiteral("1008791"));
    CheckStates(*form_, kCodeDone);
    QVERIFY(!form_->Memo1->toPlainText().isEmpty());
}

void SearchWindowTest::codeSearch_severalOfficesOnePerLineCopiedWithCrLf() {
    TypeCode(*form_, QStringLiteral("1008791"));
    CheckStates(*form_, kCodeComplete);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    CheckStates(*form_, kCodeDone);

    const QStringList hits{"東京都千代田区大手町１丁目　見本物産株式会社",
                           "東京都千代田区大手町２丁目　見本生命保険",
                           "東京都千代田区大手町３丁目　見本重工業"};
    // Three blocks for three offices: no line break follows the last one, which would show as an
    // empty fourth block.
    QCOMPARE(form_->Memo1->document()->blockCount(), 3);
    QCOMPARE(form_->Memo1->toPlainText(), hits.join('\n'));
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    // The memo joins its lines with LF alone; the copy has to turn each of them into CR LF.
    QCOMPARE(QApplication::clipboard()->text(), hits.join(QStringLiteral("\r\n")));

    // The memo's own copy, from its pop-up item and from the keys, ends lines the same way.
    const std::vector<std::pair<const char*, std::function<void()>>> copies{
        {"pop-up item", [&] { form_->PopupCopy1->trigger(); }},
        {"Ctrl+C", [&] { QTest::keyClick(form_->Memo1, Qt::Key_C, Qt::ControlModifier); }},
        {"Ctrl+Insert",
         [&] { QTest::keyClick(form_->Memo1, Qt::Key_Insert, Qt::ControlModifier); }},
    };
    for (const auto& [way, copy] : copies) {
        // The copy item depends on focus and selection, as
        // popupItems_followFocusSelectionAndClipboard checks, so both are set up anew for each way
        // of copying.
        form_->Memo1->setFocus();
        form_->Memo1->selectAll();
        // Overwrites the result of the round before; otherwise a way that copies nothing would
        // still pass.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        copy();
        QVERIFY2(QApplication::clipboard()->text() == hits.join(QStringLiteral("\r\n")), way);
    }
    // Part of two lines.
    QTextCursor cursor = form_->Memo1->textCursor();
    // Selects from 4 characters before the end of the first line to 4 positions after it. The line
    // break takes up one of those positions, so 4 characters, the break and 3 characters of the
    // second line are copied.
    cursor.setPosition(hits[0].size() - 4);
    cursor.setPosition(hits[0].size() + 4, QTextCursor::KeepAnchor);
    form_->Memo1->setTextCursor(cursor);
    form_->PopupCopy1->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             hits[0].right(4) + QStringLiteral("\r\n") + hits[1].left(3));
}

void SearchWindowTest::arrowKeys_chooseTheSearchAndMoveTheFocus() {
    // Right after start the first radio button has the focus.
    QTRY_COMPARE(QApplication::focusWidget(), form_->RadioButton1);
    const struct {
        Qt::Key key;
        bool code;  // the code search is chosen afterwards
    } steps[] = {
        {Qt::Key_Down, true},  {Qt::Key_Up, false}, {Qt::Key_Right, true},
        {Qt::Key_Left, false}, {Qt::Key_Up, true},  {Qt::Key_Down, false},
    };
    for (const auto& step : steps) {
        // The radio button now checked is where the arrow is pressed.
        QWidget* from = step.code ? static_cast<QWidget*>(form_->RadioButton1)
                                  : static_cast<QWidget*>(form_->RadioButton2);
        // The step before moved the focus on to the code field or the prefecture box, so it has to
        // be brought back to the checked button. With two buttons in the group, an arrow key in
        // either direction lands on the other one.
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, step.key);
        const QByteArray what = QByteArray::number(static_cast<int>(step.key));
        QVERIFY2(form_->RadioButton2->isChecked() == step.code, what.constData());
        QWidget* target = step.code ? static_cast<QWidget*>(form_->Edit1)
                                    : static_cast<QWidget*>(form_->ComboBox1);
        // The focus must not stay on the newly checked button but go on to the first control of
        // the chosen search.
        QVERIFY2(QApplication::focusWidget() == target, what.constData());
        CheckStates(*form_, step.code ? kCodeIncomplete : kNothingChosen);
    }

    // From the start, Down and the typed code reach the field and search.
    form_->RadioButton1->setFocus(Qt::TabFocusReason);
    // The last step above left the location search chosen, so this Down switches to the code
    // search again.
    QTest::keyClick(form_->RadioButton1, Qt::Key_Down);
    // Sent to whatever has the focus instead of to Edit1 by name, so that the test fails if the
    // focus did not really move.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1008791"));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("1008791"));
    // Return in the code field starts the search without a click on the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    CheckStates(*form_, kCodeDone);
    QCOMPARE(form_->Memo1->document()->blockCount(), 3);
}

void SearchWindowTest::codeSearch_noMatchShowsSentenceAndCopiesIt() {
    TypeCode(*form_, QStringLiteral("9999999"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    const QString sentence = QStringLiteral("該当するデータが見つかりませんでした！");
    QCOMPARE(form_->Memo1->toPlainText(), sentence);
    // The sentence counts as a result like any other: the search is done and the copy button works
    // on it.
    CheckStates(*form_, kCodeDone);
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), sentence);
}

void SearchWindowTest::switchingSearches_resetsEverything() {
    ChooseEntry(*form_, 2, 1, 1);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);

    // Comes from a finished location search with prefecture, city, entry and result set, so there
    // is something to reset in each of them.
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    CheckStates(*form_, kCodeIncomplete);
    QCOMPARE(form_->lastPrefectureIndex, 0);
    QCOMPARE(form_->lastCityIndex, 0);
    for (QComboBox* box : {form_->ComboBox1, form_->ComboBox2, form_->ComboBox3}) {
        QCOMPARE(box->currentIndex(), 0);
    }
    // The later boxes keep their items until a prefecture is chosen again.
    QCOMPARE(form_->ComboBox2->count(), 3);
    QVERIFY(form_->Memo1->toPlainText().isEmpty());
    // The Tab stop moves with the check mark, so Tab reaches the chosen button and skips the
    // other.
    QVERIFY(form_->RadioButton2->focusPolicy() & Qt::TabFocus);
    QVERIFY(!(form_->RadioButton1->focusPolicy() & Qt::TabFocus));

    // This code belongs to a single office in 港区, so the memo shows one line. It also shows that
    // the code search works right after a used location search.
    QTest::keyClicks(form_->Edit1, QStringLiteral("1058790"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("東京都港区芝公園４丁目　見本電機"));

    QTest::mouseClick(form_->RadioButton1, Qt::LeftButton);
    CheckStates(*form_, kNothingChosen);
    QCOMPARE(QApplication::focusWidget(), form_->ComboBox1);
    QVERIFY(form_->Edit1->text().isEmpty());
    QVERIFY(form_->Memo1->toPlainText().isEmpty());
    QCOMPARE(form_->ComboBox1->currentIndex(), 0);

    // Back in the code search, the field starts empty.
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QVERIFY(form_->Edit1->text().isEmpty());
    CheckStates(*form_, kCodeIncomplete);
}

void SearchWindowTest::radioButtons_takeAClickOverTheirWholeWidth() {
    // The rightmost pixels lie beyond the text, where only the mark and text took a click.
    for (QRadioButton* button : {form_->RadioButton2, form_->RadioButton1}) {
        // Two pixels in from the right edge, at half height. RadioButton2 goes first because
        // RadioButton1 is checked from the start, and clicking it then would prove nothing.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(button->width() - 2, button->height() / 2));
        QVERIFY2(button->isChecked(), qPrintable(button->objectName()));
    }
}

void SearchWindowTest::clickingCheckedRadio_changesNothing() {
    ChooseEntry(*form_, 1, 1, 1);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    // A click on the button that is already checked must not run the reset that a real switch
    // brings, so the result stays.
    QTest::mouseClick(form_->RadioButton1, Qt::LeftButton);
    CheckStates(*form_, kLocationDone);
    QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("0608790"));

    // Five digits leave the code unfinished. The second click on the checked button must keep
    // them, whereas a switch from the other search empties the field.
    TypeCode(*form_, QStringLiteral("10087"));
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("10087"));
    CheckStates(*form_, kCodeIncomplete);
}

void SearchWindowTest::popupItems_followFocusSelectionAndClipboard() {
    // Focus on a control that is not an edit control.
    QApplication::clipboard()->setText(QStringLiteral("1008791"));
    QCOMPARE(QApplication::focusWidget(), form_->RadioButton1);
    // The clipboard holds text here, so it is the focus on a radio button that keeps the paste
    // item off.
    QVERIFY(!form_->PopupPaste1->isEnabled());
    QVERIFY(!form_->PopupCopy1->isEnabled());

    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form_->Edit1);
    QVERIFY(form_->PopupPaste1->isEnabled());
    QApplication::clipboard()->clear();
    QVERIFY(!form_->PopupPaste1->isEnabled());
    // Any text turns the paste item on, even one that is no valid code; testing the code is left
    // to the field's change handling.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    QVERIFY(form_->PopupPaste1->isEnabled());

    QTest::keyClicks(form_->Edit1, QStringLiteral("1008791"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    form_->Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form_->Memo1);
    // The memo has the focus but no selection yet, so there is nothing to copy.
    QVERIFY(!form_->PopupCopy1->isEnabled());
    QVERIFY(!form_->PopupPaste1->isEnabled());  // the memo is read-only
    // Extends the selection from the start of the memo to the end of its first line, so of the
    // three offices found the first alone is copied below.
    QTest::keyClick(form_->Memo1, Qt::Key_End, Qt::ShiftModifier);
    QVERIFY(form_->PopupCopy1->isEnabled());

    form_->PopupCopy1->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("東京都千代田区大手町１丁目　見本物産株式会社"));
}

void SearchWindowTest::popupMenus_offerOnlyTheirOneItem() {
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    // The clipboard needs text, or the paste item would be disabled and the check on enabled would
    // fail.
    QApplication::clipboard()->setText(QStringLiteral("1"));

    QStringList offered;
    bool enabled = false;
    // The menu runs its own event loop while sendEvent() waits, so it has to be read and closed
    // from a timer queued beforehand. With the window as context object, the timer is dropped if
    // the window goes first.
    QTimer::singleShot(0, form_.get(), [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) offered << a->text();
            // value(0) gives a null pointer for an empty menu, so the test then fails at the
            // comparison below instead of crashing.
            enabled = menu->actions().value(0) && menu->actions().value(0)->isEnabled();
            menu->close();
        }
    });
    const QPoint at = form_->Edit1->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, form_->Edit1->mapToGlobal(at));
    QApplication::sendEvent(form_->Edit1, &event);
    QCOMPARE(offered, QStringList{"貼り付け(&P)"});
    QVERIFY(enabled);
    // The menu was closed without a choice, so nothing may have been pasted.
    QVERIFY(form_->Edit1->text().isEmpty());

    form_->Edit1->setText(QStringLiteral("1008791"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    // Emptied so that the item of the first menu cannot pass for that of the second.
    offered.clear();
    QTimer::singleShot(0, form_.get(), [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) offered << a->text();
            menu->close();
        }
    });
    // A scroll area such as the memo receives its mouse and context menu events through the
    // viewport, so the event is sent there with viewport coordinates.
    QWidget* viewport = form_->Memo1->viewport();
    const QPoint memoAt = viewport->rect().center();
    QContextMenuEvent memoEvent(QContextMenuEvent::Mouse, memoAt, viewport->mapToGlobal(memoAt));
    QApplication::sendEvent(viewport, &memoEvent);
    QCOMPARE(offered, QStringList{"コピー(&C)"});
}

void SearchWindowTest::pasteThroughPopup_raisesCodeChange() {
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QApplication::clipboard()->setText(QStringLiteral("1008791"));
    // Triggers the action directly, without opening the menu. The pasted text has to pass the same
    // test as typed text, so seven digits turn the search on.
    form_->PopupPaste1->trigger();
    QCOMPARE(form_->Edit1->text(), QStringLiteral("1008791"));
    CheckStates(*form_, kCodeComplete);
}

void SearchWindowTest::shortcuts_exitFromCodeField() {
    TypeCode(*form_, QStringLiteral("100"));
    QVERIFY(!folder_->app().Terminated());
    // With the focus in a text field the key could be taken by the field itself; it has to reach
    // the Exit1 shortcut and leave the field's text as it was.
    QTest::keyClick(form_->Edit1, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(folder_->app().Terminated());
    // The window itself stays; the loop ends and start-up destroys it.
    QVERIFY(form_->isVisible());
    QCOMPARE(form_->Edit1->text(), QStringLiteral("100"));
}

void SearchWindowTest::shortcuts_aboutFromCodeFieldAndMemo() {
    TAboutBox about(nullptr);
    // The window opens its about dialog through this global pointer, so it must be set before the
    // shortcut is pressed.
    AboutBox = &about;

    int opened = 0;
    // Has to be called before each key press, because the press does not return while the dialog
    // is open. opened goes up just when the dialog really is the active modal window; in the other
    // case done(0) makes sure it does not stay open and block the test.
    const auto closeWhenShown = [&] {
        QTimer::singleShot(0, &about, [&] {
            if (QApplication::activeModalWidget() == &about) {
                ++opened;
                QTest::keyClick(&about, Qt::Key_Return);
            } else {
                about.done(0);
            }
        });
    };

    TypeCode(*form_, QStringLiteral("1008791"));
    // With the whole code selected, a letter typed into the field would replace it, and the text
    // comparison below would notice.
    form_->Edit1->selectAll();
    closeWhenShown();
    QTest::keyClick(form_->Edit1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(opened, 1);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("1008791"));

    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    // Closing the dialog need not make the main window active again at once, so this is asked for
    // and awaited before the focus is set.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form_->Memo1);
    closeWhenShown();
    QTest::keyClick(form_->Memo1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(opened, 2);
    // Ctrl+A is also the usual key for selecting all text. An empty selection shows that the
    // shortcut got the key and the memo did not.
    QVERIFY(!form_->Memo1->textCursor().hasSelection());
    // The dialog is a local variable, so the global must be cleared before it goes out of scope.
    AboutBox = nullptr;
}

void SearchWindowTest::toolButtons_exitAndAbout() {
    TAboutBox about(nullptr);
    AboutBox = &about;
    bool shown = false;
    QTimer::singleShot(0, &about, [&] {
        // Recorded before the click on OK, which closes the dialog and ends its modal state.
        shown = QApplication::activeModalWidget() == &about;
        about.OKButton->click();
    });
    QTest::mouseClick(form_->ToolButton2, Qt::LeftButton);
    QVERIFY(shown);
    AboutBox = nullptr;

    QTest::mouseClick(form_->ToolButton1, Qt::LeftButton);
    QVERIFY(folder_->app().Terminated());
}

void SearchWindowTest::latestEdition_data() {
    QTest::addColumn<QByteArray>("checker");  // the version checker's script; empty: none
    QTest::addColumn<bool>("errorBox");
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("itemEnabled");
    // Quoted for the shell, which fills in the variable when the script runs; latestEdition()
    // points it to a temporary folder before that.
    const QByteArray folder = "\"$XDG_RUNTIME_DIR/sorvinda_2\"";
    QTest::newRow("checker missing") << QByteArray() << true << true << true;
    // The scripts play the checker's part in the handshake: removing sorvinda_2 means that there
    // is nothing to update, and the window stays open without a box.
    QTest::newRow("no newer edition") << "#!/bin/sh\nrm -r " + folder + "\n"
                                      << false << true << true;
    // An update directory inside sorvinda_2 announces an update: the window closes and the menu
    // item goes off. mkdir without -p needs sorvinda_2 to exist, so the window must have made it
    // before it starts the checker.
    QTest::newRow("update coming") << "#!/bin/sh\nmkdir " + folder + "/update\n"
                                   << false << false << false;
}

void SearchWindowTest::latestEdition() {
    QFETCH(QByteArray, checker);
    QFETCH(bool, errorBox);
    QFETCH(bool, windowOpen);
    QFETCH(bool, itemEnabled);
    if (!checker.isEmpty()) {
        QVERIFY(QDir().mkpath(QString::fromStdString(folder_->path() + "/sub_program")));
        QFile script(QString::fromStdString(folder_->path() + "/sub_program/version_checker"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(checker);
        // Closed before it is run: Linux refuses to execute a file that is still open for writing,
        // and unwritten data could be missing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
    }
    // The handshake happens in a private temporary folder of the test's own, and the checker
    // is started relative to the working directory, which start-up makes the program folder.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Environment and working directory belong to the whole process, so both are saved here and
    // put back for the tests that follow.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QString savedDir = QDir::currentPath();
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QDir::setCurrent(QString::fromStdString(folder_->path()));

    form_->LatestEdition1->trigger();

    // The result of the handshake is settled when trigger() returns. Restoring comes before the
    // checks, because a failed one leaves the function at once and would skip it.
    QDir::setCurrent(savedDir);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);

    QCOMPARE(folder_->boxes().size(), std::size_t(errorBox ? 1 : 0));
    if (errorBox) {
        const auto& box = folder_->boxes().front();
        QCOMPARE(QString::fromStdString(box.text),
                 QStringLiteral("問題が発生したため、「最新版の確認と更新」処理を中止します！"));
        QCOMPARE(QString::fromStdString(box.caption), QStringLiteral("エラー"));
        QCOMPARE(box.owner, static_cast<QWidget*>(form_.get()));
        QVERIFY(box.flags & platform::MB_ICONERROR);
    }
    QCOMPARE(form_->isVisible(), windowOpen);
    QCOMPARE(form_->LatestEdition1->isEnabled(), itemEnabled);
}

void SearchWindowTest::nationalList_bothSearches() {
    const std::string national = std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV";
    // The list is optional input, so its absence skips this test instead of failing it.
    if (!std::filesystem::exists(national)) QSKIP("the national list is not beside the project");
    // init() has already written a sample list under this name, so the copy needs
    // overwrite_existing; without it copy_file would throw.
    QVERIFY(Reopen([&national](ProgramFolder& folder) {
        std::filesystem::copy_file(national, folder.DataPath("JIGYOSYO.CSV"),
                                   std::filesystem::copy_options::overwrite_existing);
    }));
    // The 47 prefectures and the "none" item at index 0, which puts 東京都, the thirteenth, at index
    // 13.
    QCOMPARE(form_->ComboBox1->count(), 48);
    QCOMPARE(form_->ComboBox1->itemText(13), QStringLiteral("東京都"));

    Choose(form_->ComboBox1, 13);
    QVERIFY(form_->ComboBox2->count() > 20);
    Choose(form_->ComboBox2, 1);
    QVERIFY(form_->ComboBox3->count() > 1);
    Choose(form_->ComboBox3, 1);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    const QString code = form_->Memo1->toPlainText();
    // Exactly one code, with no line break after it.
    QCOMPARE(code.size(), 7);

    // The code found leads back to the office chosen.
    const QString place = form_->ComboBox1->currentText() + form_->ComboBox2->currentText() +
                          form_->ComboBox3->currentText();
    TypeCode(*form_, code);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(form_->Memo1->toPlainText().split('\n').contains(place));

    // The code search is still chosen from before, so setting the text is enough to make the
    // button ready for a second search.
    form_->Edit1->setText(QStringLiteral("1038203"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Memo1->document()->blockCount(), 8);
    QVERIFY(folder_->boxes().empty());
}
