/*
 * Holds a snippet's title for display, with no state behind it.
 */
#include "snippets/SnippetAttributeInspectorTitle.h"

namespace vtl {

SnippetAttributeInspectorTitle::SnippetAttributeInspectorTitle(SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetTitleInspectorClassName, nullptr, host) {}

} // namespace vtl
