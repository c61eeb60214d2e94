/*
 * Edits one colour of a state through key-value coding and converts it to and from the preset
 * dictionary. A write goes to the state alone; the observation on the key path then calls back,
 * and that callback copies the colour to the neighbouring states and refreshes what is shown.
 * Reading, writing, observing and copying share one key path, so the path and the observation have
 * to change together.
 */
#include "snippets/SnippetAttributeInspectorColor.h"

#include "snippets/SnippetInspectorValues.h"

#include <cmath>

namespace vtl {

using detail::colorInValue;
using detail::finiteNumber;
using detail::setColorAtKey;

PropertyList snippetColorPresetValue(const RGBAColor& color) {
    PlistDictionary stored;
    stored.set("red", PropertyList(color.red));
    stored.set("green", PropertyList(color.green));
    stored.set("blue", PropertyList(color.blue));
    stored.set("alpha", PropertyList(color.alpha));
    return PropertyList(std::move(stored));
}

Result<RGBAColor> snippetColorFromPresetValue(const PropertyList& value) {
    if (!value.isDictionary()) return fail("A colour is stored as a dictionary.");
    RGBAColor color;
    // Pairs each key with the field it fills. One missing, non-finite or out-of-range component
    // refuses the whole colour: a red of 1.2 fails, while 0 and 1 themselves pass.
    for (auto [key, component] : {std::pair{"red", &color.red}, std::pair{"green", &color.green},
                                  std::pair{"blue", &color.blue}, std::pair{"alpha", &color.alpha}}) {
        const PropertyList* stored = value.get(key);
        const std::optional<double> number = stored ? finiteNumber(*stored) : std::nullopt;
        if (!number || *number < 0 || *number > 1)
            return fail(std::string("A colour needs a number from 0 to 1 for \"") + key + "\".");
        *component = *number;
    }
    color.deviceRGB = true;
    return color;
}

SnippetAttributeInspectorColor::SnippetAttributeInspectorColor(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Color), std::move(state),
                                 host) {
    if (state_)
        observation_ =
            std::make_unique<SnippetKeyPathObservation>(state_, keyPath_, [this] { colorChanged(); });
}

void SnippetAttributeInspectorColor::setObserveKeyPath(const std::string& keyPath) {
    if (keyPath.empty() || keyPath == keyPath_) return;
    // The old observation ends before keyPath_ changes, because its callback reads through
    // keyPath_ and would otherwise look at the new path. With no state, or after tearDown, none
    // takes its place.
    observation_.reset();
    keyPath_ = keyPath;
    if (state_ && !isTornDown())
        observation_ =
            std::make_unique<SnippetKeyPathObservation>(state_, keyPath_, [this] { colorChanged(); });
    shownValueChanged();
    reportChange();
}

std::optional<RGBAColor> SnippetAttributeInspectorColor::color() const {
    if (!state_) return std::nullopt;
    return colorInValue(state_->valueForKey(keyPath_));
}

void SnippetAttributeInspectorColor::setColor(const RGBAColor& color) {
    if (state_) setColorAtKey(*state_, keyPath_, color);
}

// Without a readable colour the other states keep theirs, but the shown value is still refreshed.
void SnippetAttributeInspectorColor::colorChanged() {
    if (isTornDown()) return;
    const std::optional<RGBAColor> value = color();
    if (value) {
        if (previousState_) setColorAtKey(*previousState_, keyPath_, *value);
        for (const auto& state : statesToSetKeyPathIn_)
            if (state) setColorAtKey(*state, keyPath_, *value);
    }
    shownValueChanged();
}

PropertyList SnippetAttributeInspectorColor::configuredData() const {
    return snippetColorPresetValue(color().value_or(RGBAColor{}));
}

// The dictionary is checked in full before setColor runs, so a refused preset leaves the state as
// it was.
Status SnippetAttributeInspectorColor::configureWithData(const PropertyList& data) {
    Result<RGBAColor> stored = snippetColorFromPresetValue(data);
    if (!stored) return fail(stored.error());
    setColor(*stored);
    return {};
}

} // namespace vtl
