#include "ui/Announcer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QTimer>

namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("Announcer")) return nullptr;
    auto* announcer = qobject_cast<Announcer*>(object);
    return announcer != nullptr ? new QAccessibleWidget(announcer, QAccessible::Notification)
                                : nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* owner) : QWidget(owner) {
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
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kPauseMs);
    connect(pause_, &QTimer::timeout, this, [this] {
        if (pending_ && window()->isActiveWindow()) Show();
    });
    owner->window()->installEventFilter(this);
}

void Announcer::Say(const QString& text) {
    said_ = text;
    if (!pending_) {
        pending_ = true;
        // Calls delivered to any object count, the screen reader's among them.
        qApp->installEventFilter(this);
    }
    if (window()->isActiveWindow()) Wait();
}

void Announcer::Wait() {
    waited_.start();
    pause_->start();
}

void Announcer::Show() {
    pending_ = false;
    qApp->removeEventFilter(this);
    QString spoken = said_;
    spoken.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Hidden first, so that showing it tells the text even when it is the same again.
    hide();
    setAccessibleName(spoken);
    show();
}

bool Announcer::eventFilter(QObject* watched, QEvent* event) {
    if (pending_ && watched == window() && event->type() == QEvent::WindowActivate) Wait();
    if (event->type() == QEvent::MetaCall && pending_ && pause_->isActive() &&
        waited_.elapsed() < kMostWaitMs) {
        pause_->start();
    }
    return QWidget::eventFilter(watched, event);
}

namespace ui {

void TellCurrentCell(QAbstractItemView& view) {
    if (!QAccessible::isActive() || !view.hasFocus()) return;
    const QModelIndex current = view.currentIndex();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface* cells = table != nullptr ? table->tableInterface() : nullptr;
    if (!current.isValid() || cells == nullptr) return;
    if (QAccessibleInterface* cell = cells->cellAt(current.row(), current.column())) {
        QAccessibleEvent focused(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}

}  // namespace ui
