#pragma once
// Masks and dependent tracks chosen from the timeline: the clips the two list popovers offer for
// an object, what choosing one does, and the label's requests to select or release the owner of a
// dependent clip. Each change is one undo step; a choice made after an undo took the object or the
// clip away, or after the clip stopped qualifying, changes nothing. Free functions over the
// container and the window's editing state, which the caller borrows.

#include "model/CompositionObjectsContainer.h"

#include <memory>

namespace vtl {

class EditingState;

// Every object but the object itself, transitions, owners of dependent tracks, the object's own
// dependent tracks, masks and masked objects.
bool isDependentTrackCandidate(const CompositionBaseObject& object, const CompositionBaseObject& candidate);
ObjectList dependentTrackCandidates(const CompositionObjectsContainer& container,
                                    const CompositionBaseObject& object);
// Every object the container accepts as the object's mask.
ObjectList maskCandidates(const CompositionObjectsContainer& container, const CompositionBaseObject& object);

// The clip becomes a dependent track of the object and joins the selection.
bool makeDependentTrack(CompositionObjectsContainer& container, EditingState& editing,
                        const std::shared_ptr<CompositionBaseObject>& object,
                        const std::shared_ptr<CompositionBaseObject>& clip);
// The clip becomes the object's mask.
bool setAsMask(CompositionObjectsContainer& container, const std::shared_ptr<CompositionBaseObject>& object,
               const std::shared_ptr<CompositionBaseObject>& clip);

// The selection becomes the owner of the dependent clip's object.
bool selectOwningDependency(const CompositionObjectsContainer& container, EditingState& editing,
                            const CompositionBaseObject& object);
// The object stops depending on its owner.
bool removeOwningDependency(CompositionObjectsContainer& container,
                            const std::shared_ptr<CompositionBaseObject>& object);

} // namespace vtl
