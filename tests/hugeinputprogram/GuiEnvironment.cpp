#include "graphics/GuiTestEnvironment.h"
#include "platform/mainloop/QtMainLoop.h"

namespace {

// The compositions with text objects are made in the test, and text objects measure with the
// system's fonts: the test's application object is a GUI one (offscreen), with the main queue on
// its loop as the program sessions' own application object would have it.
class HugeInputGuiEnvironment : public vtl::test::GuiTestEnvironment {
public:
    void SetUp() override {
        GuiTestEnvironment::SetUp();
        vtl::installQtMainLoop();
    }
};

[[maybe_unused]] auto* const hugeInputGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new HugeInputGuiEnvironment);

} // namespace
