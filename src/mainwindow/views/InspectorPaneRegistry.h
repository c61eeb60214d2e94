#pragma once
// Where the program registers the factory of the composition window's inspector pane at
// start-up. Without one the window shows an empty column. Main thread only.

#include "mainwindow/views/InspectorPane.h"

namespace vtl {

void setInspectorPaneFactory(InspectorPaneFactory factory);
const InspectorPaneFactory& inspectorPaneFactory();

} // namespace vtl
