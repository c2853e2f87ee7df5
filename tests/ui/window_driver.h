#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <memory>

#include "ui/Unit1.h"

namespace ui_test {

// What a drop-down shows with nothing to choose.
inline const QString kNone = QStringLiteral("（なし）");

// A main window made and brought to the front; null when it never became active.
inline std::unique_ptr<TForm1> OpenWindow() {
    auto form = std::make_unique<TForm1>(nullptr);
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) return nullptr;
    return form;
}

// Picks an item the way a user does: opens the list and clicks the row.
inline void Choose(QComboBox* box, int index) {
    QVERIFY(box->isEnabled());
    QVERIFY(index >= 0 && index < box->count());
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = view->model()->index(index, box->modelColumn());
    view->scrollTo(item);
    const QPoint at = view->visualRect(item).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY(!view->isVisible());
}

// Picks a prefecture, a city and an entry by their item indexes, one box after the other.
inline void ChooseEntry(TForm1& f, int prefecture, int city, int entry) {
    Choose(f.ComboBox1, prefecture);
    Choose(f.ComboBox2, city);
    Choose(f.ComboBox3, entry);
}

// Switches to the code search and types into the code field.
inline void TypeCode(TForm1& f, const QString& code) {
    QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
    QTest::keyClicks(f.Edit1, code);
}

inline QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// The enabled states of the window's table of states, group by group.
struct States {
    bool prefecture;  // Label1, ComboBox1
    bool city;        // Label2, ComboBox2
    bool entry;       // Label3, ComboBox3
    bool code;        // Label4, Edit1, Label5
    bool search;      // Button1
    bool result;      // Label6, Memo1, Button2
};

inline void CheckStates(const TForm1& f, const States& s) {
    const auto both = [](bool a, bool b, bool c) { return a == b && b == c; };
    QVERIFY2(both(f.Label1->isEnabled(), f.ComboBox1->isEnabled(), s.prefecture), "prefecture");
    QVERIFY2(both(f.Label2->isEnabled(), f.ComboBox2->isEnabled(), s.city), "city");
    QVERIFY2(both(f.Label3->isEnabled(), f.ComboBox3->isEnabled(), s.entry), "entry");
    QVERIFY2(both(f.Label4->isEnabled(), f.Edit1->isEnabled(), s.code) &&
                 f.Label5->isEnabled() == s.code,
             "code");
    QVERIFY2(f.Button1->isEnabled() == s.search, "search button");
    QVERIFY2(both(f.Label6->isEnabled(), f.Memo1->isEnabled(), s.result) &&
                 f.Button2->isEnabled() == s.result,
             "result");
}

inline constexpr States kNothingChosen{true, false, false, false, false, false};
inline constexpr States kPrefectureChosen{true, true, false, false, false, false};
inline constexpr States kCityChosen{true, true, true, false, false, false};
inline constexpr States kEntryChosen{true, true, true, false, true, false};
inline constexpr States kLocationDone{true, true, true, false, false, true};
inline constexpr States kCodeIncomplete{false, false, false, true, false, false};
inline constexpr States kCodeComplete{false, false, false, true, true, false};
inline constexpr States kCodeDone{false, false, false, true, false, true};

}  // namespace ui_test
