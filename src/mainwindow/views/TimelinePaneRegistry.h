#pragma once
// Where the program registers the factory of the composition window's timeline pane at start-up.
// Without one the window shows an empty pane. Main thread only.

#include "mainwindow/views/TimelinePane.h"

namespace vtl {

void setTimelinePaneFactory(TimelinePaneFactory factory);
const TimelinePaneFactory& timelinePaneFactory();

} // namespace vtl
