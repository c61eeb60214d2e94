/*
 * Checks that model objects survive archiving and decoding, and that old or damaged archives give
 * either a usable model or an error. Some tests archive a real object and decode it again. Others
 * use an ArchiveWriter, which writes chosen keys under the name of a model class, to produce
 * archives with missing, odd or repeated values. The serialization mode set on an object decides
 * whether references leading outside it are written. Parts point back at the object that holds
 * them, so several tests follow these pointers after decoding.
 */
#include "model/CompositionMovieTrackState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionShapeState.h"
#include "model/CompositionTextState.h"
#include "model/CompositionTrackState.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/ArchiveWriter.h"
#include "support/ModelFixture.h"
#include "support/UndoRoundTrip.h"

#include <functional>

namespace vtl {
namespace {

using test::archiveOf;
using test::ArchiveWriter;
using test::describeArchive;
using test::ModelFixture;

class ModelArchive : public ModelFixture {
protected:
    // A failed decoding is recorded as a test failure and yields null, so callers must assert the
    // result before using it.
    template <typename T> std::shared_ptr<T> roundTrip(const std::shared_ptr<Archivable>& root) {
        PlistBytes bytes = archiveOf(root);
        auto decoded = KeyedUnarchiver::unarchive<T>(bytes);
        EXPECT_TRUE(decoded.ok()) << decoded.error();
        return std::move(decoded).valueOr(nullptr);
    }
};

TEST_F(ModelArchive, ObjectWithKeyframesOfEveryClassRoundTrips) {
    auto object = makeObject(3, 9);
    object->setName("Clip");
    object->enableAnimations();
    object->setStretchMode(StretchMode::Scale);
    object->setMetaDataObject(PropertyList("value"), "key");
    // The four keyframes get the times 1 to 4, and the checks by index below rely on that order.
    auto rectangular = addKeyframe(*object, 1, 0.5f, AnimationTimingKind::EaseOut);
    rectangular->setRect(Rect(1, 2, 30, 40));
    rectangular->setBackgroundColor(RGBAColor::device(0, 1, 0, 0.5));
    // The effect is inserted first because its values are then set by the effect's name.
    rectangular->insertObjectInEffectsAtIndex(EffectEntry{{"name", PropertyList("CIBloom")}}, 0);
    rectangular->setEffectValuesForEffectNamed(PlistDictionary{{"inputRadius", PropertyList(2.5)}},
                                               "CIBloom");
    auto shape = makeModelObject<CompositionShapeState>(object.get());
    shape->setTime(2);
    shape->setIsStar(true);
    shape->setRotation(12);
    object->addNewState(shape);
    auto text = makeModelObject<CompositionTextState>(object.get());
    text->setTime(3);
    // With its properties switched off, this keyframe shows whether decoding keeps a value absent
    // or wrongly fills in a default; the checks on the decoded text keyframe read this.
    text->disableAllAnimationProperties();
    object->addNewState(text);
    auto track = makeModelObject<CompositionMovieTrackState>(object.get());
    track->setTime(4);
    track->setPlaybackSpeed(2);
    // Both mouse settings need a value here. Decoding supplies one that is missing, and the second
    // archive would then differ from the first.
    track->setVisualizesMouseCursor(true);
    track->setVisualizesMouseEvents(false); // decoded track keyframes always carry both
    object->addNewState(track);
    object->setSerializationMode(SerializationMode::Copy); // without references outside the object

    auto decoded = roundTrip<CompositionRectangularObject>(object);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->name(), "Clip");
    EXPECT_EQ(decoded->uniqueID(), object->uniqueID());
    EXPECT_EQ(decoded->startTime(), 3.0);
    EXPECT_EQ(decoded->endTime(), 9.0);
    EXPECT_TRUE(decoded->isAnimationEnabled());
    EXPECT_EQ(decoded->stretchMode(), StretchMode::Scale);
    ASSERT_NE(decoded->metaDataObjectForKey("key"), nullptr);
    ASSERT_EQ(decoded->countOfStates(), 4u);
    const char* classes[] = {"CompositionRectangularState", "CompositionShapeState", "CompositionTextState",
                             "CompositionMovieTrackState"};
    // The back pointer must lead to the decoded object, not merely to one with equal content.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(decoded->objectInStatesAtIndex(i)->className(), classes[i]);
        EXPECT_EQ(decoded->objectInStatesAtIndex(i)->baseObject(), decoded.get());
    }
    auto decodedRect =
        std::dynamic_pointer_cast<CompositionRectangularState>(decoded->objectInStatesAtIndex(0));
    EXPECT_EQ(decodedRect->rect(), Rect(1, 2, 30, 40));
    EXPECT_EQ(decodedRect->animationTimingKind(), AnimationTimingKind::EaseOut);
    EXPECT_EQ(decodedRect->backgroundColor(), RGBAColor::device(0, 1, 0, 0.5));
    EXPECT_TRUE(decodedRect->hasEffectNamed("CIBloom"));
    auto decodedText =
        std::dynamic_pointer_cast<CompositionRectangularState>(decoded->objectInStatesAtIndex(2));
    EXPECT_FALSE(decodedText->hasRectOrScaling());
    EXPECT_FALSE(decodedText->hasOpacity());

    // Nothing is lost or added: the decoded graph archives to the same bytes.
    decoded->setSerializationMode(SerializationMode::Copy);
    // Comparing bytes also covers what has no check of its own above, such as the effect values
    // and the star setting. Both objects are in Copy mode, so the same kinds of references are
    // left out on both sides.
    PlistBytes original = archiveOf(object), again = archiveOf(decoded);
    EXPECT_EQ(again, original) << describeArchive(original) << "\n---\n" << describeArchive(again);
}

TEST_F(ModelArchive, FullArchiveKeepsTheReferencesOutsideTheObject) {
    auto owner = makeObject(0, 5), dependent = makeObject(1, 2);
    // The full archive has to carry the link in both directions: the owner lists the dependent
    // track, and the dependent track names its owner.
    owner->addDependentTrack(dependent);
    auto decoded = roundTrip<CompositionBaseObject>(owner);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->countOfDependentTracks(), 1u);
    EXPECT_EQ(decoded->objectInDependentTracksAtIndex(0)->owningTrack(), decoded);

    // The same owner in Copy mode leaves out the dependent track and the container, so the decoded
    // object stands alone.
    owner->setSerializationMode(SerializationMode::Copy);
    auto partial = roundTrip<CompositionBaseObject>(owner);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->countOfDependentTracks(), 0u);
    EXPECT_EQ(partial->compositionObjectsContainer(), nullptr);
}

TEST_F(ModelArchive, AbsentGroupsAreWrittenWithTheirFlags) {
    auto object = makeObject(0, 5);
    auto keyframe = addKeyframe(*object, 1);
    const std::string text = describeArchive(archiveOf(keyframe));
    for (const char* key : {"key_no_rect", "key_no_rotation", "key_no_frame", "key_no_CornerRadius",
                            "key_opacityObject", "rect"}) {
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    }
    // Opacity has no flag of this form; key_opacityObject, required above, is written for it.
    EXPECT_EQ(text.find("key_no_opacity"), std::string::npos);
}

TEST_F(ModelArchive, OlderArchivesDecodeWithDefaults) {
    // Holds a name and two times only. Decoding has to choose the stretch mode, make up an
    // identifier and start with an empty list of keyframes.
    auto objectWriter =
        std::make_shared<ArchiveWriter>("CompositionRectangularObject", [](KeyedArchiver& coder) {
            coder.encodeString("name", "Old");
            coder.encodeDouble("startTime", 1);
            coder.encodeDouble("endTime", 4);
        });
    auto object = KeyedUnarchiver::unarchive<CompositionBaseObject>(archiveOf(objectWriter));
    ASSERT_TRUE(object.ok()) << object.error();
    EXPECT_EQ(object.value()->stretchMode(), StretchMode::Keep) << "older archives keep keyframes in place";
    EXPECT_FALSE(object.value()->uniqueID().empty());
    EXPECT_EQ(object.value()->countOfStates(), 0u);

    auto stateWriter = std::make_shared<ArchiveWriter>("CompositionTrackState", [](KeyedArchiver& coder) {
        coder.encodeDouble("time", 2);
        coder.encodeRect("rect", Rect(5, 6, 70, 80));
        coder.encodeFloat("opacity", 0.75f);
        coder.encodeBool("key_visualizesMouseCursor", true);
        // A speed of 0 is written on purpose, while the scaling factors are not written at all and
        // therefore read as 0. Both end up as 1.
        coder.encodeDouble("key_playbackSpeed", 0);
    });
    auto state = KeyedUnarchiver::unarchive<CompositionTrackState>(archiveOf(stateWriter));
    ASSERT_TRUE(state.ok()) << state.error();
    EXPECT_EQ(state.value()->time(), 2.0);
    EXPECT_EQ(state.value()->rect(), Rect(5, 6, 70, 80));
    EXPECT_FLOAT_EQ(state.value()->opacity(), 0.75f);
    // The archive has no flags for absent groups, so rotation counts as present with the value 0
    // instead of being absent.
    EXPECT_EQ(state.value()->rotationNumber(), 0.0f) << "a very old archive carries every group";
    EXPECT_EQ(state.value()->playbackSpeed(), 1.0) << "an impossible speed of 0 becomes 1";
    EXPECT_EQ(state.value()->xScalingFactor(), 1.0) << "an impossible scaling of 0 becomes 1";
    EXPECT_EQ(state.value()->visualizesMouseCursorNumber(), true);
    // Only the cursor setting was written, and the missing one for mouse events becomes false
    // rather than staying unset.
    EXPECT_EQ(state.value()->visualizesMouseEventsNumber(), false)
        << "a decoded track keyframe carries both numbers";
    // Not every missing value gets a default: a shadow colour that was not written stays absent.
    EXPECT_FALSE(state.value()->shadowColor().has_value());
}

TEST_F(ModelArchive, StoredModeAndKindNumbersAreCheckedOnDecoding) {
    struct Case {
        int32_t stored;
        StretchMode stretch;
        MouseCursorKind cursor;
        BackgroundKind background;
    };
    // Each row stores one number under three different keys, and each decoder judges it by its own
    // range. The number 3 is a valid cursor kind, but as a stretch mode it falls back to Keep.
    // Negative and very large numbers give Keep, Recorded and None.
    const Case cases[] = {
        {1, StretchMode::Scale, MouseCursorKind::Arrow, BackgroundKind::RadialGradient},
        {2, StretchMode::ShiftSecondHalf, MouseCursorKind::RedRing, BackgroundKind::None},
        {3, StretchMode::Keep, MouseCursorKind::BlackDot, BackgroundKind::None},
        {-4, StretchMode::Keep, MouseCursorKind::Recorded, BackgroundKind::None},
        {1 << 30, StretchMode::Keep, MouseCursorKind::Recorded, BackgroundKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto object = KeyedUnarchiver::unarchive<CompositionBaseObject>(archiveOf(
            std::make_shared<ArchiveWriter>("CompositionRectangularObject", [&](KeyedArchiver& coder) {
                // The writer refers to the current case by reference, which works because
                // archiving and decoding both finish within this pass of the loop.
                coder.encodeInt32("key_animationStatesStretchMode", c.stored);
            })));
        ASSERT_TRUE(object.ok()) << object.error();
        EXPECT_EQ(object.value()->stretchMode(), c.stretch);
        auto state = KeyedUnarchiver::unarchive<CompositionTrackState>(
            archiveOf(std::make_shared<ArchiveWriter>("CompositionTrackState", [&](KeyedArchiver& coder) {
                coder.encodeInt32("key_mouseCursorKind", c.stored);
            })));
        ASSERT_TRUE(state.ok()) << state.error();
        EXPECT_EQ(state.value()->mouseCursorKind(), c.cursor);
        auto container = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(archiveOf(
            std::make_shared<ArchiveWriter>("CompositionObjectsContainer", [&](KeyedArchiver& coder) {
                coder.encodeInt32("key_backgroundKind", c.stored);
            })));
        ASSERT_TRUE(container.ok()) << container.error();
        EXPECT_EQ(container.value()->backgroundKind(), c.background);
    }
}

// A damaged archive may list one keyframe or triggered state in two objects, the second named only
// weakly (as the owning track) and so gone once decoding ends. The part must never point back at it.
TEST_F(ModelArchive, PartListedInTwoObjectsPointsBackAtTheObjectThatKeepsIt) {
    struct Case {
        const char* key;
        const char* partClass;
        // Tells whether the part is written as an element of an array or as a single object under
        // its key.
        bool inList;
    };
    const Case cases[] = {
        {"states", "CompositionBaseState", true},
        {"noneAnimationState", "CompositionRectangularState", false},
        {"key_triggeredStates", "CompositionBaseTriggeredState", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // One writer serves all three part classes: the time is for keyframes, the start and end
        // times are for the triggered state.
        auto part = std::make_shared<ArchiveWriter>(c.partClass, [](KeyedArchiver& coder) {
            coder.encodeDouble("time", 1);
            coder.encodeDouble("startTime", 1);
            coder.encodeDouble("endTime", 2);
        });
        // Both objects write the same part through this function, so the archive contains one part
        // named twice and not two equal parts.
        auto writePart = [&](KeyedArchiver& coder) {
            if (c.inList) {
                coder.encodeArray(c.key, std::vector<std::shared_ptr<ArchiveWriter>>{part});
            } else {
                coder.encodeObject(c.key, part.get());
            }
        };
        // Decoding reads the keyframes before the owning track, so the other object claims the
        // part last.
        auto other = std::make_shared<ArchiveWriter>("CompositionBaseObject", writePart);
        auto root = std::make_shared<ArchiveWriter>("CompositionBaseObject", [&](KeyedArchiver& coder) {
            writePart(coder);
            coder.encodeObject("owningTrack", other.get());
        });
        auto decoded = KeyedUnarchiver::unarchive<CompositionBaseObject>(archiveOf(root));
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        const auto& object = decoded.value();
        EXPECT_EQ(object->owningTrack(), nullptr) << "nobody keeps the other object";
        // The key is a plain character pointer, so it is turned into a string to compare the text
        // and not the address.
        if (std::string(c.key) == "states") {
            ASSERT_EQ(object->countOfStates(), 1u);
            EXPECT_EQ(object->objectInStatesAtIndex(0)->baseObject(), object.get());
        } else if (std::string(c.key) == "noneAnimationState") {
            EXPECT_EQ(object->noneAnimationState()->baseObject(), object.get());
        } else {
            ASSERT_EQ(object->countOfTriggeredStates(), 1u);
            EXPECT_EQ(object->objectInTriggeredStatesAtIndex(0)->object(), object.get());
        }
    }
}

// A damaged or hostile archive may name one object many times in a list that is a set (objects,
// tracks, a track's clips, keyframes): it is one object of the composition, drawn once and saved
// once.
TEST_F(ModelArchive, AnObjectListedManyTimesIsDecodedAndSavedOnce) {
    // Large enough that a list which kept its repeats would be far from the expected count of 1.
    constexpr std::size_t times = 1000;
    auto state = std::make_shared<ArchiveWriter>("CompositionRectangularState",
                                                 [](KeyedArchiver& coder) { coder.encodeDouble("time", 1); });
    auto object = std::make_shared<ArchiveWriter>("CompositionBaseObject", [&](KeyedArchiver& coder) {
        coder.encodeDouble("startTime", 0);
        coder.encodeDouble("endTime", 2);
        // The vector repeats one shared pointer, so the archive stores a single keyframe that the
        // list names 1000 times.
        coder.encodeArray("states", std::vector<std::shared_ptr<ArchiveWriter>>(times, state));
    });
    auto track =
        std::make_shared<ArchiveWriter>("CompositionObjectsContainerTrack", [&](KeyedArchiver& coder) {
            coder.encodeInt32("trackID", 1);
            // The clips are the same object that the container lists directly, so it is reached by
            // two routes and still has to be one object.
            coder.encodeArray("key_clips", std::vector<std::shared_ptr<ArchiveWriter>>(times, object));
        });
    auto root = std::make_shared<ArchiveWriter>("CompositionObjectsContainer", [&](KeyedArchiver& coder) {
        coder.encodeArray("objects", std::vector<std::shared_ptr<ArchiveWriter>>(times, object));
        coder.encodeArray("key_containerTracks", std::vector<std::shared_ptr<ArchiveWriter>>(times, track));
    });
    auto decoded = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(archiveOf(root));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const auto& container = decoded.value();
    ASSERT_EQ(container->countOfObjects(), 1u);
    ASSERT_EQ(container->countOfTracks(), 1u);
    EXPECT_EQ(container->tracks()[0]->countOfClips(), 1u);
    EXPECT_EQ(container->objects()[0]->countOfStates(), 1u);

    // Saved again, every list names the object once.
    Result<PropertyList> saved = PropertyList::fromBytes(archiveOf(container));
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Looks at the stored data itself, because decoding it again would remove repeats and hide
    // them. A keyed archive keeps its objects in the flat table "$objects", where an array holds
    // references to its elements under "NS.objects". The composition has one object, one track and
    // one keyframe, so a list with two elements would contain a repeat.
    for (const PropertyList& stored : *saved.value().arrayForKey("$objects")) {
        if (const PlistArray* items = stored.arrayForKey("NS.objects")) {
            EXPECT_LT(items->size(), 2u);
        }
    }
    // And a list set in code is a set too.
    container->setObjects(ObjectList(times, container->objects()[0]));
    EXPECT_EQ(container->countOfObjects(), 1u);
}

TEST_F(ModelArchive, DamagedValuesAreReportedNotCrashed) {
    // Stores a string where a list of keyframes is expected. Decoding has to end with an error
    // that carries a message, not with an object that lacks its keyframes.
    auto writer = std::make_shared<ArchiveWriter>(
        "CompositionBaseObject", [](KeyedArchiver& coder) { coder.encodeString("states", "not a list"); });
    auto decoded = KeyedUnarchiver::unarchive<CompositionBaseObject>(archiveOf(writer));
    EXPECT_FALSE(decoded.ok());
    EXPECT_FALSE(decoded.error().empty());
}

} // namespace
} // namespace vtl
