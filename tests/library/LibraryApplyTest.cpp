/*
 * Tests how library entries reach the document: effects and animation groups are plain
 * dictionaries that are offered, checked against the selection and applied through the window
 * controller at its current time. The fixture sets up shapes, audio tracks and a transition; the
 * tests select among them, apply an entry and check how many objects took it and whether an undo
 * step was made. Two tests outside the fixture cover the drag payload and the looping preview
 * clock, and the last one covers the sample on which an animation is previewed.
 */
#include "library/AnimationPreviewClock.h"
#include "library/AnimationPreviewSample.h"
#include "library/AudioEffectCatalog.h"
#include "library/LibraryEffectApplying.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/Localization.h"
#include "platform/imaging/FilterRegistry.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace vtl;

namespace {

// The window at 5 s over two shapes from 0 to 10 s, one from 20 s, two audio tracks and a
// transition; nothing selected and empty undo stacks to start with.
class LibraryApplyTest : public test::ModelFixture {
protected:
    LibraryApplyTest() {
        registerBuiltinFilters();
        a = placed(0, 10);
        b = placed(0, 10);
        later = placed(20, 30);
        for (auto* track : {&soundA, &soundB}) {
            *track = makeModelObject<CompositionAudioTrackObject>(container());
            (*track)->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            (*track)->setMovieStartTimeMovieEndTime(0, 10);
            container()->addObject(*track);
        }
        transition = makeModelObject<CompositionTransition>(container());
        transition->setStartTimeEndTime(vtl::test::timeMoveKey(), 4, 6);
        container()->addObject(transition);
        settle();
        controller.setDocument(&document);
        controller.setCurrentTime(5);
    }
    // The controller lets go of the document here, while the rest of the fixture is still whole.
    // The members then go in reverse order, the controller before the objects.
    ~LibraryApplyTest() override { controller.setDocument(nullptr); }

    std::shared_ptr<CompositionRectangularObject> placed(double start, double end) {
        auto object = makeObject(start, end);
        // The rectangle is set at the object's own start, not at 0, so later gets its rectangle at
        // 20 s, inside its life.
        object->setRect(Rect(100, 100, 200, 100), start);
        container()->addObject(object);
        return object;
    }
    void select(const ObjectList& objects) {
        controller.setSelectedObjects(objects, false, SelectionScope::DeselectEverythingElse);
    }
    std::size_t undoSteps() { return undoManager().undoStepCount(); }
    // Looks the entry up by its unlocalised name. An unknown name fails the test but yields an
    // empty dictionary, because ADD_FAILURE does not stop the test.
    PlistDictionary audioEffect(const std::string& name) {
        for (const PlistDictionary& entry : audioEffectEntries())
            if (const PropertyList* n = entry.find("name"); n && *n->stringValue() == name) return entry;
        ADD_FAILURE() << "no audio effect " << name;
        return {};
    }
    // Two steps take the alpha from 0 at time 0 to 1 at time 0.5.
    static PlistDictionary fadeGroup() {
        PlistDictionary group{{"Name", PropertyList("Animation_Test")},
                              {"InsertionTime", PropertyList(2)},
                              {"TimingFunction", PropertyList(0)}};
        group.set("Steps", PropertyList::array({PropertyList::dictionary({{"Time", 0.0}, {"Alpha", 0.0}}),
                                                PropertyList::dictionary({{"Time", 0.5}, {"Alpha", 1.0}})}));
        return group;
    }

    std::shared_ptr<CompositionRectangularObject> a, b, later;
    std::shared_ptr<CompositionAudioTrackObject> soundA, soundB;
    std::shared_ptr<CompositionTransition> transition;
    CompositionMainWindowController controller;
};

} // namespace

TEST_F(LibraryApplyTest, AVideoEffectGoesToTheSelectionInOneStepAndLeavesThePicker) {
    select({a, b});
    const std::vector<VideoEffectEntry> before = videoEffectsForSelection(controller);
    ASSERT_EQ(before.size(), 30u);
    const PlistDictionary effect{{"name", PropertyList("ChromaKey")},
                                 {"displayName", PropertyList("Chroma Key")}};
    // The edit runs as a function inside the round trip, so an ASSERT in it leaves only that
    // function and the test goes on. The effect is in place again afterwards, which the checks
    // below rely on.
    test::UndoRoundTrip(undoManager(), document.objectsContainer()).check("chroma key on two shapes", [&] {
        ASSERT_TRUE(applyVideoEffect(controller, effect).ok());
    });
    EXPECT_EQ(undoManager().undoActionName(), "Add Effect");
    for (const auto& object : {a, b})
        EXPECT_FALSE(object->canAddEffectNamedAtTime("ChromaKey", 5)) << "both objects carry it";
    // An effect an object of the selection already uses has no cell.
    select({a});
    // The list is worked out from the selection at the time of the call, so it has to be asked for
    // again after the change; 30 entries less ChromaKey leave 29.
    const std::vector<VideoEffectEntry> after = videoEffectsForSelection(controller);
    EXPECT_EQ(after.size(), 29u);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                             [](const VideoEffectEntry& entry) { return entry.filterName == "ChromaKey"; }));
    EXPECT_EQ(after.front().filterName, "CIGammaAdjust");
}

TEST_F(LibraryApplyTest, TheAudioListHoldsTheFourteenUnitsAsEffectDictionaries) {
    const std::vector<PlistDictionary> entries = audioEffectEntries();
    // Stop here on a wrong count: the loop below uses the same index for the entries and for the
    // two arrays of 14.
    ASSERT_EQ(entries.size(), 14u);
    const char* names[] = {"LowPassFilter",
                           "HighPassFilter",
                           "LowShelfFilter",
                           "HighShelfFilter",
                           "ParametricEQ",
                           "GraphicEQ",
                           "PeakLimiter",
                           "DynamicsProcessor",
                           "MultiBandCompressor",
                           "Distortion",
                           "Reverb",
                           "Filter",
                           "Pitch",
                           "Delay"};
    const char* subtypes[] = {"lpas", "hpas", "lshf", "hshf", "pmeq", "greq", "lmtr",
                              "dcmp", "mcmp", "dist", "mrev", "filt", "tmpt", "dely"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const PlistDictionary& entry = entries[i];
        EXPECT_EQ(*entry.find("name")->stringValue(), names[i]);
        EXPECT_EQ(entry.find("AudioUnitType")->integerValue(), 0x61756678) << "'aufx'";
        // Packs the four letters with the first in the highest byte, so lpas becomes 0x6C706173.
        const std::int64_t subtype = (std::int64_t(subtypes[i][0]) << 24) |
                                     (std::int64_t(subtypes[i][1]) << 16) |
                                     (std::int64_t(subtypes[i][2]) << 8) | std::int64_t(subtypes[i][3]);
        EXPECT_EQ(entry.find("filter")->integerValue(), subtype);
        EXPECT_EQ(entry.find("audio")->boolValue(), true);
        const std::string* title = entry.find("displayName")->stringValue();
        ASSERT_TRUE(title);
        // The title is looked up with the entry's name as the key, so the check holds in whatever
        // language the table is read.
        EXPECT_EQ(*title, localizedString(names[i], audioFilterNamesTable));
    }
    EXPECT_EQ(*entries[0].find("displayName")->stringValue(), "Low Pass") << "our wording, not the key";
}

TEST_F(LibraryApplyTest, AnAudioEffectGoesOnlyToTheObjectsThatTakeItInOneStep) {
    const PlistDictionary reverb = audioEffect("Reverb");
    // Nothing selected, or only a shape (visual objects refuse audio effects): nothing, no step.
    for (const ObjectList& selection : {ObjectList{}, ObjectList{a}}) {
        select(selection);
        // Counted after the selection is made, so that only the effect call and the end of its
        // pass can change the result.
        const std::size_t steps = undoSteps();
        Result<std::size_t> added = applyAudioEffect(controller, reverb);
        // An effect that no object takes is a success with a count of 0, not an error.
        ASSERT_TRUE(added.ok());
        EXPECT_EQ(*added, 0u);
        endPass();
        EXPECT_EQ(undoSteps(), steps);
    }
    EXPECT_FALSE(a->canAddEffectAtTime(reverb, 5)) << "a visual object refuses audio effects";
    // Both tracks and a shape: the tracks take it together.
    select({a, soundA, soundB});
    test::UndoRoundTrip(undoManager(), document.objectsContainer()).check("reverb on two tracks", [&] {
        Result<std::size_t> added = applyAudioEffect(controller, reverb);
        ASSERT_TRUE(added.ok());
        EXPECT_EQ(*added, 2u);
    });
    // Now both refuse a second reverb; the delay still goes to the one without it.
    Result<std::size_t> again = applyAudioEffect(controller, reverb);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0u);
    endPass();
    // Undo takes the reverb off both tracks. Adding it back to soundA alone makes a mixed
    // selection, in which the next call must skip one track and serve the other.
    undoManager().undo();
    soundA->addEffectAtTime(reverb, 5);
    endPass();
    Result<std::size_t> skipping = applyAudioEffect(controller, reverb);
    ASSERT_TRUE(skipping.ok());
    EXPECT_EQ(*skipping, 1u) << "the track that has it is skipped, the other takes it";
    EXPECT_FALSE(soundB->canAddEffectAtTime(reverb, 5));
}

TEST_F(LibraryApplyTest, AnimationGroupsGoOnlyToVisualObjectsOnTheTimelineNow) {
    struct Case {
        const char* name;
        std::shared_ptr<CompositionBaseObject> object;
        bool takes;
    };
    const Case cases[] = {
        {"a shape at the time", a, true},
        {"a shape that starts later", later, false},
        {"an audio track", soundA, false},
        {"a transition", transition, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer for one object and the answer for a selection holding just that object must
        // agree. The track and the transition both cover 5 s and are refused for their kind, later
        // for its time.
        EXPECT_EQ(objectTakesAnimationGroupAtTime(*c.object, 5), c.takes);
        select({c.object});
        EXPECT_EQ(selectionTakesAnimationGroup(controller), c.takes);
    }
    select({});
    EXPECT_FALSE(selectionTakesAnimationGroup(controller)) << "nothing selected";

    select({later, soundA, transition});
    const std::size_t steps = undoSteps();
    Result<std::size_t> none = applyAnimationGroup(controller, fadeGroup());
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0u);
    endPass();
    EXPECT_EQ(undoSteps(), steps) << "nothing taken, no step";
    EXPECT_TRUE(later->states().empty());

    // Five objects are selected and two take the group; the others do not make the call fail.
    select({a, b, later, soundA, transition});
    const std::size_t statesBefore = a->states().size();
    test::UndoRoundTrip(undoManager(), document.objectsContainer()).check("a fade on two shapes", [&] {
        Result<std::size_t> added = applyAnimationGroup(controller, fadeGroup());
        ASSERT_TRUE(added.ok());
        EXPECT_EQ(*added, 2u);
    });
    EXPECT_GT(a->states().size(), statesBefore);
    // a and b have the same span and get the same group at the same time, so their keyframe counts
    // must match.
    EXPECT_EQ(a->states().size(), b->states().size());
    EXPECT_TRUE(later->states().empty()) << "no keyframes outside an object's life";
}

TEST(LibraryDragPayloadTest, ADragCarriesTheDictionaryAsABinaryPropertyList) {
    const PlistDictionary effect{{"name", PropertyList("CIBloom")}, {"displayName", PropertyList("Bloom")}};
    const std::vector<std::uint8_t> bytes = libraryDragPayload(effect);
    // Makes sure there are 8 bytes to compare; the ASSERT ends the test before memcmp could read
    // past the end.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "bplist00", 8), 0);
    Result<PropertyList> read = PropertyList::fromBytes(std::span<const std::uint8_t>(bytes));
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->dictionaryValue());
    EXPECT_EQ(*read->dictionaryValue(), effect);
}

TEST(AnimationPreviewTest, TheClockLoopsOnceASecond) {
    double now = 10;
    // The clock reads now by reference, so assigning to it moves time without waiting. Its start
    // is taken when it is made, at 10.
    AnimationPreviewClock clock([&] { return now; });
    const std::pair<double, double> cases[] = {{0, 0},     {0.25, 0.25}, {0.999, 0.999}, {1.0, 0},
                                               {1.5, 0.5}, {7.25, 0.25}, {-3, 0}};
    for (const auto& [elapsed, shown] : cases) {
        // Only the fraction of a second since the start is shown: 7.25 s gives 0.25 and exactly
        // 1.0 gives 0. A time before the start, here by 3 s, shows 0.
        now = 10 + elapsed;
        EXPECT_NEAR(clock.time(), shown, 1e-9) << elapsed << " s after the start";
    }
    now = 50;
    clock.start();
    EXPECT_EQ(clock.time(), 0);
}

TEST_F(LibraryApplyTest, ThePreviewSampleLivesApartFromAnyDocument) {
    // The sample takes its canvas and object size from the bitmap, 64 by 32, and its object lives
    // from 0 to 1 s, as long as one loop of the preview clock.
    AnimationPreviewSample sample(Image::withBitmap(std::make_shared<Bitmap>(64, 32)));
    EXPECT_EQ(sample.container()->undoManager(), nullptr);
    EXPECT_EQ(sample.container()->canvasSize(), (Size{64, 32}));
    const auto& object = sample.sampleObject();
    EXPECT_EQ(object->startTime(), 0);
    EXPECT_EQ(object->endTime(), 1);
    EXPECT_EQ(object->originalImageSize(), (Size{64, 32}));
    // A null group means no animation, so a fresh sample has no keyframes.
    sample.showAnimationGroup(nullptr);
    EXPECT_TRUE(object->states().empty());
    const PlistDictionary fade = fadeGroup();
    sample.showAnimationGroup(&fade);
    const std::size_t faded = object->states().size();
    // The fade has two steps, so at least two keyframes are expected. The exact number is left
    // open and only has to stay the same when the group is shown again.
    EXPECT_GE(faded, 2u);
    sample.showAnimationGroup(&fade);
    EXPECT_EQ(object->states().size(), faded) << "each group replaces the last";
    // Back to the plain look: at most the keyframe at 0 that reverting leaves.
    sample.showAnimationGroup(nullptr);
    EXPECT_LE(object->states().size(), 1u);
    // The pass ends before the count is read, so a step made at its end would be seen as well.
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u) << "the document records nothing";
}
