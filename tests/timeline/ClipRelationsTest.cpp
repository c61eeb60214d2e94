// Masks and dependent tracks chosen from the timeline: the candidates the two list popovers offer,
// each choice one undo step, and choices that no longer apply changing nothing.

#include "timeline/ClipRelations.h"

#include "editing/timeline/ClipEditingObjects.h"
#include "support/ClipEditingFixture.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;

// The fixture adds nothing of its own; the name only groups these tests under the shared clip
// editing setup.
class ClipRelationsTest : public ClipEditingFixture {};

TEST_F(ClipRelationsTest, TheListsLeaveOutWhatCannotTakePart) {
    auto object = clip(0, 4, 0, "object");
    auto free = clip(0, 4, 1, "free");
    auto owner = clip(0, 4, 2, "owner");
    auto ownersDependent = clip(0, 4, 3, "owner's dependent");
    auto objectsDependent = clip(0, 4, 4, "object's dependent");
    auto mask = clip(0, 4, 5, "mask");
    auto masked = clip(0, 4, 6, "masked");
    auto first = clip(0, 4, 7, "first");
    auto second = clip(3, 8, 7, "second");
    // The first clip runs to 4 s and the second starts at 3 s on the same track, so they share one
    // second for the transition.
    auto joint = transition(first, second);
    auto audio = clip<CompositionAudioTrackObject>(0, 4, 8, "audio");
    owner->addDependentTrack(ownersDependent);
    object->addDependentTrack(objectsDependent);
    // One relation rules out both of its sides: neither mask nor masked appears in the two lists
    // expected for object below.
    container()->establishMaskRelation(mask, masked);

    // Sorting the names keeps these comparisons independent of the candidates' order, and a
    // transition gets a fixed word so that one offered wrongly shows up in the failure.
    const auto names = [](const ObjectList& objects) {
        std::vector<std::string> list;
        for (const auto& o : objects)
            list.push_back(o->isTransition() ? "transition" : o->name());
        std::sort(list.begin(), list.end());
        return list;
    };
    // The object itself and its present dependent are missing. So is owner, which already carries
    // a dependent, while that dependent is offered although it belongs to another clip.
    EXPECT_EQ(names(dependentTrackCandidates(*container(), *object)),
              (std::vector<std::string>{"audio", "first", "free", "owner's dependent", "second"}));
    // Clips joined by transitions, audio and the object's own relations cannot mask it.
    EXPECT_EQ(names(maskCandidates(*container(), *object)),
              (std::vector<std::string>{"free", "object's dependent", "owner", "owner's dependent"}));
    EXPECT_TRUE(maskCandidates(*container(), *masked).empty()) << "a masked object takes no second mask";

    // A clip anchored to a recording cannot mask: the list agrees with the rule asked one by one.
    auto recording = media(20, 0, 4, 9);
    recording->setName("recording");
    // From here free is the anchored clip, so it leaves the object's mask list, while the
    // recording it is anchored to may still mask.
    recording->setBeforeAnchoredObject(free);
    // This slow form of the list walks the container in its own order, so comparing the unsorted
    // lists checks order as well as members.
    const auto oneByOne = [&](const CompositionBaseObject& target) {
        ObjectList accepted;
        for (const auto& candidate : container()->allObjects())
            if (container()->canUseObjectAsMaskForObject(*candidate, target)) accepted.push_back(candidate);
        return accepted;
    };
    for (const ObjectList::value_type& target : ObjectList{object, free, owner, recording}) {
        SCOPED_TRACE(target->name());
        EXPECT_EQ(maskCandidates(*container(), *target), oneByOne(*target));
    }
    EXPECT_EQ(names(maskCandidates(*container(), *object)),
              (std::vector<std::string>{"object's dependent", "owner", "owner's dependent", "recording"}));
    EXPECT_TRUE(maskCandidates(*container(), *free).empty()) << "an anchored clip is not masked either";
    (void)joint;
}

TEST_F(ClipRelationsTest, EachChoiceIsOneStep) {
    auto object = clip(0, 4, 0), clipA = clip(0, 4, 1), clipB = clip(0, 4, 2), other = clip(5, 6, 3);
    settle();
    // A clip unrelated to the choice is selected first, which lets the check below tell joining
    // the selection from replacing it.
    editing.setSelectedObjects({other});
    roundTrip().check("a dependent track",
                      [&] { EXPECT_TRUE(makeDependentTrack(*container(), editing, object, clipA)); });
    EXPECT_EQ(clipA->owningTrack(), object);
    EXPECT_EQ(editing.selectedObjects(), (ObjectList{other, clipA})) << "the clip joins the selection";

    roundTrip().check("a mask", [&] { EXPECT_TRUE(setAsMask(*container(), object, clipB)); });
    EXPECT_EQ(detail::maskObjectOf(*object), clipB);

    // Going to the owner replaces the selection: other and clipA were selected, and object alone
    // is left.
    EXPECT_TRUE(selectOwningDependency(*container(), editing, *clipA));
    EXPECT_EQ(editing.selectedObjects(), ObjectList{object});
    roundTrip().check("releasing a dependent clip",
                      [&] { EXPECT_TRUE(removeOwningDependency(*container(), clipA)); });
    EXPECT_FALSE(clipA->isSubtrack());
    EXPECT_FALSE(object->hasDependentTracks());
}

TEST_F(ClipRelationsTest, ChoicesThatNoLongerApplyChangeNothing) {
    auto object = clip(0, 4, 0), chosen = clip(0, 4, 1), mask = clip(0, 4, 2);
    settle();
    // The shared pointer outlives the removal, so the calls below get a live clip that the
    // container no longer holds.
    container()->removeObject(chosen.get());
    EXPECT_FALSE(makeDependentTrack(*container(), editing, object, chosen)) << "the clip went";
    EXPECT_FALSE(setAsMask(*container(), object, chosen));
    // Undoing puts chosen back, so the next two refusals come from the missing object and not from
    // the first removal.
    undoManager().undo();
    container()->removeObject(object.get());
    EXPECT_FALSE(makeDependentTrack(*container(), editing, object, chosen)) << "the object went";
    EXPECT_FALSE(setAsMask(*container(), object, chosen));
    undoManager().undo();
    // The first argument masks the second, so chosen is now a masked clip and both choices must
    // refuse it.
    container()->establishMaskRelation(mask, chosen);
    EXPECT_FALSE(setAsMask(*container(), object, chosen)) << "it became masked meanwhile";
    EXPECT_FALSE(makeDependentTrack(*container(), editing, object, chosen));
    EXPECT_FALSE(removeOwningDependency(*container(), object)) << "no owner";
    EXPECT_FALSE(selectOwningDependency(*container(), editing, *object));
    // A refusal must not leave half a relation behind, so the object is looked at once more after
    // all the calls.
    EXPECT_FALSE(object->hasDependentTracks());
    EXPECT_FALSE(detail::hasMask(*object));
}

} // namespace
} // namespace vtl
