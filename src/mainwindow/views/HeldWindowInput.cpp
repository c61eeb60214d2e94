#include "mainwindow/views/HeldWindowInput.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace vtl {

HeldWindowInput::HeldWindowInput(QWidget& window)
    : window_(window) {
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
    passing_ = true;
    QApplication::sendEvent(receiver, event);
    passing_ = false;
}

bool HeldWindowInput::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (passing_ || !widget || widget->window() != &window_) return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken for the focus widget's own: no item of the window acts on the key now.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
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
