/*
 * Registers the GUI application as a global GoogleTest environment during static initialisation.
 */
#include "PreviewPaneTestSupport.h"

namespace {
[[maybe_unused]] auto* const previewApplication =
    ::testing::AddGlobalTestEnvironment(new vtl::test::PreviewTestApplication);
} // namespace
