/*
 * Builds the About box over a crafted program folder and checks its looks, its texts, the keys
 * that close it and where it reopens. Each test that makes a box sets up its ProgramFolder first,
 * because the about file is read while the box is being built. Tests that need the box open go
 * through ShowModalAnd, which runs a step inside the modal loop and hands back the dialog's
 * result. The functions ending in _data fill the tables whose rows the tests of the same name
 * fetch.
 */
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

// Spelled out here and not taken from the program's constants, so that a change of wording there
// shows up as a failure.
const QString kUnknownVersion = QStringLiteral("バージョンは不明です！");
const QString kUnknownComments = QStringLiteral("データベース情報は不明です！");

// Runs `step` once the box is the modal window, then makes sure the modal loop ends.
int ShowModalAnd(TAboutBox& box, const std::function<void()>& step) {
    // Queued before ShowModal is entered, since that call returns only when the box closes; the
    // timer fires once the modal loop handles events. With the box as its context, the call is
    // dropped if the box is destroyed first.
    QTimer::singleShot(0, &box, [&box, step] {
        // When the box is not the modal window the step is skipped, so the caller's variables keep
        // their initial values and its checks fail.
        if (QApplication::activeModalWidget() == &box) step();
        // A step that leaves the box open would hang the test. Ending it with -1 also keeps such a
        // run apart from the 1 that the OK button gives.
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
    // Equal limits mean the user cannot resize the box.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.ProductName->text(), QStringLiteral("Sorvinda"));
    QCOMPARE(box.OKButton->text(), QStringLiteral("閉じる"));
    QVERIFY(box.OKButton->isDefault());
    QCOMPARE(box.Comments->geometry(), QRect(45, 88, 224, 12));
    // The mask leaves the vertical part of the alignment out of the comparison.
    QCOMPARE(box.Comments->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QVERIFY(!box.Copyright->text().isEmpty());
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    // Building the box must not show it; that is left to ShowModal.
    QVERIFY(!box.isVisible());

    // The panel's edge: an outer lowered bevel (dark above and left, light below and right)
    // around an inner raised one (light above and left, dark below and right).
    QCOMPARE(box.Panel1->geometry(), QRect(16, 24, 314, 168));
    // grab() paints the panel into an image without the box being shown, so the edge can be
    // checked pixel by pixel.
    const QImage panel = box.Panel1->grab().toImage();
    const QPalette colours = box.Panel1->palette();
    const int light = colours.color(QPalette::Light).lightness();
    const int dark = colours.color(QPalette::Dark).lightness();
    // With equal shades the edge checks below could not tell a raised bevel from a lowered one.
    QVERIFY(light > dark);
    const int w = panel.width();
    const int h = panel.height();
    const auto lightness = [&](int x, int y) { return QColor(panel.pixel(x, y)).lightness(); };
    // Shades are compared by lightness with a tolerance of 16 on the 0 to 255 scale, so a style
    // may tint the edge slightly.
    const auto isDark = [&](int x, int y) { return std::abs(lightness(x, y) - dark) < 16; };
    const auto isLight = [&](int x, int y) { return std::abs(lightness(x, y) - light) < 16; };
    // One pixel from the middle of each side in each of the two rings, well away from the corners
    // where light and dark meet. On an image of 314 by 168, the left side is sampled at (0,84) and
    // (1,84), the right at (313,84) and (312,84).
    const struct {
        int x, y;
        bool dark;
    } edge[] = {
        {0, h / 2, true},      {1, h / 2, false},     // left: outer dark, inner light
        {w / 2, 0, true},      {w / 2, 1, false},     // top
        {w - 1, h / 2, false}, {w - 2, h / 2, true},  // right: outer light, inner dark
        {w / 2, h - 1, false}, {w / 2, h - 2, true},  // bottom
    };
    for (const auto& e : edge) {
        // Names the sampled point, such as "0,84", in the failure message; the byte array has to
        // outlive the QVERIFY2 that takes its raw pointer.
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
    // The file's content is Shift-JIS bytes while the labels hold Unicode, so each text is kept in
    // both forms: v and d go into the file, vu and du are expected on the labels.
    const QByteArray v = QByteArray::fromStdString(Sjis("バージョン 5.0.0"));
    const QByteArray d = QByteArray::fromStdString(Sjis("事業所の個別郵便番号 2020年版"));
    const QString vu = QStringLiteral("バージョン 5.0.0");
    const QString du = QStringLiteral("事業所の個別郵便番号 2020年版");
    // With "present" false the content column is not used and no about file is written.
    QTest::newRow("no file") << false << QByteArray() << kUnknownVersion << kUnknownComments;
    QTest::newRow("empty file") << true << QByteArray() << kUnknownVersion << kUnknownComments;
    QTest::newRow("only breaks") << true << QByteArray("\r\n\n\r\n") << kUnknownVersion
                                 << kUnknownComments;
    QTest::newRow("CR LF") << true << v + "\r\n" + d + "\r\n" << vu << du;
    QTest::newRow("empty lines skipped") << true << "\n\n" + v + "\n\n\n" + d << vu << du;
    // The two fallbacks are independent: a version line alone is shown, and only the description
    // falls back.
    QTest::newRow("one line") << true << v + "\n" << vu << kUnknownComments;
    QTest::newRow("spaces kept") << true << QByteArray("  \n") + d << QStringLiteral("  ") << du;
    // The 0x1A byte ends the text just before the description, so only the version line is found
    // and the description falls back.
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
    // Goes through all the labels, not just the two compared above, so a third line or a stray
    // carriage return cannot turn up elsewhere in the box.
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        QVERIFY(!label->text().contains(QStringLiteral("三行目")));
        QVERIFY(!label->text().contains(QChar('\r')));
    }
    // The version label grows to the right from its left edge.
    QCOMPARE(box.Version->x(), 68);
    // The label must be wide enough for its text, with one pixel of slack.
    QVERIFY(box.Version->width() >= box.Version->fontMetrics().horizontalAdvance(version) - 1);
}

void AboutBoxTest::fileReadOnlyWhenBuilt() {
    ProgramFolder folder;
    folder.WriteAbout(Sjis("一版\n説明\n"));
    TAboutBox box(nullptr);
    // Replaced between building and showing: a box that read the file again in ShowModal would
    // show the second texts and fail.
    folder.WriteAbout(Sjis("二版\n別の説明\n"));
    ShowModalAnd(box, [&box] { box.OKButton->click(); });
    QCOMPARE(box.Version->text(), QStringLiteral("一版"));
    QCOMPARE(box.Comments->text(), QStringLiteral("説明"));
}

void AboutBoxTest::enterClosesEscDoesNot() {
    ProgramFolder folder;
    TAboutBox box(nullptr);
    // The step only records what it saw, because a QVERIFY inside the lambda would leave just the
    // lambda and not the test.
    bool openAfterEsc = false;
    bool okHadFocus = false;
    const int result = ShowModalAnd(box, [&] {
        box.activateWindow();
        // If the window does not become active in time, both flags stay false and the test fails
        // on okHadFocus; ShowModalAnd still closes the box.
        if (!QTest::qWaitForWindowActive(&box)) return;
        okHadFocus = QApplication::focusWidget() == box.OKButton;
        // A QDialog closes on Escape by default, so this press shows that the box turns that off.
        // Return then has to close it through the default button.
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
        // Moved by an offset from wherever it first opened, so the test does not rely on the
        // screen's size: a box first at (100,100) must reopen at (137,121).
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

void AboutBoxTest::describesTheListsRead_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("areas");
    QTest::addColumn<QString>("comments");  // the about file's, empty for the bundled one
    QTest::addColumn<QString>("shown");
    const QByteArray sample = QByteArray::fromStdString(
        testfiles::ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/data/JIGYOSYO.CSV"));
    // At least two records are needed, so that the sample still has one after its last is taken
    // out.
    QVERIFY(sample.count('\n') > 1);
    // Placed by hand: three offices of another list.
    const QByteArray byHand =
        QByteArray::fromStdString(RecordSjis(Sjis("見本商事"), Sjis("北海道"), Sjis("札幌市中央区"),
                                             Sjis("北一条西"), Sjis("９丁目"), "0608790") +
                                  "\r\n" +
                                  RecordSjis(Sjis("見本銀行"), Sjis("東京都"), Sjis("千代田区"),
                                             Sjis("大手町"), Sjis("１丁目"), "1008791") +
                                  "\r\n" +
                                  RecordSjis(Sjis("見本電機"), Sjis("東京都"), Sjis("港区"),
                                             Sjis("芝公園"), Sjis("４丁目"), "1058790") +
                                  "\r\n");
    // The sample with its last record taken out is the sample no more.
    const QByteArray shortened = sample.left(sample.lastIndexOf('\n', sample.size() - 2) + 1);
    // The cut runs up to and including the newline before the last record, so newlines equal
    // records: "a\nb\n" becomes "a\n", which counts 1.
    const int shortenedCount = static_cast<int>(shortened.count('\n'));
    const QString bundled = QStringLiteral("事業所の個別郵便番号データ（見本）");
    // Two, because the test writes the same area record twice.
    const QString areaPart = QStringLiteral("、地域の郵便番号データ（2件）");
    // Its count of 3 fits the three records of byHand, so this description is kept, day included.
    const QString imported =
        QStringLiteral("事業所の個別郵便番号データ（3件、2026年6月5日に読み込み）");
    QTest::newRow("sample") << sample << false << QString() << bundled;
    QTest::newRow("sample, area list") << sample << true << QString() << bundled + areaPart;
    // The bundled description speaks of the sample, which this list is not, so the counted text
    // takes its place.
    QTest::newRow("by hand") << byHand << false << QString()
                             << QStringLiteral("事業所の個別郵便番号データ（3件）");
    QTest::newRow("by hand, area list")
        << byHand << true << QString()
        << QStringLiteral("事業所の個別郵便番号データ（3件）") + areaPart;
    QTest::newRow("sample changed")
        << shortened << false << QString()
        << QStringLiteral("事業所の個別郵便番号データ（%1件）").arg(shortenedCount);
    QTest::newRow("imported") << byHand << false << imported << imported;
    QTest::newRow("imported, area list") << byHand << true << imported << imported + areaPart;
    // The description claims 22,245 offices but the list has 3, so it gives way to the plain count
    // and the day of import goes with it.
    QTest::newRow("by hand after an import")
        << byHand << false
        << QStringLiteral("事業所の個別郵便番号データ（22,245件、2026年6月5日に読み込み）")
        << QStringLiteral("事業所の個別郵便番号データ（3件）");
    // A description that is not in the program's own form is left alone, whatever the list holds;
    // the area part is still added.
    QTest::newRow("own words") << byHand << true << QStringLiteral("郵便番号 2020年版")
                               << QStringLiteral("郵便番号 2020年版") + areaPart;
}

void AboutBoxTest::describesTheListsRead() {
    QFETCH(QByteArray, list);
    QFETCH(bool, areas);
    QFETCH(QString, comments);
    QFETCH(QString, shown);
    ProgramFolder folder;
    WriteFile(folder.DataPath("JIGYOSYO.CSV"), list.toStdString());
    // An empty column means the bundled about file byte for byte; otherwise one is made with the
    // same version line and the row's description in Shift-JIS.
    const std::string about =
        comments.isEmpty()
            ? testfiles::ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/data/about.dat")
            : Sjis("バージョン 5.0.0\r\n") + Sjis(comments.toStdString()) + "\r\n";
    folder.WriteAbout(about);
    if (areas) {
        const std::string area =
            "01101,\"060  \",\"0600042\",\"ホッカイドウ\",\"サッポロシチュウオウク\","
            "\"オオドオリニシ\",\"北海道\",\"札幌市中央区\",\"大通西\",0,0,1,0,0,0\r\n";
        WriteFile(folder.DataPath("utf_ken_all.csv"), area + area);
    }
    TAboutBox box(nullptr);
    QString whenShown;
    QString told;
    // The texts are taken while the box is open, so what is compared is what a user would see.
    ShowModalAnd(box, [&] {
        whenShown = box.Comments->text();
        told = box.accessibleDescription();
        box.OKButton->click();
    });
    QCOMPARE(whenShown, shown);
    // The full stops on both sides make sure the description stands as a sentence of its own in
    // the text for screen readers.
    QVERIFY2(told.contains(QStringLiteral("。") + shown + QStringLiteral("。")), qPrintable(told));
    QCOMPARE(box.Version->text(), QStringLiteral("バージョン 5.0.0"));
    // A text wider than the label is there whole on hovering.
    QCOMPARE(box.Comments->toolTip().isEmpty(),
             box.Comments->fontMetrics().horizontalAdvance(shown) <= box.Comments->width());
    // What is shown is not written: the about file stays as it was.
    QCOMPARE(testfiles::ReadFile(folder.DataPath("about.dat")), about);
    // The next showing says the same.
    ShowModalAnd(box, [&] {
        whenShown = box.Comments->text();
        box.OKButton->click();
    });
    // A second showing that added the area part to a text already holding it would fail here.
    QCOMPARE(whenShown, shown);
}
