#include "platform/mainloop/QtMainLoop.h"
#include "ui/WidgetsTestEnvironment.h"

namespace {

// The widgets' application, with the main queue on its event loop (the export posts its progress
// and its end there).
class ExportViewsEnvironment : public vtl::test::WidgetsTestEnvironment {
public:
    void SetUp() override {
        WidgetsTestEnvironment::SetUp();
        vtl::installQtMainLoop();
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ExportViewsEnvironment);

} // namespace
