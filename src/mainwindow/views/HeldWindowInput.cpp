#include "mainwindow/views/HeldWindowInput.h"

#include "platform/foundation/Log.h"
#include "platform/ui/TextEntryKeys.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <utility>

namespace vtl {

HeldWindowInput::HeldWindowInput(QWidget& window, std::string windowName)
    : window_(window)
    , windowName_(std::move(windowName)) {
    qApp->installEventFilter(this);
}

HeldWindowInput::~HeldWindowInput() {
    qApp->removeEventFilter(this);
}

std::optional<HeldWindowInput::Held> HeldWindowInput::next() {
    if (held_.empty()) return std::nullopt;
    Held first = std::move(held_.front());
    held_.pop_front();
    return first;
}

void HeldWindowInput::handOn(QObject* receiver, QEvent* event) {
    const QEvent* outer = std::exchange(passing_, event);
    QApplication::sendEvent(receiver, event);
    passing_ = outer;
}

bool HeldWindowInput::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event == passing_ || !widget || widget->window() != &window_) return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The window asking the entry with the keys whether it takes an item's key (a kept key
        // handed on to its item): the entry answers, or the key would go where it goes no other
        // time (Ctrl+Z into a field that leaves it to the composition, and nothing undone).
        if (isEntryKeyQuestion(*event)) return false;
        // Taken for the focus widget's own: no item of the window acts on the key now.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The program's own keys act now: held, a key an item sends on to a field would come back
        // to the hand-on that sent it, without end.
        if (!event->spontaneous()) return false;
        if (!toldOfKeys_ && event->type() == QEvent::KeyPress) {
            toldOfKeys_ = true;
            logMessage("Keys typed in " + windowName_ + " wait for its save to end.");
        }
        held_.push_back({widget, std::unique_ptr<QEvent>(event->clone())});
        return true;
    // A gesture handed on from copies afterwards would not end where it was made: clicks,
    // drags and wheel turns made during the save are let go of.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    default:
        return false;
    }
}

} // namespace vtl
