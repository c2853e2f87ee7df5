#include "ui/Resources.h"

#include <QString>

static void InitUiResources() {
    Q_INIT_RESOURCE(ui);
}

namespace ui {

void InitResources() {
    static const bool done = (InitUiResources(), true);
    (void)done;
}

QIcon ApplicationIcon() {
    InitResources();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/sorvinda/icons/sorvinda-%1.png").arg(size),
                     QSize(size, size));
    }
    return icon;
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
