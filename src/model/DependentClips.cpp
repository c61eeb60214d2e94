#include "model/DependentClips.h"

#include "model/CompositionBaseObject.h"

#include <algorithm>
#include <unordered_set>

namespace vtl {

namespace {

bool listHolds(const ObjectList& list, const CompositionBaseObject* object) {
    return std::any_of(list.begin(), list.end(),
                       [object](const auto& member) { return member.get() == object; });
}

// A piece cut at a time starts there up to the rounding of its media times.
constexpr double sameTimeSeconds = 1e-9;

bool liesAcross(const CompositionBaseObject& object, double time) {
    return object.snapStartTime() < time - sameTimeSeconds && object.snapEndTime() > time + sameTimeSeconds;
}

// The owner's dependent clips that begin at or after the time where it was cut in two become
// dependents of its later piece.
void handOverLaterDependentClips(const CompositionBaseObject& owner,
                                 const std::shared_ptr<CompositionBaseObject>& laterPiece, double time) {
    if (!laterPiece) return;
    // A copy: handing over takes each out of the owner's list.
    const ObjectList dependents = owner.dependentTracks();
    for (const auto& dependent : dependents) {
        if (!dependent || dependent == laterPiece || dependent->isTransition()) continue;
        if (dependent->snapStartTime() >= time - sameTimeSeconds) laterPiece->addDependentTrack(dependent);
    }
}

} // namespace

ObjectList withDependentClips(const ObjectList& objects) {
    ObjectList group;
    std::unordered_set<const CompositionBaseObject*> inGroup;
    const auto add = [&](const std::shared_ptr<CompositionBaseObject>& object) {
        if (object && inGroup.insert(object.get()).second) group.push_back(object);
    };
    for (const auto& object : objects)
        add(object);
    for (const auto& object : objects) {
        if (!object) continue;
        for (const auto& dependent : object->dependentTracks())
            if (dependent && !dependent->isTransition()) add(dependent);
    }
    return group;
}

ObjectList withDependentClips(const std::shared_ptr<CompositionBaseObject>& object) {
    return withDependentClips(ObjectList{object});
}

ObjectList splitObjectsWithDependentClips(const TimeMoveKey& key, CompositionObjectsContainer& container,
                                          const ObjectList& objects, double time,
                                          const DependentCutChoice& cutsDependent) {
    ObjectList pieces = container.splitObjects(key, objects, time);
    const std::size_t splitCount = pieces.size() / 2;
    ObjectList dependentPieces;
    for (std::size_t i = 0; i < splitCount; ++i) {
        const auto& first = pieces[2 * i];
        const auto& second = pieces[2 * i + 1];
        // Split without its owner (or with one that could not be split), a dependent stays whole in
        // the owner's keeping: both its pieces follow the owner.
        if (const auto owner = first->owningTrack(); owner && !second->owningTrack())
            owner->addDependentTrack(second);
        if (!first->hasDependentTracks()) continue;
        ObjectList under;
        for (const auto& dependent : first->dependentTracks())
            if (dependent && !dependent->isTransition() && !listHolds(pieces, dependent.get()) &&
                liesAcross(*dependent, time) && (!cutsDependent || cutsDependent(*dependent)))
                under.push_back(dependent);
        // Those given were tried already.
        ObjectList toCut;
        for (const auto& dependent : under)
            if (!listHolds(objects, dependent.get())) toCut.push_back(dependent);
        const ObjectList cut = toCut.empty() ? ObjectList{} : container.splitObjects(key, toCut, time);
        for (std::size_t j = 1; j < cut.size(); j += 2)
            second->addDependentTrack(cut[j]);
        // Too close to one of its ends to be cut, it goes with the piece it mostly lies under.
        for (const auto& whole : under) {
            if (listHolds(cut, whole.get())) continue;
            if ((whole->snapStartTime() + whole->snapEndTime()) / 2 > time) second->addDependentTrack(whole);
        }
        dependentPieces.insert(dependentPieces.end(), cut.begin(), cut.end());
        handOverLaterDependentClips(*first, second, time);
    }
    pieces.insert(pieces.end(), dependentPieces.begin(), dependentPieces.end());
    return pieces;
}

} // namespace vtl
