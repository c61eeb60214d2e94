#include "library/LibraryEffectApplying.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/SelectionServices.h"
#include "model/CompositionBaseObject.h"
#include "model/VisualCapability.h"

#include <functional>

namespace vtl {

namespace {

CompositionObjectsContainer* containerOf(CompositionMainWindowController& window) {
    CompositionDocument* document = window.document();
    return document ? document->objectsContainer().get() : nullptr;
}

// One undo step that adds to each target; no step at all when there is none.
Result<std::size_t> applyToEach(CompositionMainWindowController& window, const ObjectList& targets,
                                const std::function<void(CompositionBaseObject&)>& add) {
    if (targets.empty()) return std::size_t(0);
    CompositionObjectsContainer* container = containerOf(window);
    if (!container) return fail("There is no composition to change.");
    EditTransaction edit(*container);
    edit.step([&]() -> Status {
        for (const auto& object : targets)
            add(*object);
        return {};
    });
    if (Status committed = edit.commit(); !committed) return fail(committed.error());
    return targets.size();
}

} // namespace

std::vector<std::uint8_t> libraryDragPayload(const PlistDictionary& dictionary) {
    Result<PlistBytes> bytes = PropertyList(dictionary).toBytes(PropertyListFormat::Binary);
    return bytes ? std::move(bytes).value() : std::vector<std::uint8_t>{};
}

std::vector<VideoEffectEntry> videoEffectsForSelection(const CompositionMainWindowController& window) {
    std::vector<VideoEffectEntry> taken;
    for (const VideoEffectEntry& entry : videoEffectCatalogue())
        if (selectedObjectsCanAddEffectNamed(window, entry.filterName)) taken.push_back(entry);
    return taken;
}

Status applyVideoEffect(CompositionMainWindowController& window, const PlistDictionary& effect) {
    CompositionObjectsContainer* container = containerOf(window);
    if (!container) return fail("There is no composition to change.");
    EditTransaction edit(*container);
    edit.step([&]() -> Status {
        selectedObjectsAddEffect(window, effect);
        return {};
    });
    return edit.commit();
}

Result<std::size_t> applyAudioEffect(CompositionMainWindowController& window, const PlistDictionary& effect) {
    const double time = window.currentTime();
    ObjectList targets;
    for (const auto& object : window.editingState().selectedObjects())
        if (object && object->canAddEffectAtTime(effect, time)) targets.push_back(object);
    return applyToEach(window, targets,
                       [&](CompositionBaseObject& object) { object.addEffectAtTime(effect, time); });
}

bool objectTakesAnimationGroupAtTime(const CompositionBaseObject& object, double time) {
    const VisualCapability* visual = object.asVisual();
    return visual && visual->acceptsAnimationGroups() && !object.isTransition() &&
           object.snapStartTime() <= time && object.snapEndTime() >= time;
}

bool selectionTakesAnimationGroup(const CompositionMainWindowController& window) {
    const double time = window.currentTime();
    for (const auto& object : window.editingState().selectedObjects())
        if (object && objectTakesAnimationGroupAtTime(*object, time)) return true;
    return false;
}

Result<std::size_t> applyAnimationGroup(CompositionMainWindowController& window,
                                        const PlistDictionary& group) {
    const double time = window.currentTime();
    ObjectList targets;
    for (const auto& object : window.editingState().selectedObjects())
        if (object && objectTakesAnimationGroupAtTime(*object, time)) targets.push_back(object);
    return applyToEach(window, targets, [&](CompositionBaseObject& object) {
        object.asVisual()->addAnimationGroupFromDictionary(group, time);
    });
}

} // namespace vtl
