/*
 * Lists the clips that can become an object's dependent track or mask, and makes or undoes those
 * relations. The functions that change the model first check that their objects are still in the
 * container, then edit inside an EditTransaction and pass it to one shared commit step, whose
 * result they return. Selection lives in EditingState rather than the container, so it is set
 * outside the transaction's edits.
 */
#include "timeline/ClipRelations.h"

#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "editing/timeline/ClipEditingObjects.h"
#include "platform/foundation/Log.h"

namespace vtl {

namespace {

// Null is ruled out before the container is asked, so after a true answer a caller may dereference
// both pointers.
bool bothPresent(const CompositionObjectsContainer& container,
                 const std::shared_ptr<CompositionBaseObject>& a,
                 const std::shared_ptr<CompositionBaseObject>& b) {
    return a && b && container.containsObject(a.get()) && container.containsObject(b.get());
}

// Turns a failed commit into a log line prefixed with the given word and a false result, so
// callers never see the error text itself.
bool committedRelation(EditTransaction& edit, const char* what) {
    if (Status done = edit.commit(); !done) {
        logMessage(std::string(what) + ": " + done.error());
        return false;
    }
    return true;
}

} // namespace

// The candidate must own no dependent tracks; together with the isSubtrack test in
// makeDependentTrack this keeps new ownership one level deep.
bool isDependentTrackCandidate(const CompositionBaseObject& object, const CompositionBaseObject& candidate) {
    return &candidate != &object && !candidate.isTransition() && !candidate.hasDependentTracks() &&
           !object.isDependentTrack(&candidate) && !detail::isAMask(candidate) && !detail::hasMask(candidate);
}

ObjectList dependentTrackCandidates(const CompositionObjectsContainer& container,
                                    const CompositionBaseObject& object) {
    ObjectList candidates;
    for (const auto& candidate : container.allObjects())
        if (candidate && isDependentTrackCandidate(object, *candidate)) candidates.push_back(candidate);
    return candidates;
}

ObjectList maskCandidates(const CompositionObjectsContainer& container, const CompositionBaseObject& object) {
    return container.objectsUsableAsMaskForObject(object);
}

bool makeDependentTrack(CompositionObjectsContainer& container, EditingState& editing,
                        const std::shared_ptr<CompositionBaseObject>& object,
                        const std::shared_ptr<CompositionBaseObject>& clip) {
    // The presence test has to come first because the later tests dereference both pointers. An
    // object that is itself a subtrack is refused as an owner.
    if (!bothPresent(container, object, clip) || object->isSubtrack() ||
        !isDependentTrackCandidate(*object, *clip))
        return false;
    EditTransaction edit(container, "Add Dependent Clip");
    object->addDependentTrack(clip);
    // Leaving here on a failed commit keeps the selection as it was.
    if (!committedRelation(edit, "Dependent clip")) return false;
    ObjectList selection = editing.selectedObjects();
    // The clip may already be selected, and adding it again would list it twice.
    if (!detail::listContains(selection, clip.get())) selection.push_back(clip);
    editing.setSelectedObjects(selection);
    return true;
}

bool setAsMask(CompositionObjectsContainer& container, const std::shared_ptr<CompositionBaseObject>& object,
               const std::shared_ptr<CompositionBaseObject>& clip) {
    // The container takes the mask first and the masked object second, here and in
    // establishMaskRelation.
    if (!bothPresent(container, object, clip) || !container.canUseObjectAsMaskForObject(*clip, *object))
        return false;
    EditTransaction edit(container, "Set Mask");
    container.establishMaskRelation(clip, object);
    return committedRelation(edit, "Mask");
}

bool selectOwningDependency(const CompositionObjectsContainer& container, EditingState& editing,
                            const CompositionBaseObject& object) {
    const auto owner = object.owningTrack();
    if (!owner || !container.containsObject(owner.get())) return false;
    editing.setSelectedObjects({owner});
    return true;
}

bool removeOwningDependency(CompositionObjectsContainer& container,
                            const std::shared_ptr<CompositionBaseObject>& object) {
    const auto owner = object ? object->owningTrack() : nullptr;
    // A null object has already produced a null owner, so the first test also protects the
    // dereference in the second.
    if (!owner || !container.containsObject(object.get())) return false;
    EditTransaction edit(container, "Remove Dependency");
    // The link is held at both ends, so both are cleared in the same transaction; clearing one
    // would leave owner and object disagreeing.
    owner->removeSubtrack(object.get());
    object->setOwningTrack(nullptr);
    return committedRelation(edit, "Dependency");
}

} // namespace vtl
