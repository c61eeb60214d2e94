/*
 * Keeps a pointer on a menu item as a plain integer property and finds the item again by comparing
 * addresses, never following the pointer; also tells whether a text field is being edited.
 */
#include "platform/ui/MenuAdditions.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QVariant>

namespace vtl {

namespace {
// Stored under a property of its own so an item's data() stays free for other uses.
constexpr const char* representedObjectProperty = "vtlRepresentedObject";
} // namespace

void setRepresentedObject(QAction& item, const void* object) {
    item.setProperty(representedObjectProperty, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
}

const void* representedObject(const QAction& item) {
    // An item that was never given an object reads as null, so a search for null finds the first
    // such item.
    QVariant value = item.property(representedObjectProperty);
    return value.isValid() ? reinterpret_cast<const void*>(value.value<quintptr>()) : nullptr;
}

QAction* itemWithRepresentedObject(const QMenu& menu, const void* object) {
    for (QAction* item : menu.actions()) {
        if (representedObject(*item) == object) return item;
    }
    return nullptr;
}

bool isFirstResponder(const QLineEdit& field) {
    // A window remembers its focus widget even while inactive; hasFocus() rules that case out.
    const QWidget* window = field.window();
    return window && window->focusWidget() == &field && field.hasFocus();
}

} // namespace vtl
