#pragma once
// One mouse event of a timeline gesture, as the gesture logic reads it: where the pointer is in
// the coordinates the gesture names, the click count and the modifier keys. The widget layer
// fills it from the toolkit's event (Command is Ctrl, Option is Alt). Plain value; nobody owns it.

#include "platform/foundation/Geometry.h"

namespace vtl {

struct GestureEvent {
    Point location;
    int clickCount = 1;
    bool shift = false;
    bool option = false;
    bool command = false;
};

} // namespace vtl
