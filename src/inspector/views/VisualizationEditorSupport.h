#pragma once
// What the visualization preset editors share: their texts from the string table, and a popover
// window that follows the editor's size and stays on the screen. Main thread only.

#include "platform/foundation/Localization.h"

#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace vtl::detail {

inline QString editorText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// Moves a popover window that reaches past the screen's edges back onto it.
inline void keepOnScreen(QWidget* shown) {
    if (!shown || !shown->screen()) return;
    const QRect screen = shown->screen()->availableGeometry();
    QRect frame = shown->frameGeometry();
    if (frame.right() > screen.right()) frame.moveRight(screen.right());
    if (frame.bottom() > screen.bottom()) frame.moveBottom(screen.bottom());
    if (frame.top() < screen.top()) frame.moveTop(screen.top());
    if (frame.left() < screen.left()) frame.moveLeft(screen.left());
    shown->move(frame.topLeft());
}

// The popover's window takes the editor's new size (a dialog shown inside it), on the screen.
inline void fitWindow(QWidget* content) {
    content->adjustSize();
    QWidget* shown = content->window();
    if (shown == content) return;
    shown->resize(content->size());
    keepOnScreen(shown);
}

} // namespace vtl::detail
