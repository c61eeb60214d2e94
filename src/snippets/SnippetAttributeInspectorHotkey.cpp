/*
 * Holds a typed key combination as text; typing runs the done action, while setting the displayed
 * text only refreshes the display.
 */
#include "snippets/SnippetAttributeInspectorHotkey.h"

namespace vtl {

SnippetAttributeInspectorHotkey::SnippetAttributeInspectorHotkey(std::shared_ptr<ObservableObject> state,
                                                                 SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Hotkey), std::move(state),
                                 host) {}

// Stored first, so that the done action already finds the new keys in hotkeyString().
void SnippetAttributeInspectorHotkey::keyCodeStringChanged(std::string keys) {
    keys_ = std::move(keys);
    runDoneAction();
    shownValueChanged();
}

} // namespace vtl
