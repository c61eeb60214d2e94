/*
 * Clears the redraw callback before the base teardown, so teardown cannot trigger it.
 */
#include "snippets/SnippetShownValueInspector.h"

namespace vtl {

void SnippetShownValueInspector::tearDown() {
    shownValueChanged_ = nullptr;
    SnippetAttributeInspector::tearDown();
}

} // namespace vtl
