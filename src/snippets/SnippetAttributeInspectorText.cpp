/*
 * Reads and writes the text of a text object, which is the represented object or else the state,
 * and refreshes the display when the followed text changes.
 */
#include "snippets/SnippetAttributeInspectorText.h"

#include "objects/CompositionTextObject.h"

namespace vtl {

SnippetAttributeInspectorText::SnippetAttributeInspectorText(std::shared_ptr<ObservableObject> state,
                                                             SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Text), std::move(state),
                                 host) {}

// Needs the represented object to be set beforehand; without one nothing is followed.
void SnippetAttributeInspectorText::start() {
    if (object_) follow(object_, "text", [this] { shownValueChanged(); });
}

CompositionTextObject* SnippetAttributeInspectorText::textObject() const {
    if (auto* text = dynamic_cast<CompositionTextObject*>(object_.get())) return text;
    return dynamic_cast<CompositionTextObject*>(state_.get());
}

std::string SnippetAttributeInspectorText::text() const {
    const CompositionTextObject* text = textObject();
    return text ? text->text() : std::string();
}

// Equal text is not written again, which spares the object a change that alters nothing.
void SnippetAttributeInspectorText::setText(const std::string& text) {
    if (CompositionTextObject* object = textObject(); object && object->text() != text) object->setText(text);
}

} // namespace vtl
