#include "platform/mainloop/QtMainLoop.h"
#include "ui/WidgetsTestEnvironment.h"

namespace {

// The widgets' application, with the main queue on its event loop (the pane's short wait runs
// there).
class InspectorViewsEnvironment : public vtl::test::WidgetsTestEnvironment {
public:
    void SetUp() override {
        WidgetsTestEnvironment::SetUp();
        vtl::installQtMainLoop();
    }
};

[[maybe_unused]] auto* const inspectorEnvironment =
    ::testing::AddGlobalTestEnvironment(new InspectorViewsEnvironment);

} // namespace
