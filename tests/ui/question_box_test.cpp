#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/QtMessageBox.h"

namespace {

int argc = 1;
char arg0[] = "question_box_tests";
char* argv[] = {arg0, nullptr};

// Boxes that ask: the buttons the flags name, and the one pressed comes back.
TEST(QuestionBoxTest, ButtonsFollowTheFlagsAndThePressedOneIsReturned) {
    platform::QtApplication app(argc, argv);
    QWidget owner;
    owner.show();
    const struct {
        unsigned flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        int result;
    } cases[] = {
        {platform::MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, platform::IDYES},
        {platform::MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, platform::IDNO},
        {platform::MB_YESNOCANCEL, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::No, platform::IDNO},
        {platform::MB_YESNOCANCEL, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Cancel, platform::IDCANCEL},
        {platform::MB_OKCANCEL, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
         platform::IDCANCEL},
        {platform::MB_OK, QMessageBox::Ok, QMessageBox::Ok, platform::IDOK},
    };
    for (const auto& c : cases) {
        QMessageBox::StandardButtons shown;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            shown = box->standardButtons();
            icon = box->icon();
            box->button(c.press)->click();
        });
        platform::QtMessageBoxPresenter presenter;
        EXPECT_EQ(presenter.Show(
                      {&owner, "置き換えますか？", "確認", c.flags | platform::MB_ICONQUESTION}),
                  c.result);
        EXPECT_EQ(shown, c.buttons);
        EXPECT_EQ(icon, QMessageBox::Question);
    }
}

}  // namespace
