#include "graphics/GuiTestEnvironment.h"

namespace {
// Snippet text styles pick their fonts from the system.
[[maybe_unused]] auto* const snippetsGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new vtl::test::GuiTestEnvironment);
} // namespace
