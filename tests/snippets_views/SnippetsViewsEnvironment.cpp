#include "platform/mainloop/QtMainLoop.h"
#include "ui/WidgetsTestEnvironment.h"

namespace {

// The widgets' application, with the main queue on its event loop.
class SnippetsViewsEnvironment : public vtl::test::WidgetsTestEnvironment {
public:
    void SetUp() override {
        WidgetsTestEnvironment::SetUp();
        vtl::installQtMainLoop();
    }
};

[[maybe_unused]] auto* const snippetsViewsEnvironment =
    ::testing::AddGlobalTestEnvironment(new SnippetsViewsEnvironment);

} // namespace
