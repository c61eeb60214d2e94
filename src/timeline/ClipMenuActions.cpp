/*
 * Turns a chosen menu item into an edit, a document command or a call to one of the host's
 * openers, and reports the outcome. perform is the entry and dispatches on the item's action.
 * Items hold their objects weakly and may be out of date, so objects are matched against the
 * container's present members before they are edited. Most edits made here share one shape: filter
 * the objects, return Skipped when nothing is left, open an EditTransaction, change the model, and
 * let committed turn the commit's Status into a ClipMenuResult.
 */
#include "timeline/ClipMenuActions.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "editing/EffectApplying.h"
#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionUndoManager.h"
#include "platform/foundation/Log.h"
#include "timeline/ClipRelations.h"

#include <unordered_set>

namespace vtl {

namespace {

// The stretch mode is a plain field of the model; the menu registers its own inverse so the
// choice is undone (and redone) like every other edit.
void setStretchModeUndoably(CompositionBaseObject& object, StretchMode mode) {
    // Read before the change, as this is the value the inverse puts back.
    const StretchMode previous = object.stretchMode();
    if (previous == mode) return;
    object.setStretchMode(mode);
    if (CompositionUndoManager* manager = object.undoManager()) {
        // The undo entry holds the object weakly, so it doesn't keep a removed object alive; if
        // the object is gone, the entry does nothing.
        std::weak_ptr<CompositionBaseObject> weak = detail::sharedOf(object);
        manager->registerUndo(&object, [weak, previous] {
            // Going through this function again registers the opposite inverse. After Keep to
            // Scale, undo sets Keep and registers Scale, which is what redo needs.
            if (auto target = weak.lock()) setStretchModeUndoably(*target, previous);
        });
    }
}

// The text in what only heads the log line; the name of the undo step was given to the
// transaction. A failed commit becomes Refused.
ClipMenuResult committed(EditTransaction& edit, const char* what) {
    if (Status done = edit.commit(); !done) {
        logMessage(std::string(what) + ": " + done.error());
        return ClipMenuResult::Refused;
    }
    return ClipMenuResult::Performed;
}

} // namespace

ClipMenuActions::ClipMenuActions(CompositionDocument& document, EditingState& editing, ClipMenuHost host)
    : document_(document)
    , editing_(editing)
    , host_(std::move(host)) {}

// Borrowed from the document, and null when the document has no container. perform tests for that
// before it dispatches.
CompositionObjectsContainer* ClipMenuActions::container() const {
    return document_.objectsContainer().get();
}

bool ClipMenuActions::isInComposition(const CompositionBaseObject& object) const {
    return container() && container()->containsObject(&object);
}

// Without a container the result is empty. Callers rely on this: once they have seen a non-empty
// list, they dereference container() without another test.
ObjectList ClipMenuActions::present(const ObjectList& objects) const {
    ObjectList kept;
    if (!container()) return kept;
    // A set of the members keeps the filter linear in the two list lengths, instead of searching
    // the container anew for each object.
    std::unordered_set<const CompositionBaseObject*> members;
    members.reserve(container()->allObjects().size());
    for (const auto& member : container()->allObjects())
        members.insert(member.get());
    for (const auto& object : objects)
        if (object && members.count(object.get())) kept.push_back(object);
    return kept;
}

// Separators, submenus and disabled items are skipped, as is everything while there is no
// container.
ClipMenuResult ClipMenuActions::perform(const ClipMenuItem& item) {
    if (item.kind != ClipMenuItem::Kind::Item || !item.enabled || !container())
        return ClipMenuResult::Skipped;
    // The first represented object, or null when the item has none or it has died. Cases that use
    // it test objectPresent or leave the test to the method they call.
    const std::shared_ptr<CompositionBaseObject> object = item.representedObject();
    const bool objectPresent = object && isInComposition(*object);
    // Shared by the items that open something: it skips when the object has left the composition
    // or the host gave no callback.
    const auto open = [&](const std::function<void(const std::shared_ptr<CompositionBaseObject>&)>& opener) {
        if (!objectPresent || !opener) return ClipMenuResult::Skipped;
        opener(object);
        return ClipMenuResult::Performed;
    };
    switch (item.action) {
    case ClipMenuAction::None:
        return ClipMenuResult::Skipped;
    case ClipMenuAction::EnableAnimations:
    case ClipMenuAction::DisableAnimations:
        // Works on the current selection and not on the objects of the item, which carries none.
        return setAnimationsOfSelection(item.action == ClipMenuAction::EnableAnimations);
    case ClipMenuAction::RevertAll:
        document_.revertAll();
        return ClipMenuResult::Performed;
    case ClipMenuAction::RemoveObjects:
        return removeObjects(item.livingRepresentedObjects());
    case ClipMenuAction::CopyObjects:
        document_.copy();
        return ClipMenuResult::Performed;
    case ClipMenuAction::SetMask: {
        // The conditions that offered the item are tested again, since the object may have gained
        // a mask or become one meanwhile. A null object gives a null rectangular, which ends the
        // test before object is dereferenced.
        const auto* rectangular = object ? detail::rectangularOf(*object) : nullptr;
        if (!rectangular || !rectangular->canHaveMask() || detail::isAMask(*object) ||
            detail::hasMask(*object))
            return ClipMenuResult::Skipped;
        return open(host_.showMaskRelationPopover);
    }
    case ClipMenuAction::RemoveMask:
        return objectPresent ? removeMask(object) : ClipMenuResult::Skipped;
    case ClipMenuAction::AddAnimation:
        return objectPresent && item.animation ? addAnimation(object, *item.animation)
                                               : ClipMenuResult::Skipped;
    case ClipMenuAction::GenerateSnippet:
        return generateSnippet(item.livingRepresentedObjects());
    case ClipMenuAction::Split:
        document_.split();
        return ClipMenuResult::Performed;
    case ClipMenuAction::InsertStill:
        document_.insertStillImage();
        return ClipMenuResult::Performed;
    case ClipMenuAction::SeparateDependentTracks:
        return separateDependentTracks(item.livingRepresentedObjects());
    case ClipMenuAction::AddDependentTrack:
        // A clip that is itself a dependent track can't own one, so this is tested again before
        // the popover opens.
        if (object && object->isSubtrack()) return ClipMenuResult::Skipped;
        return open(host_.showDependentTrackPopover);
    case ClipMenuAction::ShowClipDetails:
        return open(host_.showClipDetails);
    case ClipMenuAction::PrintDebugInfo:
        printDebugInfo();
        return ClipMenuResult::Performed;
    case ClipMenuAction::Rename:
        return open(host_.rename);
    case ClipMenuAction::ToggleShowFPS:
        if (!host_.toggleShowFPS) return ClipMenuResult::Skipped;
        host_.toggleShowFPS();
        return ClipMenuResult::Performed;
    case ClipMenuAction::SetStretchMode:
        // The object may be null or gone here; setStretchMode tests that itself, as does
        // moveToNeighbour for the six cases below.
        return setStretchMode(object, item.tag);
    case ClipMenuAction::ShiftLeft:
        return moveToNeighbour(object, NeighbourSide::Previous, NeighbourMove::Shift);
    case ClipMenuAction::TransitionLeft:
        return moveToNeighbour(object, NeighbourSide::Previous, NeighbourMove::Transition);
    case ClipMenuAction::ExtendLeft:
        return moveToNeighbour(object, NeighbourSide::Previous, NeighbourMove::Extend);
    case ClipMenuAction::ShiftRight:
        return moveToNeighbour(object, NeighbourSide::Next, NeighbourMove::Shift);
    case ClipMenuAction::TransitionRight:
        return moveToNeighbour(object, NeighbourSide::Next, NeighbourMove::Transition);
    case ClipMenuAction::ExtendRight:
        return moveToNeighbour(object, NeighbourSide::Next, NeighbourMove::Extend);
    case ClipMenuAction::SelectOwner:
        return objectPresent && selectOwningDependency(*container(), editing_, *object)
                   ? ClipMenuResult::Performed
                   : ClipMenuResult::Skipped;
    case ClipMenuAction::RemoveOwner:
        return objectPresent && removeOwningDependency(*container(), object) ? ClipMenuResult::Performed
                                                                             : ClipMenuResult::Skipped;
    }
    // Every case above returns, so this is reached only by a value that is no named action.
    return ClipMenuResult::Skipped;
}

ClipMenuResult ClipMenuActions::setAnimationsOfSelection(bool enabled) {
    const ObjectList objects = present(editing_.selectedObjects());
    if (objects.empty()) return ClipMenuResult::Skipped;
    // One transaction spans the loop, so undo restores the whole selection at once.
    EditTransaction edit(*container(), enabled ? "Enable Animations" : "Disable Animations");
    for (const auto& object : objects) {
        if (enabled)
            object->enableAnimations();
        else
            object->disableAnimations();
    }
    return committed(edit, "Animations");
}

ClipMenuResult ClipMenuActions::removeObjects(const ObjectList& objects) {
    // Objects already gone are dropped first, so a stale item can't ask the document to delete
    // them a second time.
    const ObjectList doomed = present(objects);
    if (doomed.empty()) return ClipMenuResult::Skipped;
    EditTransaction edit(*container(), "Remove");
    edit.step([&] {
        document_.deleteObjects(doomed);
        return Status{};
    });
    return committed(edit, "Remove");
}

ClipMenuResult ClipMenuActions::removeMask(const std::shared_ptr<CompositionBaseObject>& object) {
    // The object must not be null; perform has made sure of that and of its membership. Without a
    // mask there is nothing to undo, so no transaction is opened.
    if (!detail::hasMask(*object)) return ClipMenuResult::Skipped;
    EditTransaction edit(*container(), "Remove Mask");
    // A null mask ends the relation of the object.
    container()->establishMaskRelation(nullptr, object);
    return committed(edit, "Remove mask");
}

ClipMenuResult ClipMenuActions::addAnimation(const std::shared_ptr<CompositionBaseObject>& object,
                                             const PlistDictionary& animation) {
    if (!object || !isInComposition(*object)) return ClipMenuResult::Skipped;
    // The group applies its steps one by one; together they are one undo step.
    const Result<std::size_t> added = applyEffectToTargets(
        *container(), {object},
        EffectApplication{EffectApplication::Kind::AnimationGroup, animation, std::nullopt},
        editing_.currentTime(), "Add Animation");
    // No transaction is opened here, as the name of the undo step went to applyEffectToTargets. An
    // error is logged and becomes Refused, while a run that added nothing counts as Skipped.
    if (!added) {
        logMessage("Animation: " + added.error());
        return ClipMenuResult::Refused;
    }
    return added.value() > 0 ? ClipMenuResult::Performed : ClipMenuResult::Skipped;
}

ClipMenuResult ClipMenuActions::generateSnippet(const ObjectList& objects) {
    const ObjectList kept = present(objects);
    // Asks the document about the objects that are left, rather than rely on the enabled flag set
    // when the menu was built.
    if (!document_.canGenerateSnippetFromObjects(kept)) return ClipMenuResult::Skipped;
    document_.generateSnippetFromObjects(kept);
    return ClipMenuResult::Performed;
}

ClipMenuResult ClipMenuActions::separateDependentTracks(const ObjectList& owners) {
    // Owners whose dependent tracks have gone meanwhile are left out, so a list without real
    // owners ends as Skipped and leaves no empty undo step.
    ObjectList kept;
    for (const auto& owner : present(owners))
        if (owner->hasDependentTracks()) kept.push_back(owner);
    if (kept.empty()) return ClipMenuResult::Skipped;
    EditTransaction edit(*container(), "Separate Dependent Clips");
    for (const auto& owner : kept)
        container()->separateDependentTracksOfTrack(owner);
    return committed(edit, "Separate dependent clips");
}

ClipMenuResult ClipMenuActions::setStretchMode(const std::shared_ptr<CompositionBaseObject>& object,
                                               int tag) {
    // The tag is a plain number from the menu item, so its range is tested before it becomes a
    // mode: from 0 up to the number of ShiftSecondHalf.
    if (!object || !isInComposition(*object) || tag < 0 ||
        tag > static_cast<int>(StretchMode::ShiftSecondHalf))
        return ClipMenuResult::Skipped;
    const StretchMode mode = stretchModeFromNumber(tag);
    // Choosing the mode already set changes nothing and adds no undo step.
    if (object->stretchMode() == mode) return ClipMenuResult::Skipped;
    EditTransaction edit(*container(), "Stretch Mode");
    setStretchModeUndoably(*object, mode);
    return committed(edit, "Stretch mode");
}

ClipMenuResult ClipMenuActions::moveToNeighbour(const std::shared_ptr<CompositionBaseObject>& object,
                                                NeighbourSide side, NeighbourMove move) {
    // neighbourMoveApplies also vouches for the lines below: the track is not null and the gap on
    // the chosen side is 0 or more.
    if (!object || !isInComposition(*object) || !neighbourMoveApplies(*object, side, move))
        return ClipMenuResult::Skipped;
    const auto& track = object->containerTrack();
    const bool previous = side == NeighbourSide::Previous;
    // Take a clip from 4 to 6 s whose previous neighbour ends at 3 s: the gap is 1. Shift moves it
    // by -1 to start at 3, Transition by -1.5 to start at 2.5, and Extend keeps its end and pulls
    // its start to 3.
    const double gap = previous ? track->timeToPreviousObject(*object) : track->timeToNextObject(*object);
    CompositionObjectsContainer& container = *this->container();
    TimelineModel model(container);
    // Extend trims one edge and leaves the other in place, so it is done here and never reaches
    // the move request below.
    if (move == NeighbourMove::Extend) {
        EditTransaction edit(container, "Extend");
        if (previous)
            model.trim(object).moveEdge(TrimEdge::Beginning, object->snapStartTime() - gap);
        else
            model.trim(object).moveEdge(TrimEdge::End, object->snapEndTime() + gap);
        return committed(edit, "Extend");
    }
    const double distance = gap + (move == NeighbourMove::Transition ? neighbourTransitionSeconds : 0);
    // Towards the previous neighbour is back in time, hence the negative sign.
    const double delta = previous ? -distance : distance;
    // Moved as a drag moves it, its dependent clips along, so transitions the move leaves behind go
    // and the overlap becomes one.
    ClipMove request{{object}, 0, delta};
    // The overlap must be one a drag could make: a neighbour or clip shorter than it, or a start
    // before 0, is refused rather than half done; so is a dependent clip that meets another. A clip
    // alone shifted to touch its neighbour fits by its gap.
    if (move == NeighbourMove::Transition || model.movingGroup({object}).size() > 1) {
        const DragCheck check = model.check(request);
        // Refused before a transaction exists, so nothing has to be rolled back. A clip starting
        // at 0.3 s that touches its previous neighbour would land at -0.2 s and be too far left.
        if (!check.allowed || check.tooFarLeftOfZero > 0) return ClipMenuResult::Refused;
    } else {
        request.room = MoveRoom::Given;
    }
    EditTransaction edit(container, move == NeighbourMove::Transition ? "Transition" : "Shift");
    // The outcome of the move is returned to the transaction instead of being dropped here.
    edit.step([&] { return model.move(request); });
    return committed(edit, "Neighbour move");
}

void ClipMenuActions::printDebugInfo() const {
    if (!container()) return;
    for (const auto& object : container()->allObjects()) {
        // Without a callback, or for an object without a clip view, a default Rect is printed.
        const std::optional<Rect> frame = host_.clipFrame ? host_.clipFrame(*object) : std::nullopt;
        logMessage("object:\n" + object->description());
        logMessage("view frame                   " + stringFromRect(frame.value_or(Rect())));
        logMessage("-----");
    }
}

} // namespace vtl
