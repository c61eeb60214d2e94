/*
 * Shows and changes the font of a text style, and converts it to and from a preset dictionary of
 * name and size. The style is looked up anew for each read and write, starting from the state and
 * ending at the represented object. Changes are noticed by following the font's key path, which
 * begins only when start() is called after construction.
 */
#include "snippets/SnippetAttributeInspectorFont.h"

#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "snippets/SnippetInspectorValues.h"

namespace vtl {

using detail::finiteNumber;

PropertyList snippetFontPresetValue(const ArchivedFont& font) {
    PlistDictionary stored;
    stored.set("name", PropertyList(font.name));
    stored.set("size", PropertyList(font.pointSize));
    return PropertyList(std::move(stored));
}

Result<ArchivedFont> snippetFontFromPresetValue(const PropertyList& value) {
    const std::string* name = value.stringForKey("name");
    const PropertyList* size = value.isDictionary() ? value.get("size") : nullptr;
    // Anything but a finite positive size reads as none.
    const double points = size ? finiteNumber(*size).value_or(0.0) : 0.0;
    // A missing or non-finite size has become 0 above, so this one test refuses it along with 0
    // itself and negatives such as -12.
    if (!name || name->empty() || !(points > 0))
        return fail("A font is stored as a dictionary with a \"name\" and a positive \"size\".");
    return ArchivedFont{*name, points};
}

SnippetAttributeInspectorFont::SnippetAttributeInspectorFont(std::shared_ptr<ObservableObject> state,
                                                             SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Font), std::move(state),
                                 host) {}

// A state that is itself a style is followed directly; for a keyframe of a text object, the object
// is followed with a path that leads through its style.
void SnippetAttributeInspectorFont::start() {
    if (std::dynamic_pointer_cast<TextVisualization>(state_)) {
        follow(state_, "font", [this] { shownValueChanged(), reportChange(); });
    } else if (const auto* keyframe = dynamic_cast<CompositionBaseState*>(state_.get())) {
        if (auto* text = dynamic_cast<CompositionTextObject*>(keyframe->baseObject()))
            follow(std::static_pointer_cast<ObservableObject>(text->shared_from_this()),
                   "textVisualization.font", [this] { shownValueChanged(), reportChange(); });
    }
}

// The state wins over the represented object. A keyframe whose object is not a text object falls
// through to object_, and a null state does the same, since dynamic_cast of null gives null.
std::shared_ptr<ObservableObject> SnippetAttributeInspectorFont::style() const {
    if (auto style = std::dynamic_pointer_cast<TextVisualization>(state_)) return style;
    if (const auto* keyframe = dynamic_cast<CompositionBaseState*>(state_.get()))
        if (auto* text = dynamic_cast<CompositionTextObject*>(keyframe->baseObject()))
            return text->textVisualizationStyle();
    if (auto* text = dynamic_cast<CompositionTextObject*>(object_.get()))
        return text->textVisualizationStyle();
    return nullptr;
}

std::optional<ArchivedFont> SnippetAttributeInspectorFont::font() const {
    const auto shown = std::dynamic_pointer_cast<TextVisualization>(style());
    if (!shown) return std::nullopt;
    return shown->font();
}

// An equal font is not set again, so the style sees no needless change.
void SnippetAttributeInspectorFont::setFont(const ArchivedFont& font) {
    if (const auto shown = std::dynamic_pointer_cast<TextVisualization>(style());
        shown && !(shown->font() == font))
        shown->setFont(font);
}

PropertyList SnippetAttributeInspectorFont::configuredData() const {
    return snippetFontPresetValue(font().value_or(ArchivedFont{}));
}

Status SnippetAttributeInspectorFont::configureWithData(const PropertyList& data) {
    Result<ArchivedFont> stored = snippetFontFromPresetValue(data);
    if (!stored) return fail(stored.error());
    // Checked here because setFont does nothing without a style, and the caller would be told that
    // the preset was applied.
    if (!style()) return fail("The snippet has no text style for the font.");
    setFont(*stored);
    return {};
}

} // namespace vtl
