#include "platform/mainloop/QtMainLoop.h"
#include "ui/WidgetsTestEnvironment.h"

namespace {

// The widgets' application, with the main queue on its event loop (the timeline's coalesced
// refreshes and the window's timers run there).
class TimelineViewsEnvironment : public vtl::test::WidgetsTestEnvironment {
public:
    void SetUp() override {
        WidgetsTestEnvironment::SetUp();
        vtl::installQtMainLoop();
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new TimelineViewsEnvironment);

} // namespace
