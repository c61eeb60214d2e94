#pragma once
// Drags out of the effect and animation popovers: the drag data (one private type holding the
// dictionary as a binary property list) and the start of the drag. The start is queued to the event
// loop and the drag belongs to the application, not to a view: the start posts
// "VistrelDidStartEffectDragNotification", on which the window closes the popover, and nothing of
// the popover may be on the stack or own the drag while it goes.

#include "platform/foundation/PropertyList.h"

#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <functional>
#include <memory>

namespace vtl {

// The caller owns the data (a drag takes it over).
std::unique_ptr<QMimeData> makeLibraryEffectDragData(const char* type, const PlistDictionary& dictionary);

// Queues the drag: only copying is offered.
void startLibraryEffectDrag(std::unique_ptr<QMimeData> data, const QPixmap& pixmap, QPoint hotSpot);

// Tests see the drag here instead of a real one starting; empty restores the real start.
using LibraryEffectDragStarter = std::function<void(std::unique_ptr<QMimeData>, QPixmap, QPoint)>;
void setLibraryEffectDragStarter(LibraryEffectDragStarter starter);

} // namespace vtl
