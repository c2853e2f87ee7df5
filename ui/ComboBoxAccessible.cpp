/*
 * Supplies the accessibility interfaces for labels and for drop-down lists that can't be typed in.
 * Install registers a factory, Qt calls it when it needs an interface for a widget, and the object
 * returned answers from the live box. Nothing is cached, so text, state and the popup list follow
 * the box at each query.
 */
#include "ui/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>

#include "ui/LabelAccessible.h"

namespace {

// Qt tries an object's own class name and then those of its base classes, so subclasses get here
// too. Null leaves the object to Qt's other factories.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("QLabel")) {
        auto* label = qobject_cast<QLabel*>(object);
        return label != nullptr ? new LabelAccessible(label) : nullptr;
    }
    if (className != QLatin1String("QComboBox")) return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    // Lists that type text keep Qt's own interface, which knows their edit line.
    if (box == nullptr || box->isEditable()) return nullptr;
    return new ComboBoxAccessible(box);
}

}  // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox) {}

void ComboBoxAccessible::Install() {
    // The static's initialiser runs once, so later calls don't add the factory again. The comma
    // supplies a value because installFactory returns none.
    static const bool installed = (QAccessible::installFactory(MakeInterface), true);
    (void)installed;
}

QComboBox* ComboBoxAccessible::Box() const {
    return static_cast<QComboBox*>(widget());
}

QString ComboBoxAccessible::text(QAccessible::Text type) const {
    // Value is always the chosen item, while Name gives way to it only when empty: an unnamed box
    // showing "（なし）" reports that for both.
    if (type == QAccessible::Value) return Box()->currentText();
    const QString own = QAccessibleWidget::text(type);
    // Unnamed, it is known by its chosen item, as before.
    if (type == QAccessible::Name && own.isEmpty()) return Box()->currentText();
    return own;
}

QString ComboBoxAccessible::Shown() const {
    return Box()->currentText();
}

void* ComboBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
    // Cast to the text interface before it becomes void*, since with several bases that part may
    // lie at another address than the object.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ComboBoxAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    const QAbstractItemView* view = Box()->view();
    const bool open = view != nullptr && view->isVisible();
    // Kept as exact opposites, so a client never sees both or neither.
    s.expanded = open;
    s.collapsed = !open;
    return s;
}

// childCount, child and indexOfChild must agree: the popup's view is the one child, at index 0.
int ComboBoxAccessible::childCount() const {
    return Box()->view() != nullptr ? 1 : 0;
}

QAccessibleInterface* ComboBoxAccessible::child(int index) const {
    if (index != 0 || Box()->view() == nullptr) return nullptr;
    return QAccessible::queryAccessibleInterface(Box()->view());
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Compares the objects behind the interfaces, not the interface pointers.
    return child != nullptr && Box()->view() != nullptr && child->object() == Box()->view() ? 0
                                                                                            : -1;
}

QAccessibleInterface* ComboBoxAccessible::childAt(int, int) const {
    return nullptr;
}

QStringList ComboBoxAccessible::actionNames() const {
    return {showMenuAction(), pressAction()};
}

QString ComboBoxAccessible::localizedActionDescription(const QString& name) const {
    if (name == showMenuAction() || name == pressAction()) return QStringLiteral("一覧を開く");
    return QString();
}

void ComboBoxAccessible::doAction(const QString& name) {
    if (name != showMenuAction() && name != pressAction()) return;
    // Requests come from outside the box's own mouse and key handling, so a disabled box is
    // refused here.
    if (!Box()->isEnabled()) return;
    // Both actions toggle: on an open list they close it.
    if (Box()->view() != nullptr && Box()->view()->isVisible()) {
        Box()->hidePopup();
    } else {
        Box()->showPopup();
    }
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString&) const {
    return {};
}
