/*
 * Serves the program's icons and window font from pictures compiled into it. The icon functions go
 * through InitResources before a picture path is used, directly or by way of ApplicationIconFiles,
 * so a caller needs no set-up call of its own; WindowFont uses no resource.
 */
#include "ui/Resources.h"

#include <QString>

#include "ui/IconFiles.h"

// The macro declares a function at the place it is used, so it must stand outside the namespace;
// inside ui the linker would look for a function of ui's own.
static void InitUiResources() {
    Q_INIT_RESOURCE(ui);
}

namespace ui {

void InitResources() {
    // A static is initialised once, even with several threads, so later calls cost just a check.
    static const bool done = (InitUiResources(), true);
    (void)done;
}

namespace {

std::vector<IconFiles::File> ApplicationIconFiles() {
    InitResources();
    std::vector<IconFiles::File> files;
    for (const int size : {16, 24, 32, 48, 256}) {
        files.push_back({size, QStringLiteral(":/sorvinda/icons/sorvinda-%1.png").arg(size)});
    }
    return files;
}

}  // namespace

QIcon ApplicationIcon() {
    return QIcon(new IconFiles(ApplicationIconFiles()));
}

QIcon WindowIcon() {
    // X11 turns every listed size into each new window's icon property. Without the 256 px
    // picture: icon work at start 9.6 -> 1.3 M instructions, the window shown 2-4 % sooner.
    return QIcon(new IconFiles(ApplicationIconFiles(), 128));
}

QIcon ToolIcon(const QString& name) {
    InitResources();
    const QString path = QStringLiteral(":/sorvinda/icons/") + name;
    return QIcon(new IconFiles(
        {{16, path + QStringLiteral(".png")}, {32, path + QStringLiteral("@2x.png")}}));
}

QIcon FindOfficeIcon() {
    InitResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/sorvinda/icons/find-office.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/sorvinda/icons/find-office@2x.png"), QSize(32, 32));
    return icon;
}

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace ui
