#include "about_box_test.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QTimer>

#include "test_support.h"
#include "ui/Unit2.h"

using namespace ui_test;

namespace {

const QString kUnknownVersion = QStringLiteral("バージョンは不明です！");
const QString kUnknownComments = QStringLiteral("データベース情報は不明です！");

// Runs `step` once the box is the modal window, then makes sure the modal loop ends.
int ShowModalAnd(TAboutBox& box, const std::function<void()>& step) {
    QTimer::singleShot(0, &box, [&box, step] {
        if (QApplication::activeModalWidget() == &box) step();
        if (box.isVisible()) box.done(-1);
    });
    return box.ShowModal();
}

}  // namespace

void AboutBoxTest::layout() {
    ProgramFolder folder;
    TAboutBox box(nullptr);
    QCOMPARE(box.windowTitle(), QStringLiteral("本アプリケーションについて"));
    QCOMPARE(box.size(), QSize(346, 248));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.ProductName->text(), QStringLiteral("Sorvinda"));
    QCOMPARE(box.OKButton->text(), QStringLiteral("閉じる"));
    QVERIFY(box.OKButton->isDefault());
    QCOMPARE(box.Comments->geometry(), QRect(45, 88, 224, 12));
    QCOMPARE(box.Comments->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QVERIFY(!box.Copyright->text().isEmpty());
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    QVERIFY(!box.isVisible());

    // The panel's edge: an outer lowered bevel (dark above and left, light below and right)
    // around an inner raised one (light above and left, dark below and right).
    QCOMPARE(box.Panel1->geometry(), QRect(16, 24, 314, 168));
    const QImage panel = box.Panel1->grab().toImage();
    const QPalette colours = box.Panel1->palette();
    const int light = colours.color(QPalette::Light).lightness();
    const int dark = colours.color(QPalette::Dark).lightness();
    QVERIFY(light > dark);
    const int w = panel.width();
    const int h = panel.height();
    const auto lightness = [&](int x, int y) { return QColor(panel.pixel(x, y)).lightness(); };
    const auto isDark = [&](int x, int y) { return std::abs(lightness(x, y) - dark) < 16; };
    const auto isLight = [&](int x, int y) { return std::abs(lightness(x, y) - light) < 16; };
    const struct {
        int x, y;
        bool dark;
    } edge[] = {
        {0, h / 2, true},      {1, h / 2, false},    // left: outer dark, inner light
        {w / 2, 0, true},      {w / 2, 1, false},    // top
        {w - 1, h / 2, false}, {w - 2, h / 2, true},  // right: outer light, inner dark
        {w / 2, h - 1, false}, {w / 2, h - 2, true},  // bottom
    };
    for (const auto& e : edge) {
        const QByteArray at = QStringLiteral("%1,%2").arg(e.x).arg(e.y).toUtf8();
        QVERIFY2(e.dark ? isDark(e.x, e.y) : isLight(e.x, e.y), at.constData());
    }
    // Inside the edge, the dialog's colour.
    QCOMPARE(QColor(panel.pixel(w / 2, 3)), colours.color(QPalette::Window));
}

void AboutBoxTest::texts_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("comments");
    const QByteArray v = QByteArray::fromStdString(Sjis("バージョン 5.0.0"));
    const QByteArray d = QByteArray::fromStdString(Sjis("事業所の個別郵便番号 2020年版"));
    const QString vu = QStringLiteral("バージョン 5.0.0");
    const QString du = QStringLiteral("事業所の個別郵便番号 2020年版");
    QTest::newRow("no file") << false << QByteArray() << kUnknownVersion << kUnknownComments;
    QTest::newRow("empty file") << true << QByteArray() << kUnknownVersion << kUnknownComments;
    QTest::newRow("only breaks") << true << QByteArray("\r\n\n\r\n") << kUnknownVersion
                                 << kUnknownComments;
    QTest::newRow("CR LF") << true << v + "\r\n" + d + "\r\n" << vu << du;
    QTest::newRow("empty lines skipped") << true << "\n\n" + v + "\n\n\n" + d << vu << du;
    QTest::newRow("one line") << true << v + "\n" << vu << kUnknownComments;
    QTest::newRow("spaces kept") << true << QByteArray("  \n") + d << QStringLiteral("  ") << du;
    QTest::newRow("after 0x1A ignored") << true << v + "\n\x1A" + d << vu << kUnknownComments;
    QTest::newRow("third line not shown")
        << true << v + "\n" + d + "\n" + QByteArray::fromStdString(Sjis("三行目\n")) << vu << du;
}

void AboutBoxTest::texts() {
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, version);
    QFETCH(QString, comments);
    ProgramFolder folder;
    if (present) folder.WriteAbout(content.toStdString());
    TAboutBox box(nullptr);
    QCOMPARE(box.Version->text(), version);
    QCOMPARE(box.Comments->text(), comments);
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        QVERIFY(!label->text().contains(QStringLiteral("三行目")));
        QVERIFY(!label->text().contains(QChar('\r')));
    }
    // The version label grows to the right from its left edge.
    QCOMPARE(box.Version->x(), 68);
    QVERIFY(box.Version->width() >= box.Version->fontMetrics().horizontalAdvance(version) - 1);
}

void AboutBoxTest::fileReadOnlyWhenBuilt() {
    ProgramFolder folder;
    folder.WriteAbout(Sjis("一版\n説明\n"));
    TAboutBox box(nullptr);
    folder.WriteAbout(Sjis("二版\n別の説明\n"));
    ShowModalAnd(box, [&box] { box.OKButton->click(); });
    QCOMPARE(box.Version->text(), QStringLiteral("一版"));
    QCOMPARE(box.Comments->text(), QStringLiteral("説明"));
}

void AboutBoxTest::enterClosesEscDoesNot() {
    ProgramFolder folder;
    TAboutBox box(nullptr);
    bool openAfterEsc = false;
    bool okHadFocus = false;
    const int result = ShowModalAnd(box, [&] {
        box.activateWindow();
        if (!QTest::qWaitForWindowActive(&box)) return;
        okHadFocus = QApplication::focusWidget() == box.OKButton;
        QTest::keyClick(box.OKButton, Qt::Key_Escape);
        openAfterEsc = box.isVisible();
        QTest::keyClick(box.OKButton, Qt::Key_Return);
    });
    QVERIFY(okHadFocus);
    QVERIFY(openAfterEsc);
    QCOMPARE(result, 1);
    QVERIFY(!box.isVisible());
}

void AboutBoxTest::reopensWhereItWasLeft() {
    ProgramFolder folder;
    TAboutBox box(nullptr);
    QPoint first;
    ShowModalAnd(box, [&] {
        first = box.pos();
        box.move(box.pos() + QPoint(37, 21));
        box.OKButton->click();
    });
    QPoint second;
    const int result = ShowModalAnd(box, [&] {
        second = box.pos();
        box.OKButton->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(second, first + QPoint(37, 21));
}
