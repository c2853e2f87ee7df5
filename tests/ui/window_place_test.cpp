// Where the main window and the About box open: centred on the whole desktop, as long as that
// lies on one screen's free area, else moved onto it. Run on the offscreen platform with one
// screen, with two screens side by side and with one screen at twice the scale.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "platform/qt/QtApplication.h"
#include "test_support.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/WindowPlace.h"

using namespace ui_test;

namespace {

// Centred on the whole desktop, never left of it nor above it: the place the window's own
// description gives.
QPoint CentredOnDesktop(const QRect& frame) {
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    return {desktop.x() + std::max(0, (desktop.width() - frame.width()) / 2),
            desktop.y() + std::max(0, (desktop.height() - frame.height()) / 2)};
}

// The free area of every screen that holds a point of the frame.
QList<QRect> RoomsUnder(const QRect& frame) {
    QList<QRect> rooms;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(frame)) rooms.append(screen->availableGeometry());
    }
    return rooms;
}

// A window opens where it is described when it fits there on one screen's free area, else wholly
// on one screen's free area, else (larger than any) with its top left corner on one.
void CheckOpenedWithin(const QRect& frame) {
    const QString at = QStringLiteral("%1,%2 %3x%4")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height());
    const QRect described(CentredOnDesktop(frame), frame.size());
    const QList<QRect> describedOn = RoomsUnder(described);
    if (describedOn.size() == 1 && describedOn.front().contains(described)) {
        QCOMPARE(frame.topLeft(), described.topLeft());
        return;
    }
    const QList<QRect> rooms = RoomsUnder(frame);
    QVERIFY2(rooms.size() == 1, qPrintable(at));
    const QRect room = rooms.front();
    if (frame.width() <= room.width() && frame.height() <= room.height()) {
        QVERIFY2(room.contains(frame), qPrintable(at));
    } else {
        QVERIFY2(room.contains(frame.topLeft()), qPrintable(at));
        // Moved no further than it must: flush with the room's edge where it sticks out.
        if (frame.width() > room.width()) QCOMPARE(frame.left(), room.left());
        if (frame.height() > room.height()) QCOMPARE(frame.top(), room.top());
    }
}

}  // namespace

class WindowPlaceTest : public QObject {
    Q_OBJECT

  private slots:
    void desktopCentred_data();
    void desktopCentred();
    void mainWindow_opensWithinAScreensFreeArea();
    void aboutBox_opensWithinAScreensFreeArea();
};

void WindowPlaceTest::desktopCentred_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QRect>("room");
    QTest::addColumn<QPoint>("at");
    const QRect screen(0, 0, 1280, 1024);
    QTest::newRow("fits: the desktop's middle")
        << QSize(700, 520) << screen << screen << QPoint(290, 252);
    QTest::newRow("a panel on top, the middle still free")
        << QSize(700, 520) << screen << QRect(0, 32, 1280, 992) << QPoint(290, 252);
    QTest::newRow("a panel on the left the middle would cover")
        << QSize(700, 520) << screen << QRect(400, 0, 880, 1024) << QPoint(400, 252);
    QTest::newRow("a panel below the middle would cover")
        << QSize(700, 520) << screen << QRect(0, 0, 1280, 700) << QPoint(290, 180);
    QTest::newRow("two screens: onto the right one")
        << QSize(700, 520) << QRect(0, 0, 2560, 1024) << QRect(1280, 0, 1280, 1024)
        << QPoint(1280, 252);
    QTest::newRow("two screens: onto the left one") << QSize(700, 520) << QRect(0, 0, 2560, 1024)
                                                    << QRect(0, 0, 1280, 1024) << QPoint(580, 252);
    QTest::newRow("desktop left of the origin") << QSize(346, 248) << QRect(-1280, 0, 2560, 1024)
                                                << QRect(-1280, 0, 1280, 1024) << QPoint(-346, 388);
    QTest::newRow("wider and taller than the room: its top left corner")
        << QSize(700, 520) << QRect(0, 0, 640, 512) << QRect(0, 20, 640, 492) << QPoint(0, 20);
    QTest::newRow("wider only: kept at its height")
        << QSize(700, 300) << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 512) << QPoint(0, 106);
    QTest::newRow("larger than the desktop itself") << QSize(900, 700) << QRect(100, 50, 640, 512)
                                                    << QRect(100, 50, 640, 512) << QPoint(100, 50);
}

void WindowPlaceTest::desktopCentred() {
    QFETCH(QSize, frame);
    QFETCH(QRect, desktop);
    QFETCH(QRect, room);
    QFETCH(QPoint, at);
    QCOMPARE(ui::DesktopCentred(frame, desktop, room), at);
}

void WindowPlaceTest::mainWindow_opensWithinAScreensFreeArea() {
    ProgramFolder folder;
    folder.WriteSource(SampleRecords());
    TForm1 form(nullptr);
    QVERIFY(form.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The window keeps the size it is described with.
    QCOMPARE(form.centralWidget()->size(), QSize(696, 466));
    CheckOpenedWithin(form.frameGeometry());
}

void WindowPlaceTest::aboutBox_opensWithinAScreensFreeArea() {
    ProgramFolder folder;
    TAboutBox box(nullptr);
    QRect first;
    QTimer::singleShot(0, &box, [&box, &first] {
        first = box.frameGeometry();
        box.done(1);
    });
    box.ShowModal();
    QCOMPARE(box.size(), QSize(346, 248));
    CheckOpenedWithin(first);
}

int main(int argc, char** argv) {
    platform::QtApplication app(argc, argv);
    app.SetTitle("Sorvinda");
    WindowPlaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_place_test.moc"
