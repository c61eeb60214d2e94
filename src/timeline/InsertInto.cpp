#include "timeline/InsertInto.h"

#include "document/UsageStatistics.h"
#include "editing/EditTransaction.h"
#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/TimelineModel.h"
#include "editing/timeline/TransitionRules.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace vtl {

namespace {

// Another clip on the object's track that it overlaps by more than a transition needs, with no
// transition joining the two.
bool overlapsWithoutTransition(const CompositionBaseObject& object) {
    const auto& track = object.containerTrack();
    if (!track) return false;
    const auto incoming = detail::fromTransitionOf(object);
    const auto outgoing = detail::toTransitionOf(object);
    for (const auto& other : track->clips()) {
        if (!other || other.get() == &object || other->isTransition()) continue;
        const double overlap = std::min(object.snapEndTime(), other->snapEndTime()) -
                               std::max(object.snapStartTime(), other->snapStartTime());
        if (!(overlap > transitionCreationThresholdSeconds)) continue;
        const bool joined = (incoming && detail::transitionFromObject(*incoming) == other) ||
                            (outgoing && detail::transitionToObject(*outgoing) == other);
        if (!joined) return true;
    }
    return false;
}

} // namespace

std::shared_ptr<CompositionBaseObject>
InsertInto::objectForInsertion(const CompositionObjectsContainer& container,
                               const CompositionBaseObject& object, double timeSeconds, int32_t trackNumber) {
    if (!detail::transitionsToOtherObjects(object)) return nullptr;
    std::shared_ptr<CompositionBaseObject> found;
    int matches = 0;
    for (const auto& other : container.objectsIgnoringVisibility()) {
        if (!other || other.get() == &object || detail::trackNumberOf(*other) != trackNumber) continue;
        if (other->snapStartTime() < timeSeconds && other->snapEndTime() > timeSeconds &&
            detail::transitionsToOtherObjects(*other)) {
            found = other;
            ++matches;
        }
    }
    return matches == 1 ? found : nullptr;
}

Status InsertInto::insert(const InsertOffer& offer, InsertVariant variant) const {
    VTL_ASSERT(context_.container && offer.object && offer.target, "an insertion without its objects");
    if (!context_.container || !offer.object || !offer.target)
        return fail("The clip cannot be inserted there.");
    if (context_.usage)
        context_.usage->count(variant == InsertVariant::WithTransitions
                                  ? "Sequencer_InsertWithTransition"
                                  : "Sequencer_InsertWithoutTransition");
    EditTransaction edit(*context_.container, "Insert Clip");
    edit.step([&] { return performInsertion(offer, variant); });
    return edit.commit();
}

Status InsertInto::performInsertion(const InsertOffer& offer, InsertVariant variant) const {
    CompositionObjectsContainer& container = *context_.container;
    const auto& object = offer.object;
    const auto& target = offer.target;
    const bool withTransitions = variant == InsertVariant::WithTransitions;
    if (!target->containerTrack()) return fail("The clip cannot be inserted there.");

    // The inserted clip's old transitions would join it to clips it no longer touches.
    for (const auto& transition : {detail::fromTransitionOf(*object), detail::toTransitionOf(*object)})
        if (transition) container.removeObject(transition.get());

    // The tracks anchored to the target no longer follow it, and can be timed by hand again.
    const auto unanchor = [](const std::shared_ptr<CompositionBaseObject>& anchored, bool before) {
        if (!anchored) return;
        if (MediaTrackCapability* media = anchored->asMediaTrack())
            before ? media->setBeforeAnchoredObject(nullptr) : media->setAfterAnchoredObject(nullptr);
        if (auto* rectangular = detail::rectangularOf(*anchored))
            rectangular->setTimeCantManuallyBeSet(false);
    };
    unanchor(container.objectTrackIsAnchoredToBefore(*target), true);
    unanchor(container.objectTrackIsAnchoredToAfter(*target), false);

    const double duration = object->snapDuration();
    const double t = offer.timeSeconds;
    TimelineModel model(container);
    // Each piece keeps the dependent clips (or their pieces) that lie on its side of the cut.
    const ObjectList pieces = model.split({target}, t).valueOr({});
    if (pieces.size() < 2 || pieces[0] != target) return fail("The clip cannot be split at this time.");
    const auto& first = pieces[0];
    const auto& second = pieces[1];
    const double push = withTransitions ? duration - 2 * insertTransitionSeconds : duration;
    // The inserted clip and its dependents leave their places, so they are in nobody's way.
    ObjectList leaving = model.movingGroup({object});
    leaving.push_back(first);
    if (Status pushed = model.shift({second}, push, MoveRoom::Checked, leaving); !pushed)
        return fail("There is not enough room after the clip to insert another one.");
    // The inserted clip changes tracks alone; its dependent clips keep theirs and keep time with it.
    object->setContainerTrack(target->containerTrack());
    const double insertedAt =
        withTransitions ? first->snapEndTime() - insertTransitionSeconds : first->snapEndTime();
    if (Status moved =
            model.shift({object}, insertedAt - object->snapStartTime(), MoveRoom::Checked, {first, second});
        !moved)
        return fail("A clip that depends on the inserted clip has no room there.");
    const TransitionRules rules(container);
    if (withTransitions) {
        if (!rules.makeTransition(first, object) || !rules.makeTransition(object, second))
            return fail("The transitions could not be made.");
    }
    // Pushed into a later clip, the part joins it as a dropped clip would (the shift made the
    // transition); where none could join them, the insertion is refused rather than leave two clips
    // over each other.
    if (overlapsWithoutTransition(*second))
        return fail("There is not enough room after the clip to insert another one.");
    return {};
}

} // namespace vtl
