#pragma once
// The text of the represented text object. Made by makeSnippetAttributeInspector; owned by the
// sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "snippets/SnippetShownValueInspector.h"

#include <memory>
#include <string>

namespace vtl {

class CompositionTextObject;

class SnippetAttributeInspectorText final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorText(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void start();
    std::string text() const;
    void setText(const std::string& text);

private:
    CompositionTextObject* textObject() const;
};

} // namespace vtl
