#include "ui/Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("Announcer")) return nullptr;
    auto* announcer = qobject_cast<Announcer*>(object);
    return announcer != nullptr ? new QAccessibleWidget(announcer, QAccessible::Notification)
                                : nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* window) : QWidget(window) {
    static const bool installed = (QAccessible::installFactory(MakeInterface), true);
    (void)installed;
    setObjectName(QStringLiteral("Announcer"));
    // Named before anything is said, as every part of a window is.
    setAccessibleName(QStringLiteral("お知らせ"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing to see: it takes no room and stays out of every layout.
    setGeometry(0, 0, 0, 0);
    hide();
}

void Announcer::Say(const QString& text) {
    said_ = text;
    QString spoken = text;
    spoken.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Hidden first, so that showing it tells the text even when it is the same again.
    hide();
    setAccessibleName(spoken);
    show();
}
