/*
 * Lists the tracks that depend on the inspected object and lets the user open the chooser for a
 * new one or detach the selected one. A refresh rebuilds values_ from the object, whether it was
 * set off by a model notification or by a new selection. selectedRow_ is an index into
 * dependentTracks(), so the refresh tests it against the new list before the remove button takes
 * its state from it.
 */
#include "inspector/DependentObjectsPropertyViewController.h"

#include "inspector/InspectorClassLabel.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"

namespace vtl {

void DependentObjectsPropertyViewController::installObjectObservers() {
    // Dependents come and go by drags on the timeline and by undo; the model says so here.
    observeNotificationWhileShown(objectDependencyStatusMightHaveChangedNotification, container(),
                                  [this](const Notification&) { takeValuesFromObject(); });
}

void DependentObjectsPropertyViewController::takeValuesFromObjectIsPlaying(bool) {
    values_ = {};
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    if (!object) return;
    for (const std::shared_ptr<CompositionBaseObject>& track : object->dependentTracks())
        values_.rows.push_back({track->name(), inspectorClassLabel(*track)});
    // With three rows and row 2 selected, a list that shrinks to two drops the selection, because
    // 2 >= 2. This has to come before removeEnabled is set.
    if (selectedRow_ && *selectedRow_ >= values_.rows.size()) selectedRow_.reset();
    values_.addEnabled = !object->isSubtrack() && static_cast<bool>(openPopover_);
    values_.removeEnabled = selectedRow_.has_value();
}

void DependentObjectsPropertyViewController::selectRow(std::optional<std::size_t> row) {
    selectedRow_ = row;
    takeValuesFromObject();
}

void DependentObjectsPropertyViewController::addDependency() {
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    if (!object || object->isSubtrack() || !openPopover_) return;
    openPopover_(object);
}

Status DependentObjectsPropertyViewController::removeDependency() {
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    // The index is tested against the object's present list and not against values_, which may be
    // older.
    if (!object || !selectedRow_ || *selectedRow_ >= object->dependentTracks().size())
        return fail("No dependent track is selected.");
    // Held while it is detached: the owner's list may hold the last reference.
    const std::shared_ptr<CompositionBaseObject> track = object->dependentTracks()[*selectedRow_];
    // Cleared before the edit, so that a refresh set off by it cannot carry the index over to the
    // track that moves up into this row.
    selectedRow_.reset();
    return edit("Remove Dependency", [&](CompositionBaseObject& owner) -> Status {
        // The relation is kept on both sides, in the owner's list and in the track's pointer to
        // its owner, so both are undone together.
        owner.removeSubtrack(track.get());
        track->setOwningTrack(nullptr);
        return {};
    });
}

} // namespace vtl
