#pragma once
// Puts the snippets into the program: the browser popover under its class name with the popover
// manager, the naming sheet behind the document's "Generate Snippet", and the rule that every
// document's previews go stale when the text presets change. Called once by the composition root
// with the catalog, which outlives every window.

namespace vtl {

class CompositionDocument;
class SnippetManager;

void installSnippetBrowser(SnippetManager& catalog);

} // namespace vtl
