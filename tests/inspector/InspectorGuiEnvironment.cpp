#include "graphics/GuiTestEnvironment.h"

namespace {
// Text objects measure their words with the system's fonts.
[[maybe_unused]] auto* const inspectorGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new vtl::test::GuiTestEnvironment);
} // namespace
