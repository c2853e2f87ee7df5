/*
 * Opens real modal Qt message boxes through platform::QtMessageBoxPresenter and checks their
 * buttons, icon, texts and result. Show() does not return while its box is open, so both tests
 * first queue a zero-delay timer; it fires inside the box's event loop, inspects the box and
 * presses a button, which lets Show() return. The second test goes on to Qt's own translated texts
 * outside message boxes. Both tests create their QtApplication before any widget.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <memory>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/QtMessageBox.h"

namespace {

// Qt needs argc and argv to stay valid as long as the application object lives, hence file scope
// rather than a local in the tests.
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
            // Without a modal box nothing is recorded: shown stays empty and icon stays NoIcon, so
            // the comparisons after Show() fail.
            if (box == nullptr) return;
            shown = box->standardButtons();
            icon = box->icon();
            // The click closes the box, so buttons and icon are read before it.
            box->button(c.press)->click();
        });
        platform::QtMessageBoxPresenter presenter;
        EXPECT_EQ(presenter.Show(
                      {&owner, "置き換えますか？", "確認", c.flags | platform::MB_ICONQUESTION}),
                  c.result);
        // Compares whole flag sets, so an extra button fails just as a missing one does.
        EXPECT_EQ(shown, c.buttons);
        EXPECT_EQ(icon, QMessageBox::Question);
    }
}

// Qt's own texts in Japanese, as on a Japanese desktop: the buttons of the boxes, the file
// dialog, the edit fields' pop-up menu.
TEST(QuestionBoxTest, QtsOwnTextsAreJapanese) {
    platform::QtApplication app(argc, argv);
    QWidget owner;
    owner.show();
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        for (QAbstractButton* button : box->buttons()) texts << button->text();
        box->button(QMessageBox::Cancel)->click();
    });
    platform::QtMessageBoxPresenter presenter;
    EXPECT_EQ(presenter.Show({&owner, "「いいえ」を選ぶと逆の組み合わせで読み込みます。", "確認",
                              platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION}),
              platform::IDCANCEL);
    // The order of the buttons depends on the style, so it is taken out of the comparison and of
    // the failure message.
    texts.sort();
    const QString shown = texts.join(QLatin1Char('|'));
    for (const char* word : {"はい", "いいえ", "キャンセル"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(word))) << shown.toStdString();
    }
    EXPECT_FALSE(shown.contains(QStringLiteral("No"))) << shown.toStdString();

    QLineEdit edit;
    // The caller owns this menu. Declared after edit, it is destroyed before it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) items << action->text();
    }
    // With no items the loop below would pass without testing anything.
    ASSERT_FALSE(items.isEmpty());
    for (const QString& item : items) {
        EXPECT_FALSE(item.contains(QStringLiteral("Undo")) || item.contains(QStringLiteral("Paste")) ||
                     item.contains(QStringLiteral("Select All")))
            << item.toStdString();
    }
    // translate() returns the source text when it finds no translation, so an equal result means
    // that the dialog's Japanese texts are not installed.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"),
              QStringLiteral("File &name:"));
}

}  // namespace
