// The window's icon and its 256 px picture: showing the main window leaves the picture unread,
// asking for that size reads it. Runs on the offscreen platform, which never asks a window for
// its icon, so there the test asks as X11 does; and on X11 itself when a display is given.

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageIOPlugin>
#include <QPluginLoader>
#include <QTest>
#include <QtPlugin>
#include <memory>

#include "platform/qt/QtApplication.h"
#include "test_support.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

// Sees every PNG file Qt opens for reading and declines to read it, so Qt's own reader does.
class PngOpenings : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "png_openings.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray&) const override {
        if (const auto* file = qobject_cast<QFile*>(device)) opened_.append(file->fileName());
        return {};
    }
    QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }

    bool Opened(const QString& path) const { return opened_.contains(path); }

  private:
    mutable QStringList opened_;
};

Q_IMPORT_PLUGIN(PngOpenings)

namespace {

const QString kLarge = QStringLiteral(":/sorvinda/icons/sorvinda-256.png");

QString Drawing(int size) {
    return QStringLiteral(":/sorvinda/icons/sorvinda-%1.png").arg(size);
}

PngOpenings* Openings() {
    for (QObject* plugin : QPluginLoader::staticInstances()) {
        if (auto* openings = qobject_cast<PngOpenings*>(plugin)) return openings;
    }
    return nullptr;
}

QImage Argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class WindowIconTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs first: the icon of the windows lives as long as the application object.
    void showingTheWindows_leavesTheLargePictureUnread() {
        PngOpenings* png = Openings();
        QVERIFY(png != nullptr);
        ui_test::ProgramFolder folder;
        folder.WriteSource(ui_test::SampleRecords());
        auto form = std::make_unique<TForm1>(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        TAboutBox about(form.get());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));

        // As X11 makes each window it turns every size the icon lists into the window's icon
        // property, and four sizes of its own when the icon lists none.
        const QIcon icon = form->windowIcon();
        QVERIFY(!icon.isNull());
        QList<QSize> asked = icon.availableSizes();
        if (asked.isEmpty()) asked = {{16, 16}, {32, 32}, {64, 64}, {128, 128}};
        for (const QSize& size : asked) QVERIFY(!icon.pixmap(size).isNull());

        // The window system still gets the drawings made for the small sizes.
        for (const int size : {16, 24, 32, 48}) {
            QVERIFY2(asked.contains(QSize(size, size)), qPrintable(Drawing(size)));
            QVERIFY2(png->Opened(Drawing(size)), qPrintable(Drawing(size)));
            QCOMPARE(Argb(icon.pixmap(QSize(size, size), 1.0).toImage()),
                     Argb(QImage(Drawing(size))));
        }
        QVERIFY(!png->Opened(kLarge));
    }

    void askingForTheLargeSize_givesTheLargePicture() {
        PngOpenings* png = Openings();
        QVERIFY(png != nullptr);
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.actualSize(QSize(256, 256)), QSize(256, 256));
        const QImage large = Argb(icon.pixmap(QSize(256, 256), 1.0).toImage());
        QVERIFY(png->Opened(kLarge));
        QCOMPARE(large.size(), QSize(256, 256));
        QCOMPARE(large, Argb(QImage(kLarge)));
        // Twice the density takes the same drawing; a size between is made from it.
        QImage twice = Argb(icon.pixmap(QSize(128, 128), 2.0).toImage());
        twice.setDevicePixelRatio(1.0);
        QCOMPARE(twice, large);
        QCOMPARE(icon.pixmap(QSize(96, 96), 1.0).size(), QSize(96, 96));
    }
};

int main(int argc, char** argv) {
    platform::QtApplication app(argc, argv);
    app.SetTitle("Sorvinda");
    WindowIconTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_icon_test.moc"
