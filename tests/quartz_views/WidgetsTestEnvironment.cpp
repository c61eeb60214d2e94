/*
 * Registers the widgets environment during static initialisation; GoogleTest then owns it.
 */
#include "ui/WidgetsTestEnvironment.h"

namespace {
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new vtl::test::WidgetsTestEnvironment);
}
