#pragma once
// A key combination typed into the key setter; each change runs the done action. Made by
// makeSnippetAttributeInspector; owned by the sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "snippets/SnippetShownValueInspector.h"

#include <memory>
#include <string>

namespace vtl {

class SnippetAttributeInspectorHotkey final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorHotkey(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void setDisplayedKeyCodeString(std::string keys) { keys_ = std::move(keys), shownValueChanged(); }
    void keyCodeStringChanged(std::string keys);
    const std::string& hotkeyString() const { return keys_; }

private:
    std::string keys_;
};

} // namespace vtl
