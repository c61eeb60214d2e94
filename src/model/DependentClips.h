#pragma once
// A clip's dependent clips (a recording's sound, say) keep time with it: whatever moves a clip
// moves them by as much, and whatever splits it cuts them at the same time, each piece owning what
// lies on its side. Free functions over objects of one container, for every command and gesture
// that moves or splits clips; nobody owns anything. Main thread only.

#include "model/CompositionObjectsContainer.h"
#include "model/TimeMoveKey.h"

#include <functional>
#include <memory>

namespace vtl {

// The objects followed by the dependent clips of each that are not among them already, each
// object once, transitions left out of the additions.
ObjectList withDependentClips(const ObjectList& objects);
ObjectList withDependentClips(const std::shared_ptr<CompositionBaseObject>& object);

// Splits the objects at the time as the container does (each split object followed by its second
// half, in the order given), and cuts the dependent clips of every object split with it: a
// dependent under the cut is cut too and its later piece goes to the owner's later piece, one that
// begins after the cut goes there whole, and one the cut cannot cut goes to the piece it mostly
// lies on. A dependent split without its owner leaves both its pieces to that owner. The pieces of
// dependents that were not given follow those of the objects given. Within the caller's undo step.
// cutsDependent, when given, chooses the dependents under the cut that are cut; the others stay
// whole with the owner's first piece.
using DependentCutChoice = std::function<bool(const CompositionBaseObject& dependent)>;
ObjectList splitObjectsWithDependentClips(const TimeMoveKey& key, CompositionObjectsContainer& container,
                                          const ObjectList& objects, double time,
                                          const DependentCutChoice& cutsDependent = {});

} // namespace vtl
