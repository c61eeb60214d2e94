#include "platform/mainloop/QtMainLoop.h"
#include "ui/WidgetsTestEnvironment.h"

namespace {

// The widgets' application, with the main queue on its event loop (timers of the window's
// controller run there).
class MainWindowViewsEnvironment : public vtl::test::WidgetsTestEnvironment {
public:
    void SetUp() override {
        WidgetsTestEnvironment::SetUp();
        vtl::installQtMainLoop();
    }
};

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new MainWindowViewsEnvironment);

} // namespace
