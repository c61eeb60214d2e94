/*
 * Reads and writes the colour under the state's "backgroundColor" key and refreshes the shown
 * value when that key path changes.
 */
#include "snippets/SnippetAttributeInspectorBackgroundColor.h"

#include "snippets/SnippetInspectorValues.h"

namespace vtl {

using detail::colorInValue;
using detail::setColorAtKey;

SnippetAttributeInspectorBackgroundColor::SnippetAttributeInspectorBackgroundColor(
    std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::BackgroundColor),
                                 std::move(state), host) {
    if (state_) follow(state_, "backgroundColor", [this] { shownValueChanged(); });
}

std::optional<RGBAColor> SnippetAttributeInspectorBackgroundColor::backgroundColor() const {
    // No state gives the same answer as no colour.
    if (!state_) return std::nullopt;
    return colorInValue(state_->valueForKey("backgroundColor"));
}

void SnippetAttributeInspectorBackgroundColor::setBackgroundColor(const RGBAColor& color) {
    // No refresh is called here; that is left to the observation started in the constructor.
    if (state_) setColorAtKey(*state_, "backgroundColor", color);
}

} // namespace vtl
