/*
 * Fills two groups that show how the current object relates to others, and carries out their
 * buttons. A refresh rebuilds each group's values from the object, and the enabled flags come from
 * that same read. Choosing a new relation is handed to the window's opener, while removing one
 * goes through edit() as a named undo step. The selected row of the dependents table is kept apart
 * from the values, so it outlives a refresh.
 */
#include "inspector/RelationGroupControllers.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VisualCapability.h"
#include "platform/foundation/Localization.h"

namespace vtl {

std::string inspectorClassLabel(const CompositionBaseObject& object) {
    return localizedString("Class_" + object.className());
}

// --- Mask

void MaskPropertyViewController::takeValuesFromObjectIsPlaying(bool) {
    // Cleared first, so without a visual object the early return leaves both buttons disabled.
    values_ = {};
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    const VisualCapability* visual = object ? object->asVisual() : nullptr;
    if (!visual) return;
    std::shared_ptr<CompositionBaseObject> mask = visual->maskObject();
    values_.hasMask = mask != nullptr;
    // A mask named Circle of a kind labelled Shape reads "Circle (Shape)".
    values_.maskText =
        mask ? mask->name() + " (" + inspectorClassLabel(*mask) + ")" : localizedString("_No_mask_set");
    values_.removeEnabled = values_.hasMask;
    // An object that has a mask, or is one itself, can't be given another here.
    values_.setEnabled = !values_.hasMask && !visual->isAMask() && static_cast<bool>(openPopover_);
}

void MaskPropertyViewController::setMask() {
    if (!values_.setEnabled || !openPopover_) return;
    if (std::shared_ptr<CompositionBaseObject> object = currentObject()) openPopover_(object);
}

Status MaskPropertyViewController::removeMask() {
    if (!values_.hasMask) return fail("The object has no mask.");
    return edit("Remove Mask", [this](CompositionBaseObject& object) -> Status {
        // A null mask ends the relation; the object that loses it goes second.
        container()->establishMaskRelation(
            nullptr, std::static_pointer_cast<CompositionBaseObject>(object.shared_from_this()));
        return {};
    });
}

// --- Dependencies

void DependentObjectsPropertyViewController::installObjectObservers() {
    // Dependents come and go by drags on the timeline and by undo; the model says so here.
    observeNotificationWhileShown(kObjectDependencyStatusMightHaveChangedNotification, container(),
                                  [this](const Notification&) { takeValuesFromObject(); });
}

void DependentObjectsPropertyViewController::takeValuesFromObjectIsPlaying(bool) {
    values_ = {};
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    if (!object) return;
    for (const std::shared_ptr<CompositionBaseObject>& track : object->dependentTracks())
        values_.rows.push_back({track->name(), inspectorClassLabel(*track)});
    // With two rows left, a selection of 2 is dropped. This must come before removeEnabled is
    // worked out.
    if (selectedRow_ && *selectedRow_ >= values_.rows.size()) selectedRow_.reset();
    values_.addEnabled = !object->isSubtrack() && static_cast<bool>(openPopover_);
    values_.removeEnabled = selectedRow_.has_value();
}

void DependentObjectsPropertyViewController::selectRow(std::optional<std::size_t> row) {
    // Stored before the refresh, which drops a row out of range and sets removeEnabled.
    selectedRow_ = row;
    takeValuesFromObject();
}

void DependentObjectsPropertyViewController::addDependency() {
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    if (!object || object->isSubtrack() || !openPopover_) return;
    openPopover_(object);
}

// Checks the row against the object's present list, not the rows last shown.
Status DependentObjectsPropertyViewController::removeDependency() {
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    if (!object || !selectedRow_ || *selectedRow_ >= object->dependentTracks().size())
        return fail("No dependent track is selected.");
    // Held while it is detached: the owner's list may hold the last reference.
    const std::shared_ptr<CompositionBaseObject> track = object->dependentTracks()[*selectedRow_];
    // Cleared before the edit, so the row that moves up is not taken for the selected one.
    selectedRow_.reset();
    return edit("Remove Dependency", [&](CompositionBaseObject& owner) -> Status {
        // Both sides are undone: the owner's list and the track's link back.
        owner.removeSubtrack(track.get());
        track->setOwningTrack(nullptr);
        return {};
    });
}

} // namespace vtl
