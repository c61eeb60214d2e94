/*
 * Holds the one pane factory in a function-local static, empty until set and replaced by each
 * later call, and defines InspectorPane's destructor out of line.
 */
#include "mainwindow/views/InspectorPaneRegistry.h"

namespace vtl {

InspectorPane::~InspectorPane() = default;

namespace {

InspectorPaneFactory& registeredInspectorPaneFactory() {
    static InspectorPaneFactory factory;
    return factory;
}

} // namespace

void setInspectorPaneFactory(InspectorPaneFactory factory) {
    registeredInspectorPaneFactory() = std::move(factory);
}

const InspectorPaneFactory& inspectorPaneFactory() {
    return registeredInspectorPaneFactory();
}

} // namespace vtl
