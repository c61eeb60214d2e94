/*
 * Keeps the timeline pane factory in one function-local static, empty until set; setting it again
 * replaces it for holders of the reference. TimelinePane's destructor is defined here too.
 */
#include "mainwindow/views/TimelinePaneRegistry.h"

namespace vtl {

TimelinePane::~TimelinePane() = default;

namespace {

TimelinePaneFactory& registeredTimelinePaneFactory() {
    static TimelinePaneFactory factory;
    return factory;
}

} // namespace

void setTimelinePaneFactory(TimelinePaneFactory factory) {
    registeredTimelinePaneFactory() = std::move(factory);
}

const TimelinePaneFactory& timelinePaneFactory() {
    return registeredTimelinePaneFactory();
}

} // namespace vtl
