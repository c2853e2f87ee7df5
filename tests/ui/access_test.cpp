/*
 * Checks what the main window and the about box give a screen reader and a keyboard user: names
 * and descriptions, the pasting of postal codes, Enter as a search key, tooltips, icons at two
 * densities, the group box frame and the announcer's texts. The tests that use the main form fill
 * a ProgramFolder with sample records first, then open the form and drive it with key, mouse and
 * drop events. Results are read back from the widgets, from their QAccessible interfaces or from
 * rendered pixels. The announcer tests do without the form: they build a small window of their own
 * and collect what was announced in a Told object.
 */
#include "access_test.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "test_support.h"
#include "told.h"
#include "ui/Announcer.h"
#include "ui/CodePaste.h"
#include "ui/IconFiles.h"
#include "ui/ListPopupStyle.h"
#include "ui/Resources.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "window_driver.h"

using namespace ui_test;

namespace {

// Asks the accessibility interface rather than the widget, so a test sees what a screen reader
// would. The placeholder lets a failed comparison tell a missing interface from an empty name.
QString Name(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face != nullptr ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Without an interface the result is empty, which the description check in CheckNames reports as a
// failure.
QString Description(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face != nullptr ? face->text(QAccessible::Description) : QString();
}

struct Named {
    QWidget* widget;
    QString name;
    // True demands a description that is not empty, whatever its wording; false leaves the
    // description unchecked.
    bool described;
};

// Every component of a form that is a widget has a name a screen reader can read.
void CheckAllNamed(QWidget* form) {
    // Components are told from helper widgets by the capital letter their object name starts with:
    // "ComboBox1" is checked, while a nameless child or one called "qt_..." is passed over. A
    // failed QVERIFY2 marks the running test as failed but returns from this helper alone, so the
    // caller goes on.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QString object = w->objectName();
        if (object.isEmpty() || object.startsWith(QLatin1String("qt_")) || !object[0].isUpper()) {
            continue;
        }
        QVERIFY2(!Name(w).isEmpty(), qPrintable(object));
    }
}

void CheckNames(const std::vector<Named>& table) {
    for (const Named& n : table) {
        // Held in a local because the message pointer taken from it below has to stay valid until
        // the check is done.
        const QByteArray what = n.widget->objectName().toUtf8();
        QCOMPARE(Name(n.widget), n.name);
        if (n.described) QVERIFY2(!Description(n.widget).isEmpty(), what.constData());
    }
}

// Sends what reaches a field when text is dropped on it.
void Drop(QWidget* field, const QString& text) {
    // The data can live on the stack because sendEvent runs the field's handlers before it
    // returns. The enter event goes first, as in a real drag, and both events point at the middle
    // of the field.
    QMimeData data;
    data.setText(text);
    const QPointF at = QRectF(field->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
}

}  // namespace

void AccessTest::windowNames() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    TForm1& f = *form;

    // A caption and the control it names share one accessible name, as Label1 and ComboBox1 do.
    // Label5 is different: it is a second caption of Edit1, whose name stays the text of Label4.
    // Menus and captions are listed with false, so no description is asked of them.
    CheckNames({
        {f.ToolBar1, "ツールバー", true},
        {f.ToolButton1, "終了", true},
        {f.ToolButton2, "本アプリケーションについて", true},
        {f.GroupBox1, "検索処理", true},
        {f.RadioButton1, "所在地および事業所名から郵便番号を探す", true},
        {f.Label1, "都道府県：", false},
        {f.ComboBox1, "都道府県：", true},
        {f.Label2, "市区町村：", false},
        {f.ComboBox2, "市区町村：", true},
        {f.Label3, "町域以下および事業所：", false},
        {f.ComboBox3, "町域以下および事業所：", true},
        {f.RadioButton2, "郵便番号から所在地および事業所名を探す", true},
        {f.Label4, "郵便番号：", false},
        {f.Edit1, "郵便番号：", true},
        {f.Label5, "※ハイフンを入れずに7桁の数字を入力", false},
        {f.Button1, "検索", true},
        {f.Label6, "検索結果：", false},
        {f.Memo1, "検索結果：", true},
        {f.Button2, "検索結果のコピー", true},
        {f.Bevel1, "区切り線", true},
        {f.MainMenu1, "メインメニュー", false},
        {f.File1, "ファイル", false},
        {f.Help1, "ヘルプ", false},
        {f.PopupMenu1, "郵便番号のメニュー", false},
        {f.PopupMenu2, "検索結果のメニュー", false},
    });
    CheckAllNamed(form.get());
    // The toolbar's description names each of its buttons.
    int buttons = 0;
    // A toolbar also holds buttons that are not shown, such as Qt's own extension button, so
    // hidden ones are skipped.
    for (QToolButton* button : f.ToolBar1->findChildren<QToolButton*>()) {
        if (!button->isVisible()) continue;
        QVERIFY2(Description(f.ToolBar1).contains(Name(button)), qPrintable(Name(button)));
        ++buttons;
    }
    // Keeps the loop above from passing when it found no visible button to check.
    QCOMPARE(buttons, 3);

    // Each caption is the buddy of what it names, and no caption gained a mnemonic.
    const std::vector<std::pair<QLabel*, QWidget*>> buddies{
        {f.Label1, f.ComboBox1}, {f.Label2, f.ComboBox2}, {f.Label3, f.ComboBox3},
        {f.Label4, f.Edit1},     {f.Label5, f.Edit1},     {f.Label6, f.Memo1},
    };
    for (const auto& [label, control] : buddies) {
        QCOMPARE(label->buddy(), control);
        QVERIFY(!label->text().contains(QLatin1Char('&')));
    }
    // The field's caption is what a screen reader reports as its label.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(f.Edit1);
    // Edit1 is the buddy of both Label4 and Label5, so the relations are searched for Label4
    // instead of expecting a single entry.
    bool labelled = false;
    for (const auto& [face, relation] : edit->relations(QAccessible::Label)) {
        if (face->object() == f.Label4) labelled = true;
    }
    QVERIFY(labelled);
    // The toolbar's buttons still show nothing but their pictures.
    QVERIFY(f.ToolButton1->text().isEmpty());
    QCOMPARE(f.ToolButton1->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// The name has to stay the caption while the value follows the choice. One interface is fetched at
// the start and asked again after each change, as a screen reader that holds on to it would do.
void AccessTest::dropDownNamesStayWhenTheChoiceChanges() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form->ComboBox1);
    QCOMPARE(box->role(), QAccessible::ComboBox);
    // Before anything is chosen, the value reported is the kNone entry.
    QCOMPARE(box->text(QAccessible::Value), kNone);

    Choose(form->ComboBox1, 2);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("都道府県："));
    QCOMPARE(box->text(QAccessible::Value), QStringLiteral("東京都"));
    // The list can still be opened from the reader, and its rows are reachable.
    QVERIFY(box->actionInterface() != nullptr);
    QVERIFY(box->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    // The single child is the list's view, and child() and indexOfChild() have to agree so that a
    // reader can go down to the rows and find its way back.
    QCOMPARE(box->childCount(), 1);
    QCOMPARE(box->child(0)->object(), form->ComboBox1->view());
    QCOMPARE(box->indexOfChild(box->child(0)), 0);
    box->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // Showing and hiding may take a few turns of the event loop, so visibility is waited for
    // before the expanded or collapsed state is read.
    QTRY_VERIFY(form->ComboBox1->view()->isVisible());
    QVERIFY(box->state().expanded);
    form->ComboBox1->hidePopup();
    QTRY_VERIFY(!form->ComboBox1->view()->isVisible());
    QVERIFY(box->state().collapsed);

    // A list nobody named is still known by its chosen item.
    QComboBox plain;
    // The first item added to an empty QComboBox becomes the current one. With no accessible name
    // set, its text has to serve as the name.
    plain.addItem(QStringLiteral("first"));
    QCOMPARE(Name(&plain), QStringLiteral("first"));
}

void AccessTest::aboutBoxNames() {
    ProgramFolder folder;
    folder.WriteAbout("Version 1.0\nDB 2020\n");
    TAboutBox box(nullptr);
    CheckNames({
        {&box, "本アプリケーションについて", false},
        {box.Panel1, "プログラムの情報", false},
        {box.ProgramIcon, "プログラムのアイコン", true},
        {box.ProductName, "Sorvinda", true},
        {box.Version, "Version 1.0", true},
        {box.Comments, "DB 2020", true},
        {box.Copyright, box.Copyright->text(), true},
        {box.OKButton, "閉じる", true},
    });
    CheckAllNamed(&box);
}

void AccessTest::pastedCode_data() {
    // "pasted" is the raw text and "field" what Edit1 holds afterwards. "code" tells whether the
    // text counts as a postal code, which decides both the result of Normalise and whether the
    // search button comes on.
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("code");
    // Codes as they are written on paper and pages.
    QTest::newRow("plain code") << QStringLiteral("1008321") << QStringLiteral("1008321") << true;
    QTest::newRow("hyphen") << QStringLiteral("100-8321") << QStringLiteral("1008321") << true;
    QTest::newRow("postal mark and hyphen")
        << QStringLiteral("〒100-8321") << QStringLiteral("1008321") << true;
    QTest::newRow("full-width digits")
        << QStringLiteral("１００８３２１") << QStringLiteral("1008321") << true;
    QTest::newRow("full-width mark, digits and hyphen")
        << QStringLiteral("〒１００－８３２１") << QStringLiteral("1008321") << true;
    QTest::newRow("blanks around mark and code")
        << QStringLiteral(" 〒 100-8321 \n") << QStringLiteral("1008321") << true;
    QTest::newRow("ideographic spaces")
        << QStringLiteral("\u3000１００－８３２１\u3000") << QStringLiteral("1008321") << true;
    // NFKC turns "①" into "1", so the seven characters become 1008321.
    QTest::newRow("circled digit is a digit after NFKC")
        << QStringLiteral("①008321") << QStringLiteral("1008321") << true;
    // U+3036 is the postal mark in a circle; its NFKC form is the plain mark 〒.
    QTest::newRow("circled postal mark")
        << QStringLiteral("\u3036100-8321") << QStringLiteral("1008321") << true;
    // Anything else goes in as before, cut at seven characters.
    QTest::newRow("hyphen in the wrong place")
        << QStringLiteral("10-08321") << QStringLiteral("10-0832") << false;
    // Nine characters, and the second hyphen keeps them from being a code, so the raw text is cut
    // after seven: "100--83".
    QTest::newRow("two hyphens") << QStringLiteral("100--8321") << QStringLiteral("100--83")
                                 << false;
    // Eight digits are not shortened to a valid code; the raw text is cut, hyphen included, which
    // leaves six digits in the field.
    QTest::newRow("eight digits") << QStringLiteral("100-83210") << QStringLiteral("100-832")
                                  << false;
    // One leading mark is accepted, two are not. Both stay in the field and use up two of its
    // seven places.
    QTest::newRow("two postal marks")
        << QStringLiteral("〒〒1008321") << QStringLiteral("〒〒10083") << false;
    QTest::newRow("blank inside") << QStringLiteral("100 8321") << QStringLiteral("100 832")
                                  << false;
    QTest::newRow("other hyphen sign")
        << QStringLiteral("100\u20108321") << QStringLiteral("1008321") << true;
    QTest::newRow("long-vowel mark of the input method")
        << QStringLiteral("〒１００ー８７９１") << QStringLiteral("1008791") << true;
    QTest::newRow("half-width long-vowel mark")
        << QStringLiteral("100ｰ8791") << QStringLiteral("1008791") << true;
    QTest::newRow("horizontal bar")
        << QStringLiteral("100―8791") << QStringLiteral("1008791") << true;
    QTest::newRow("minus sign") << QStringLiteral("100−8791") << QStringLiteral("1008791") << true;
    // Unlike the dashes and long-vowel marks above, this sign does not count as a hyphen between
    // the third and fourth digit.
    QTest::newRow("wave dash is no hyphen")
        << QStringLiteral("100〜8791") << QStringLiteral("100〜879") << false;
    // These are decimal digits in Unicode and NFKC leaves them as they are, so a general digit
    // test would let them through. All seven fit, so the field shows them uncut while the search
    // button has to stay off.
    QTest::newRow("digits of another script")
        << QStringLiteral("١٠٠٨٣٢١") << QStringLiteral("١٠٠٨٣٢١") << false;
    QTest::newRow("six digits") << QStringLiteral("〒100-832") << QStringLiteral("〒100-83")
                                << false;
    QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("abc") << false;
}

void AccessTest::pastedCode() {
    QFETCH(QString, pasted);
    QFETCH(QString, field);
    QFETCH(bool, code);
    // An empty result from Normalise stands for "not a code"; it does not hand back the raw text.
    QCOMPARE(CodePaste::Normalise(pasted), code ? field : QString());

    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
    QLineEdit* edit = form->Edit1;
    // Choosing the search by code has to put the focus in the field by itself; the test does not
    // set it.
    QVERIFY(edit->hasFocus());

    // Every way text reaches the field: the keys, the edit action, the pop-up item, a drop.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"Ctrl+V", [&] { QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [&] { QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"edit action", [&] { form->EditPaste1->trigger(); }},
        {"pop-up item", [&] { form->PopupPaste1->trigger(); }},
        {"drop", [&] { Drop(edit, pasted); }},
    };
    for (const auto& [way, paste] : ways) {
        // Starting each way from an empty field keeps one way's result from being taken for the
        // next one's.
        edit->clear();
        QApplication::clipboard()->setText(pasted);
        // An action that is switched off ignores trigger(), so the paste action has to have
        // noticed the new clipboard text before it is used.
        QTRY_VERIFY(form->EditPaste1->isEnabled());
        paste();
        QVERIFY2(edit->text() == field, way);
        // Being seven characters long is not enough: the row with digits of another script fills
        // the field and still expects the button to be off.
        QVERIFY2(form->Button1->isEnabled() == code, way);
    }
    // A middle click pastes the selection, a second clipboard that not every platform has. Where
    // it is missing, this way is left out.
    if (QApplication::clipboard()->supportsSelection()) {
        edit->clear();
        QApplication::clipboard()->setText(pasted, QClipboard::Selection);
        QTest::mouseClick(edit, Qt::MiddleButton);
        QCOMPARE(edit->text(), field);
    }
}

// A pasted code takes the place of the whole field, while other text is inserted at the cursor.
// The field starts with "12" so that the two can be told apart.
void AccessTest::pastedCode_replacesWhatTheFieldHeld() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    TypeCode(*form, QStringLiteral("12"));
    QApplication::clipboard()->setText(QStringLiteral("〒100-8791"));
    QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
    // Inserting at the cursor would have left the "12" in front.
    QCOMPARE(form->Edit1->text(), QStringLiteral("1008791"));
    CheckStates(*form, kCodeComplete);
    // One undo step brings back what was there.
    QTest::keyClick(form->Edit1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->Edit1->text(), QStringLiteral("12"));
    CheckStates(*form, kCodeIncomplete);

    // Text that is no code is put at the cursor, as before.
    QTest::keyClick(form->Edit1, Qt::Key_End);
    QApplication::clipboard()->setText(QStringLiteral("34"));
    QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form->Edit1->text(), QStringLiteral("1234"));
    // Taking in a nine-character text such as "〒100-8791" must not leave the length limit changed.
    QCOMPARE(form->Edit1->maxLength(), 7);
}

// Normalising belongs to pasting. Typed by hand, the hyphen stays and takes one of the seven
// places, so the last "1" of "100-8321" no longer fits and the code stays incomplete.
void AccessTest::typingIsNotNormalised() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    TypeCode(*form, QStringLiteral("100-8321"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("100-832"));
    CheckStates(*form, kCodeIncomplete);
}

void AccessTest::enter_searchesOnlyWhenSearchIsOn() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    // Counting the button's clicks shows that Enter goes through the button, and so follows its
    // enabled state.
    QSignalSpy searches(form->Button1, &QPushButton::clicked);

    // Six digits, one short of a code, so the button is off and Enter must leave the result field
    // empty.
    TypeCode(*form, QStringLiteral("100879"));
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(searches.count(), 0);
    CheckStates(*form, kCodeIncomplete);
    QVERIFY(form->Memo1->toPlainText().isEmpty());

    // The seventh digit makes the code 1008791 complete and turns the button on.
    QTest::keyClicks(form->Edit1, QStringLiteral("1"));
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(searches.count(), 1);
    CheckStates(*form, kCodeDone);
    QCOMPARE(form->Memo1->toPlainText().split(QLatin1Char('\n')).size(), 3);
    QCOMPARE(QApplication::focusWidget(), form->Edit1);

    // After the search the button is off again, so Enter does nothing more.
    const QString shown = form->Memo1->toPlainText();
    QTest::keyClick(form->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(searches.count(), 1);
    QCOMPARE(form->Memo1->toPlainText(), shown);
    CheckStates(*form, kCodeDone);

    // The keypad's Enter searches as well.
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    // Backspace and "0" turn 1008791 into 1008790. The changed code switches the button on again,
    // and as no sample record has it, the message for an empty result appears.
    QTest::keyClicks(form->Edit1, QStringLiteral("0"));
    QVERIFY(form->Button1->isEnabled());
    QTest::keyClick(form->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(searches.count(), 2);
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("該当するデータが見つかりませんでした！"));
}

// An entry too long for the closed box can be read in full from its tooltip, so rows and box have
// to carry the whole text. The extra record's name holds 60 letters to give such an entry.
void AccessTest::officeTooltips_showTheWholeEntry() {
    ProgramFolder folder;
    const std::string longName(60, 'x');
    auto records = SampleRecords();
    records.push_back(
        Record("見本" + longName + "株式会社", "北海道", "函館市", "若松町", "１丁目", "0408791"));
    folder.WriteSource(records);
    auto form = OpenWindow();
    QVERIFY(form);
    QCOMPARE(form->ComboBox3->toolTip(), kNone);

    Choose(form->ComboBox1, 1);
    Choose(form->ComboBox2, 2);
    QComboBox* box = form->ComboBox3;
    QCOMPARE(box->count(), 3);
    for (int i = 0; i < box->count(); ++i) {
        QCOMPARE(box->itemData(i, Qt::ToolTipRole).toString(), box->itemText(i));
        // The same row is read through the view's model too, since that is where the open list
        // takes its tooltips from.
        const QModelIndex row = box->view()->model()->index(i, box->modelColumn());
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), box->itemText(i));
    }
    int longRow = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).contains(QString::fromStdString(longName))) longRow = i;
    }
    // -1 means that no row holds the long name; row 0 is not accepted either.
    QVERIFY(longRow > 0);
    QCOMPARE(box->toolTip(), kNone);
    Choose(box, longRow);
    QCOMPARE(box->toolTip(), box->itemText(longRow));
    QVERIFY(box->toolTip().endsWith(QStringLiteral("株式会社")));

    // Another city refills the list; the rows and the box follow.
    Choose(form->ComboBox2, 1);
    QCOMPARE(box->toolTip(), kNone);
    for (int i = 0; i < box->count(); ++i) {
        QCOMPARE(box->itemData(i, Qt::ToolTipRole).toString(), box->itemText(i));
    }
    // Shown in the closed box, a long entry ends in "…" after a whole character.
    QVERIFY(dynamic_cast<ListPopupStyle*>(box->style()) != nullptr);
    // Eighty full-width characters, meant to be too long even for the widest case of 600 pixels,
    // so that each width in the loop has to cut.
    const QString entry = QStringLiteral("若松町１丁目　見本商事株式会社　函館支店").repeated(4);
    const QFontMetrics metrics(box->font());
    for (const int width : {60, 200, 333, 600}) {
        const QString shown = ListPopupStyle::Elided(entry, metrics, width);
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // Without the "…" the rest has to be an unchanged start of the entry. A high surrogate at
        // its end would be one half of a character stored in two units.
        const QString kept = shown.chopped(1);
        QVERIFY(entry.startsWith(kept));
        QVERIFY(!kept.isEmpty() && !kept.back().isHighSurrogate());
    }
    // Text that fits comes back as it was, without "…".
    QCOMPARE(ListPopupStyle::Elided(QStringLiteral("見本"), metrics, 600), QStringLiteral("見本"));

    // The other lists have no tooltip.
    QVERIFY(form->ComboBox1->toolTip().isEmpty());
    QVERIFY(form->ComboBox2->toolTip().isEmpty());
}

namespace {

// Brings an image to one pixel format and a ratio of 1, so that a comparison depends on size and
// pixels. Resetting the ratio does not resample: a 32 by 32 drawing made for twice the density
// stays 32 by 32.
QImage Argb(const QImage& image) {
    QImage plain = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    plain.setDevicePixelRatio(1);
    return plain;
}

QImage Plain(const QPixmap& pixmap) {
    return Argb(pixmap.toImage());
}

}  // namespace

void AccessTest::pictures_drawnForTwiceTheDensity() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    const QImage exit = Argb(QImage(QStringLiteral(":/sorvinda/icons/exit.png")));
    const QImage exit2 = Argb(QImage(QStringLiteral(":/sorvinda/icons/exit@2x.png")));
    const QImage about = Argb(QImage(QStringLiteral(":/sorvinda/icons/about.png")));
    const QImage about2 = Argb(QImage(QStringLiteral(":/sorvinda/icons/about@2x.png")));
    QCOMPARE(exit.size(), QSize(16, 16));
    QCOMPARE(exit2.size(), QSize(32, 32));
    QCOMPARE(about2.size(), QSize(32, 32));
    // A tool button and the menu action for the same command have to show the same pair of
    // drawings.
    const std::vector<std::tuple<QIcon, QImage, QImage>> pictures{
        {form->ToolButton1->icon(), exit, exit2},
        {form->Exit1->icon(), exit, exit2},
        {form->ToolButton2->icon(), about, about2},
        {form->About1->icon(), about, about2},
    };
    for (const auto& [icon, small, large] : pictures) {
        QCOMPARE(Plain(icon.pixmap(QSize(16, 16), 1.0)), small);
        // 16 logical pixels at ratio 2 are 32 real ones. They have to match the @2x file pixel for
        // pixel, which the small drawing scaled up would not.
        QCOMPARE(Plain(icon.pixmap(QSize(16, 16), 2.0)), large);
    }
    QCOMPARE(form->ToolButton1->iconSize(), QSize(16, 16));

    const QIcon application = ui::ApplicationIcon();
    QCOMPARE(application.availableSizes(),
             (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {256, 256}}));
    QCOMPARE(Plain(application.pixmap(QSize(16, 16), 2.0)),
             Argb(QImage(QStringLiteral(":/sorvinda/icons/sorvinda-32.png"))));
    QCOMPARE(application.pixmap(QSize(256, 256)).size(), QSize(256, 256));
}

void AccessTest::iconFiles_readEachSizeWhenWanted() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each file is filled with one colour, so the colour of a pixmap tells which file it was drawn
    // from.
    const auto write = [&](int size, Qt::GlobalColor colour) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        QVERIFY(image.save(dir.filePath(QStringLiteral("%1.png").arg(size))));
    };
    write(16, Qt::red);
    write(32, Qt::green);
    write(256, Qt::blue);
    // The sizes are given out of order on purpose; availableSizes() further down expects them
    // ascending. The QIcon takes ownership of the engine.
    const QIcon icon(new IconFiles({{256, dir.filePath(QStringLiteral("256.png"))},
                                    {16, dir.filePath(QStringLiteral("16.png"))},
                                    {32, dir.filePath(QStringLiteral("32.png"))}}));
    // One pixel is enough because the drawings are evenly filled, and scaling does not change
    // that.
    const auto colour = [](const QPixmap& p) { return QColor(p.toImage().pixel(0, 0)); };

    QCOMPARE(colour(icon.pixmap(16)), QColor(Qt::red));
    QCOMPARE(icon.pixmap(16).size(), QSize(16, 16));
    // Made after the icon: only a file read when its size is first asked for shows it.
    write(256, Qt::yellow);
    QCOMPARE(colour(icon.pixmap(256)), QColor(Qt::yellow));
    // Once read, a size is kept.
    write(256, Qt::blue);
    QCOMPARE(colour(icon.pixmap(256)), QColor(Qt::yellow));

    // Twice the density takes the drawing made for it.
    const QPixmap twice = icon.pixmap(QSize(16, 16), 2.0);
    QCOMPARE(twice.size(), QSize(32, 32));
    QCOMPARE(colour(twice), QColor(Qt::green));
    // Between sizes, the next larger drawing made smaller; past the largest, the largest.
    QCOMPARE(icon.pixmap(64).size(), QSize(64, 64));
    // 64 lies between 32 and 256, so the 256 drawing is shrunk, in the yellow that was kept. In
    // the same way 20 takes the 32 drawing, which is green.
    QCOMPARE(colour(icon.pixmap(64)), QColor(Qt::yellow));
    QCOMPARE(icon.pixmap(20).size(), QSize(20, 20));
    QCOMPARE(colour(icon.pixmap(20)), QColor(Qt::green));
    // Beyond the largest file nothing is scaled up: a request for 512 is answered with 256.
    QCOMPARE(icon.actualSize(QSize(512, 512)), QSize(256, 256));
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {256, 256}}));
    // A greyed picture is made from the same drawing.
    QVERIFY(!icon.pixmap(QSize(16, 16), QIcon::Disabled).isNull());
    // With no files at all the icon counts as null, so callers can test for it in the usual way.
    QVERIFY(QIcon(new IconFiles({})).isNull());
}

void AccessTest::groupBoxLine_clearsTheFirstRadioButton() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    auto form = OpenWindow();
    QVERIFY(form);
    QGroupBox* group = form->GroupBox1;
    QCOMPARE(group->geometry(), QRect(16, 32, 664, 378));
    QCOMPARE(form->RadioButton1->geometry(), QRect(16, 16, 249, 17));

    const QImage picture = Argb(group->grab().toImage());
    const QColor background = group->palette().color(QPalette::Window);
    // A pixel belongs to a line when its lightness, on a scale of 0 to 255, differs from the
    // window colour by more than 12. Smaller differences pass as background.
    const auto isLine = [&](int x, int y) {
        const QColor c(picture.pixel(x, y));
        return std::abs(c.lightness() - background.lightness()) > 12;
    };
    // The top line, right of the title and the radio button.
    const int x = group->width() - 40;
    int top = -1;
    for (int y = 0; y < group->height() && top < 0; ++y) {
        if (isLine(x, y)) top = y;
    }
    QVERIFY(top >= 0);
    // The button starts at row 16, so the frame's top line has to lie in rows 0 to 15.
    QVERIFY2(top < form->RadioButton1->y(), qPrintable(QString::number(top)));
    // Nothing of the frame runs through the button's rows, beside it or behind it.
    const QImage alone = Argb(group->grab(QRect(form->RadioButton1->geometry())).toImage());
    // Equal sizes also show that one picture pixel stands for one widget pixel here, which isLine
    // relies on when it is given widget coordinates.
    QCOMPARE(alone.size(), form->RadioButton1->size());
    // QRect::bottom() is y + height - 1, here 32, so the rows looked at are 16 to 31.
    for (int y = form->RadioButton1->y(); y < form->RadioButton1->geometry().bottom(); ++y) {
        QVERIFY2(!isLine(x, y), qPrintable(QString::number(y)));
    }
    // The frame still closes: the side lines reach from the top line down.
    bool left = false;
    // Looks halfway down, at row 189, and accepts a line in any of the first four columns, so a
    // style may set its frame in by a few pixels.
    for (int dx = 0; dx < 4; ++dx) left = left || isLine(dx, group->height() / 2);
    QVERIFY(left);
}

namespace {

// An active window whose line edit has the focus, with an announcer in it.
struct AnnouncerWindow {
    // Has to stay the first member, because the other two are created with its address as their
    // parent; it also deletes them. The three plain members let the tests take the struct apart
    // with a structured binding.
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    Announcer* announcer = new Announcer(&window);
    // The focus is set after the window has become active, since QApplication::focusWidget()
    // reports a widget of the active window. False means that activation timed out and the test
    // cannot go on.
    bool Shown() {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) return false;
        field->setFocus();
        return true;
    }
};

}  // namespace

// An announcement waits for a pause of kPauseMs in the incoming calls, yet no longer than about
// kMostWaitMs in all. The three cases cover no calls, calls that stop, and calls that outlast the
// limit.
void AccessTest::announcer_waitsWhileCallsArriveForAWhileAtMost() {
    AnnouncerWindow w;
    QVERIFY(w.Shown());
    auto& [window, field, announcer] = w;
    Told told(&window);
    // Calls delivered every 50 ms, as a screen reader asks while it reads a burst.
    QObject asked;
    QTimer asking;
    asking.setInterval(50);
    // The queued function is empty because its delivery through the event loop is what counts, not
    // what it does.
    QObject::connect(&asking, &QTimer::timeout, &asked, [&asked] {
        QMetaObject::invokeMethod(
            &asked, [] {}, Qt::QueuedConnection);
    });
    // Bounds wide enough for a busy machine, narrow enough to tell the cases apart.
    constexpr int kSlack = 2000;
    // In the second case calls come every 50 ms and stop at 1200, so the last one sure to come is
    // at 1150 and the pause runs from there. In the third they go on 1000 ms past the latest
    // moment allowed, so a text that arrives in time was said while they were still coming.
    const struct {
        const char* what;
        int askingMs;   // how long the calls go on
        int soonestMs;  // said no sooner
    } cases[] = {
        {"no calls: the pause alone", 0, Announcer::kPauseMs},
        {"said once the calls stop", 1200, 1150 + Announcer::kPauseMs},
        {"said even while they go on", Announcer::kMostWaitMs + kSlack + 1000,
         Announcer::kMostWaitMs},
    };
    for (const auto& c : cases) {
        told.Clear();
        QElapsedTimer clock;
        clock.start();
        if (c.askingMs > 0) {
            asking.start();
            QTimer::singleShot(c.askingMs, &asking, &QTimer::stop);
        }
        announcer->Say(QString::fromUtf8(c.what));
        // Waits for twice the slack that is allowed, so that a late text is reported with its time
        // and not as missing.
        while (told.Said().isEmpty() && clock.elapsed() < c.soonestMs + 2 * kSlack) {
            QTest::qWait(10);
        }
        const qint64 after = clock.elapsed();
        // In the last case the text arrives while the calls are still going on.
        asking.stop();
        QVERIFY2(!told.Said().isEmpty(), c.what);
        // A timer of this length may fire 5 % early.
        QVERIFY2(after >= c.soonestMs * 95 / 100,
                 qPrintable(QStringLiteral("%1: %2 ms").arg(c.what).arg(after)));
        QVERIFY2(after <= c.soonestMs + kSlack,
                 qPrintable(QStringLiteral("%1: %2 ms").arg(c.what).arg(after)));
        QCOMPARE(told.Last(), QString::fromUtf8(c.what));
        QCOMPARE(QApplication::focusWidget(), field);
    }
}

void AccessTest::announcer_tellsEachTextWhereTheFocusStays() {
    AnnouncerWindow w;
    QVERIFY(w.Shown());
    auto& [window, field, announcer] = w;
    // Named before it says anything, and nothing to see or to reach.
    QCOMPARE(Name(announcer), QStringLiteral("お知らせ"));
    QVERIFY(announcer->isHidden());
    QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);

    Told told(&window);
    announcer->Say(QStringLiteral("3 件"));
    QTRY_COMPARE(told.Said(), QStringList{QStringLiteral("3 件")});
    // The same text again is told again.
    announcer->Say(QStringLiteral("3 件"));
    // Waits for a second entry, because comparing the last text alone would already pass with the
    // first one.
    QTRY_COMPARE(told.Said().size(), 2);
    QCOMPARE(told.Last(), QStringLiteral("3 件"));
    // Of a burst, the last alone, its lines as one utterance, a moment after it.
    told.Clear();
    announcer->Say(QStringLiteral("2 件"));
    announcer->Say(QStringLiteral("一致 1\n保存しました：/tmp/a.csv"));
    // Say returns before anything is told; this is what lets a later call in the same burst
    // replace an earlier one.
    QVERIFY(told.Said().isEmpty());
    // A fixed wait of three pauses, not one that ends at the first match, gives an unwanted "2 件"
    // time to turn up too.
    QTest::qWait(Announcer::kPauseMs * 3);
    QCOMPARE(told.Said(), QStringList{QStringLiteral("一致 1 保存しました：/tmp/a.csv")});
    // The line break becomes a blank in the utterance alone; the announcer's own Said() keeps the
    // text as it was given.
    QCOMPARE(announcer->Said(), QStringLiteral("一致 1\n保存しました：/tmp/a.csv"));

    // A window that is not active tells what it was given once it is.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    told.Clear();
    announcer->Say(QStringLiteral("中止しました。"));
    QTest::qWait(Announcer::kPauseMs * 2);
    QVERIFY(told.Said().isEmpty());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(told.Said(), QStringList{QStringLiteral("中止しました。")});
    field->setFocus();
    QCOMPARE(QAccessible::queryAccessibleInterface(announcer)->role(), QAccessible::Notification);
    QCOMPARE(QApplication::focusWidget(), field);
    QVERIFY(announcer->size().isEmpty());
}
