// The floor of the start-up benchmark: a Qt program that links nothing but Qt Widgets and shows
// a window of the search window's size with one Japanese label in the same font, so it too
// starts fontconfig and loads a Japanese font. Prints the time of the first exposure and ends.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <QWindow>

#include "first_exposure.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Sorvinda"));
    window.setFixedSize(696, 466 + 22);  // the client area and a menu bar's height
    QLabel label(QString::fromUtf8("郵便番号"), &window);
    QFont font;
    font.setFamilies({QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    label.setFont(font);
    label.move(8, 8);
    window.show();
    FirstExposure probe([] { QCoreApplication::quit(); });
    window.windowHandle()->installEventFilter(&probe);
    return app.exec();
}
