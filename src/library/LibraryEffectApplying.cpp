/*
 * Passes a chosen effect or animation group to the editing code and answers which choices the
 * selection would take. Audio effects and animation groups share applyToSelection, differing only
 * in their kind, while video effects go through the selection services. The questions change
 * nothing, and both they and the shared apply use the window's current time.
 */
#include "library/LibraryEffectApplying.h"

#include "document/CompositionDocument.h"
#include "editing/EffectApplying.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/SelectionServices.h"
#include "model/CompositionBaseObject.h"

namespace vtl {

namespace {

// Null when the window has no document or the document has no container. The pointer is borrowed,
// so it is meant for use within the call and not for keeping.
CompositionObjectsContainer* containerOf(CompositionMainWindowController& window) {
    CompositionDocument* document = window.document();
    return document ? document->objectsContainer().get() : nullptr;
}

Result<std::size_t> applyToSelection(CompositionMainWindowController& window, EffectApplication::Kind kind,
                                     const PlistDictionary& dictionary) {
    CompositionObjectsContainer* container = containerOf(window);
    if (!container) return fail("There is no composition to change.");
    return applyEffectToTargets(*container, window.editingState().selectedObjects(),
                                EffectApplication{kind, dictionary, std::nullopt}, window.currentTime());
}

} // namespace

std::vector<std::uint8_t> libraryDragPayload(const PlistDictionary& dictionary) {
    Result<PlistBytes> bytes = PropertyList(dictionary).toBytes(PropertyListFormat::Binary);
    // A dictionary that cannot be written as a property list gives an empty payload, not an error.
    return bytes ? std::move(bytes).value() : std::vector<std::uint8_t>{};
}

std::vector<VideoEffectEntry> videoEffectsForSelection(const CompositionMainWindowController& window) {
    std::vector<VideoEffectEntry> taken;
    for (const VideoEffectEntry& entry : videoEffectCatalogue())
        if (selectedObjectsCanAddEffectNamed(window, entry.filterName)) taken.push_back(entry);
    return taken;
}

Status applyVideoEffect(CompositionMainWindowController& window, const PlistDictionary& effect) {
    Result<std::size_t> added = selectedObjectsAddEffect(window, effect);
    // The number of objects changed is dropped here, so success does not tell whether any object
    // took the effect.
    return added ? Status{} : Status(added.asFailure());
}

Result<std::size_t> applyAudioEffect(CompositionMainWindowController& window, const PlistDictionary& effect) {
    return applyToSelection(window, EffectApplication::Kind::Effect, effect);
}

bool objectTakesAnimationGroupAtTime(const CompositionBaseObject& object, double time) {
    // Asks for a refusal rather than applying anything. The dictionary is empty because the
    // question is about groups in general, not a particular one.
    return !effectRefusal(object,
                          EffectApplication{EffectApplication::Kind::AnimationGroup, {}, std::nullopt}, time);
}

bool selectionTakesAnimationGroup(const CompositionMainWindowController& window) {
    const double time = window.currentTime();
    // One willing object is enough; null entries are skipped and an empty selection answers false.
    for (const auto& object : window.editingState().selectedObjects())
        if (object && objectTakesAnimationGroupAtTime(*object, time)) return true;
    return false;
}

Result<std::size_t> applyAnimationGroup(CompositionMainWindowController& window,
                                        const PlistDictionary& group) {
    return applyToSelection(window, EffectApplication::Kind::AnimationGroup, group);
}

} // namespace vtl
