#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/Announcer.h"

namespace ui_test {

// What a window tells a screen reader through its announcers: the name of each notification
// as it is shown, which is when a screen reader speaks it. (On the offscreen platform no
// accessibility update reaches a handler, so the showing itself is what is recorded.)
class Told : public QObject {
  public:
    explicit Told(const QWidget* window) {
        for (Announcer* announcer : window->findChildren<Announcer*>()) {
            announcer->installEventFilter(this);
        }
    }

    // The names of the notifications shown, in order.
    const QStringList& Said() const { return said_; }
    QString Last() const { return said_.isEmpty() ? QString() : said_.last(); }
    void Clear() { said_.clear(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(watched);
            if (face != nullptr && face->role() == QAccessible::Notification) {
                said_ << face->text(QAccessible::Name);
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QStringList said_;
};

}  // namespace ui_test
