#pragma once
// The title of a snippet, shown above its attributes. Made by makeSnippetAttributeInspector; owned
// by the sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "snippets/SnippetShownValueInspector.h"

#include <string>

namespace vtl {

class SnippetAttributeInspectorTitle final : public SnippetShownValueInspector {
public:
    explicit SnippetAttributeInspectorTitle(SnippetInspectorHost* host);
    void setTitle(std::string title) { title_ = std::move(title), shownValueChanged(); }
    const std::string& title() const { return title_; }

private:
    std::string title_;
};

} // namespace vtl
