/*
 * Static initialisation registers the widgets environment before any test runs.
 */
#include "ui/WidgetsTestEnvironment.h"

namespace {
[[maybe_unused]] auto* const libraryViewsEnvironment =
    ::testing::AddGlobalTestEnvironment(new vtl::test::WidgetsTestEnvironment);
}
