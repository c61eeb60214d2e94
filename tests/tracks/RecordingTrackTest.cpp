// The recording track over packages from the synthetic recorder with written "mouse" files:
// prepared pointer data, trim window and anchored neighbours, keyframe stretching, visualized
// click spans, undo, archives, copies and the media entry's use count, still images.

#include "document/CompositionDocument.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionModelNotifications.h"
#include "model/SharedMediaManager.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/PollUntil.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionVistrelTrack.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Every field is part of the key in syntheticPackage. A field added here must join that key, or
// two different shapes would share one recording.
struct PackageShape {
    std::uint32_t width = 320;
    std::uint32_t height = 240;
    float scaling = 1.0f;
    double seconds = 4.0;
};

// One synthetic recording per shape, written once per test run and copied per test.
// Removes the test run's synthetic recordings when the process ends.
struct MadePackages : std::map<std::string, fs::path> {
    // Runs while static objects are destroyed, where an escaping exception would end the process,
    // so removal errors go into an ignored code.
    ~MadePackages() {
        std::error_code ignored;
        for (const auto& [key, path] : *this)
            fs::remove_all(path, ignored);
    }
};

// The reference points into a std::map and stays valid when other shapes are added. The package
// behind it is shared by the tests, so callers copy it and never write into it.
const fs::path& syntheticPackage(const PackageShape& shape) {
    static MadePackages made;
    // to_string writes six decimals, so scalings or lengths that differ by less than that count as
    // the same shape.
    const std::string key = std::to_string(shape.width) + "x" + std::to_string(shape.height) + "@" +
                            std::to_string(shape.scaling) + "-" + std::to_string(shape.seconds);
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    const fs::path path = fs::path(::testing::TempDir()) /
                          ("track-source-" + std::to_string(::getpid()) + "-" + key + ".vistrelRecord");
    fs::remove_all(path);
    SyntheticRecordingSettings settings;
    settings.screen.width = shape.width;
    settings.screen.height = shape.height;
    settings.screen.movingRectSize = 16;
    settings.screen.changingRectWidth = 40;
    settings.screen.changingRectHeight = 8;
    // At 5 frames a second the default 4 s make about 20 frames, each lasting 0.2 s.
    settings.framesPerSecond = 5;
    settings.seconds = shape.seconds;
    settings.screenScaling = shape.scaling;
    auto written = writeSyntheticRecording(path.string(), settings);
    EXPECT_TRUE(written) << written.error();
    // The path is stored even when writing failed: the failure is reported once, and later calls
    // for this shape get the same path without another attempt.
    return made.emplace(key, path).first->second;
}

PropertyList recordedEvent(double time, int eventType, int button, const char* point = "{100, 50}") {
    return PropertyList(PlistDictionary{{"point", PropertyList(point)},
                                        {"time", PropertyList(time)},
                                        {"eventType", PropertyList(eventType)},
                                        {"button", PropertyList(button)}});
}

// Builds an entry of the position and focus lists, which hold one value beside the time.
PropertyList timed(double time, const char* key, PropertyList value) {
    return PropertyList(PlistDictionary{{key, std::move(value)}, {"time", PropertyList(time)}});
}

// A mouse file with clicks at 1.0, 1.3 and 2.0 s (with their releases and a wheel turn), a first
// press after two hours left out, positions, focus changes 0.3 s apart and one cursor image.
PropertyList recordedMouseFile() {
    // The presses at 1.0 and 1.3 form one double click; the press at 2.0 with the other button
    // starts a new run. The releases don't count as clicks.
    PlistArray events = {recordedEvent(1.0, 1, 1),  recordedEvent(1.1, 2, 1), recordedEvent(1.3, 1, 1),
                         recordedEvent(1.4, 2, 1),  recordedEvent(2.0, 1, 2), recordedEvent(2.1, 2, 2),
                         recordedEvent(2.5, 10, -1)};
    PlistArray positions;
    // Twenty positions, 0.2 s apart, run from 0 to 3.8 s; entry i lies at {10i, 5i}. At 0.5 s
    // entry 2 is in effect, which is {20, 10}.
    for (int i = 0; i < 20; ++i)
        positions.push_back(
            timed(i * 0.2, "point", PropertyList(stringFromPoint(Point{double(i * 10), double(i * 5)}))));
    positions.push_back(timed(5.0, "point", PropertyList("{broken")));
    // The first two are close enough that the earlier one is dropped, so two remain, at 0.8 and
    // 3.0 s.
    PlistArray focus = {timed(0.5, "focusRect", PropertyList("{{10, 20}, {200, 100}}")),
                        timed(0.8, "focusRect", PropertyList("{{10, 20}, {200, 100}}")),
                        timed(3.0, "focusRect", PropertyList("{{30, 40}, {100, 50}}"))};
    PlistArray cursors = {PropertyList(PlistDictionary{{"time", PropertyList(0.0)},
                                                       {"mouseTIFFData", PropertyList(PlistBytes{1, 2})},
                                                       {"hotspot", PropertyList("{1, 1}")},
                                                       {"cursorVisible", PropertyList(true)}})};
    return PropertyList(PlistDictionary{{"mouseVisible", PropertyList(true)},
                                        {"eventsVisible", PropertyList(true)},
                                        {"mousePositions", PropertyList(positions)},
                                        {"mouseEvents", PropertyList(events)},
                                        {"mouseCursorImages", PropertyList(cursors)},
                                        {"focusWindowRects", PropertyList(focus)}});
}

// Gives each test a document, a media manager and a supply of packages. A test calls package() for
// a private recording on disk and hands its path to track(), which registers it with the media
// manager and puts a track into the document's container.
class RecordingTrackTest : public ::testing::Test {
protected:
    RecordingTrackTest()
        : media_(fs::path(::testing::TempDir()) / ("track-media-" + std::to_string(::getpid()))) {
        CompositionVistrelTrack::registerClasses();
    }
    // The body runs before the members are destroyed, so the package folders go while the document
    // and its tracks still exist.
    ~RecordingTrackTest() override {
        for (const auto& path : packages_)
            fs::remove_all(path);
    }

    // A copy of the shape's package with the mouse file (none: no "mouse" file at all).
    std::string package(const std::optional<PropertyList>& mouse, PackageShape shape = {}) {
        // Works on a copy, because a mouse file written into the shared source would turn up in
        // other tests.
        const fs::path source = syntheticPackage(shape);
        const fs::path target =
            fs::path(::testing::TempDir()) / ("track-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(packages_.size()) + ".vistrelRecord");
        // fs::copy reports an error when a file is already there, so leftovers under this name
        // have to go first.
        fs::remove_all(target);
        fs::copy(source, target, fs::copy_options::recursive);
        if (mouse) {
            EXPECT_TRUE(mouse->writeToFile(target / "mouse", PropertyListFormat::Xml));
        }
        // The list does two jobs: the destructor removes what is in it, and its size numbers the
        // next target. Without this line the next call would pick the same name and delete this
        // package.
        packages_.push_back(target);
        return target.string();
    }

    // The media entry is attached before the track joins the container. Tests read the prepared
    // lists as soon as this returns, so loading must be complete by then.
    std::shared_ptr<CompositionVistrelTrack> track(const std::string& packagePath,
                                                   bool addToContainer = true) {
        auto entry = media_.entryForResourceWithFileSystemPath(packagePath, &document_,
                                                               SharedMediaManager::ResourceCopy::None);
        auto made = makeModelObject<CompositionVistrelTrack>(container());
        made->setMediaEntry(entry);
        if (addToContainer) container()->addObject(made);
        return made;
    }

    // The pointer is borrowed from the document, which outlives its use in a test.
    CompositionObjectsContainer* container() { return document_.objectsContainer().get(); }
    // Turns the main loop once without waiting, so that work queued there is done before the test
    // goes on.
    static void endPass() { runMainLoopOnce(0); }

    // Declared before the media manager and so destroyed after it; media entries are requested
    // with this document's address.
    CompositionDocument document_;
    SharedMediaManager media_;
    std::vector<fs::path> packages_;
};

TEST_F(RecordingTrackTest, LoadingPreparesThePointerDataOfTheMouseFile) {
    auto recording = track(package(recordedMouseFile(), PackageShape{320, 240, 2.0f}));
    ASSERT_TRUE(recording->underlyingRecording());
    // The margin allows for how the last frame's length is counted; tests that need an exact end
    // set the trim window themselves.
    EXPECT_NEAR(recording->duration(), 4.0, 0.5);
    EXPECT_EQ(recording->movieEndTime(), recording->duration());
    // The size stays 320 by 240 on a 2x screen: the scaling acts on the focus origins, not on the
    // picture size.
    EXPECT_EQ(recording->size(), (Size{320.0, 240.0}));

    const TrackMetadata lists = recording->metadata();
    ASSERT_EQ(lists.mouseClicks->size(), 3u);
    // The same numbering as in the mouse file tests, here reached through the loaded track.
    const std::uint32_t counts[] = {1, 2, 1}, ids[] = {0, 0, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*lists.mouseClicks)[i].clickCount, counts[i]);
        EXPECT_EQ((*lists.mouseClicks)[i].clickID, ids[i]);
    }
    ASSERT_EQ(lists.mouseWheelEvents->size(), 1u);
    EXPECT_EQ(lists.mouseLocations->size(), 20u) << "the damaged position is left out";
    ASSERT_EQ(lists.focusedWindowRects->size(), 2u) << "the first of two changes 0.3 s apart goes";
    EXPECT_EQ((*lists.focusedWindowRects)[0].time, 0.8);
    EXPECT_EQ((*lists.focusedWindowRects)[0].focusRect, Rect(20, 40, 200, 100))
        << "the origin follows the 2x screen";
    EXPECT_EQ(lists.mouseCursorImages->size(), 1u);
    EXPECT_EQ(lists.mouseEventsToVisualize->size(), 3u) << "clicks shown from the start";

    ASSERT_TRUE(recording->mouseVisualizationStyle()) << "a recording with clicks gets a style";
    const auto& panes = recording->propertyNames();
    EXPECT_NE(std::find(panes.begin(), panes.end(), "MouseVisualization.nib"), panes.end());
    bool valid = false;
    // The entry from 0.4 s is in effect at 0.5 s. Its point comes out as recorded, without the
    // doubling that focus origins get.
    EXPECT_EQ(recording->mouseLocationAtTime(0.5, &valid), (Point{20.0, 10.0}));
    EXPECT_TRUE(valid);
    // At 3.5 s the rectangle from 3.0 s holds; its origin {30, 40} doubles to {60, 80} and its
    // size stays.
    EXPECT_EQ(recording->focusRectAtTime(3.5), Rect(60, 80, 100, 50));
    // The window from 1.2 to 2.0 gives the clicks at 1.0, 1.3 and 2.0: the first because it is in
    // effect at the start, the last because the end is included.
    auto downs = recording->mouseEvents(1, 1.2, 2.0);
    ASSERT_TRUE(downs);
    EXPECT_EQ(downs->size(), 3u) << "the click in effect at 1.2 s comes first";
}

TEST_F(RecordingTrackTest, AMissingMouseFileGivesEmptyListsAndNoPane) {
    auto recording = track(package(std::nullopt));
    EXPECT_FALSE(recording->hasMouseClicks());
    EXPECT_FALSE(recording->hasFocusWindowRects());
    // The list itself exists and is empty, whereas the window query below gives no list when there
    // are no entries.
    EXPECT_TRUE(recording->mouseLocations()->empty());
    EXPECT_FALSE(recording->mouseVisualizationStyle());
    const auto& panes = recording->propertyNames();
    EXPECT_EQ(std::find(panes.begin(), panes.end(), "MouseVisualization.nib"), panes.end());
    EXPECT_FALSE(recording->mouseWheelEventsFrom(0, 10));
}

TEST_F(RecordingTrackTest, AStyleProviderSuppliesTheDefaultStyle) {
    auto preset = makeModelObject<MouseVisualization>();
    preset->setName("First preset");
    // The provider is static and serves every track in the process, so it must be taken back
    // before another test loads a recording with clicks.
    CompositionVistrelTrack::setMouseVisualizationProvider([preset] { return preset; });
    auto recording = track(package(recordedMouseFile()));
    // Cleared before any check, so a failing one can't leave it in place. The track chose its
    // style while loading and keeps it.
    CompositionVistrelTrack::setMouseVisualizationProvider(nullptr);
    EXPECT_EQ(recording->mouseVisualizationStyle(), preset);
    EXPECT_TRUE(CompositionVistrelTrack::defaultMouseVisualization()->vistrelOwn)
        << "built in without a provider";
}

TEST_F(RecordingTrackTest, TheVisiblePartIsNeverShorterThanAQuarterSecond) {
    auto recording = track(package(std::nullopt));
    recording->setMovieStartTimeMovieEndTime(1.0, 3.0);
    // With the start at 1.0 the earliest end is 1.25, and that value itself is allowed. 3.5
    // lengthens the window and passes.
    const std::pair<double, bool> ends[] = {{1.25, true}, {1.2499, false}, {3.5, true}};
    for (auto [end, allowed] : ends)
        EXPECT_EQ(recording->canSetMovieEndTimeTo(end), allowed) << end;
    // With the end at 3.0 the latest start is 2.75. These quarters are exact in binary, so the
    // limits can be tested without a tolerance.
    const std::pair<double, bool> starts[] = {{2.75, true}, {2.7501, false}, {0.0, true}};
    for (auto [start, allowed] : starts)
        EXPECT_EQ(recording->canSetMovieStartTimeTo(start), allowed) << start;
}

TEST_F(RecordingTrackTest, AnchoredNeighboursMoveWithTheClip) {
    auto before = track(package(std::nullopt));
    auto clip = track(package(std::nullopt));
    auto after = makeModelObject<CompositionRectangularObject>(container());
    // Setting times takes a key object; the test helper supplies one. The object spans 10 to 12,
    // and the expected starts below count from 10.
    after->setStartTimeEndTime(vtl::test::timeMoveKey(), 10, 12);
    container()->addObject(after);
    clip->setBeforeAnchoredObject(before);
    clip->setAfterAnchoredObject(after);
    // Once anchored, the neighbour's times follow the clip and are closed to manual changes.
    EXPECT_TRUE(after->timeCantManuallyBeSet());
    // Gives the neighbour before the clip a movie end of 2.0, the base of the 2.5 and 3.5 expected
    // below.
    before->setMovieStartTimeMovieEndTime(0, 2);

    // A new movie start moves the clip as a whole and stretches the neighbour's movie end.
    const double start = clip->startTime();
    // With a neighbour in front, the half second goes into the clip's start time and the movie
    // start stays 0. The neighbour's movie end follows from 2.0 to 2.5, so the two stay joined.
    clip->setMovieStartTime(clip->movieStartTime() + 0.5);
    EXPECT_DOUBLE_EQ(clip->startTime(), start + 0.5);
    EXPECT_DOUBLE_EQ(clip->movieStartTime(), 0.0);
    EXPECT_DOUBLE_EQ(before->movieEndTime(), 2.5);

    // Moving the clip moves both neighbours.
    clip->setStartTime(vtl::test::timeMoveKey(), clip->startTime() + 1.0);
    EXPECT_DOUBLE_EQ(before->movieEndTime(), 3.5);
    // From 10 to 11: only the move counts here, as the change of the movie start before it left
    // this neighbour in place.
    EXPECT_DOUBLE_EQ(after->startTime(), 11.0);

    // A longer movie end pushes the neighbour after it.
    clip->setMovieEndTime(clip->movieEndTime() + 0.5);
    EXPECT_DOUBLE_EQ(after->startTime(), 11.5);

    // A neighbour that is gone reads as none.
    clip->setAfterAnchoredObject(nullptr);
    {
        // This object is never added to the container, so the local variable is its only owner and
        // it dies at the end of the block. The anchor must therefore not keep it alive.
        auto gone = makeModelObject<CompositionRectangularObject>(container());
        clip->setAfterAnchoredObject(gone);
    }
    // Were the clip to own its neighbour, this would still find the object. The move after it must
    // cope with the vanished anchor.
    EXPECT_FALSE(clip->afterAnchoredObject());
    clip->setStartTime(vtl::test::timeMoveKey(), clip->startTime() + 1.0);
}

TEST_F(RecordingTrackTest, KeyframesFollowTheTrimWindowByStretchMode) {
    struct Case {
        StretchMode mode;
        bool movesStart;
        std::vector<double> expected;
    };
    // Keyframes at 0.5, 1.5 and 3.5 in a window 0 … 4, which becomes 1 … 4 or 0 … 3.
    const Case cases[] = {
        {StretchMode::Scale, true, {1.375, 2.125, 3.625}},
        {StretchMode::ShiftSecondHalf, true, {1.5, 2.5, 3.5}},
        {StretchMode::Keep, true, {0.5, 1.5, 3.5}},
        {StretchMode::Scale, false, {0.375, 1.125, 2.625}},
        {StretchMode::ShiftSecondHalf, false, {0.5, 1.5, 2.5}},
    };
    for (const Case& c : cases) {
        auto recording = track(package(std::nullopt));
        // The window is fixed at exactly 4 s before any keyframe exists, so this change can't move
        // one and the arithmetic doesn't depend on the recording's real length.
        recording->setMovieStartTimeMovieEndTime(0, 4);
        recording->setStretchMode(c.mode);
        // createNewStateForTime only builds the state; it becomes a keyframe of the track through
        // addNewState.
        for (double t : {0.5, 1.5, 3.5}) {
            auto state = recording->createNewStateForTime(t);
            recording->addNewState(state);
        }
        if (c.movesStart)
            recording->setMovieStartTime(1.0);
        else
            recording->setMovieEndTime(3.0);
        std::vector<double> times;
        for (const auto& state : recording->states())
            times.push_back(state->time());
        ASSERT_EQ(times.size(), c.expected.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.expected[i], 1e-9)
                << static_cast<int>(c.mode) << " " << c.movesStart << " " << i;
    }
}

TEST_F(RecordingTrackTest, ClicksAreShownInsideTheSpansTheKeyframesSwitchOn) {
    struct Keyframe {
        double time;
        bool events;
    };
    struct Case {
        const char* what;
        bool animated;
        bool onAtStart;
        std::vector<Keyframe> keyframes;
        std::vector<double> shown;
    };
    // The switch at the start matters only without keyframes. In the row with 1.2 and 1.9 the off
    // state of the first keyframe reaches back to 0, so the clicks at 1.0 and 1.3 are hidden
    // although the track started on. In the row with 1.25 it is the reverse, and 1.0 shows. In the
    // last row 1.3 falls into the gap between 1.25 and 1.5.
    const Case cases[] = {
        {"unanimated, on", false, true, {}, {1.0, 1.3, 2.0}},
        {"unanimated, off", false, false, {}, {}},
        {"no keyframes, on at the start", true, true, {}, {1.0, 1.3, 2.0}},
        {"a keyframe at 0 switches off", true, true, {{0.0, false}}, {}},
        // Before the first keyframe its switch holds.
        {"off at 1.2, on again at 1.9", true, true, {{1.2, false}, {1.9, true}}, {2.0}},
        {"on at 1.25", true, false, {{1.25, true}}, {1.0, 1.3, 2.0}},
        {"on at 0.9, off at 1.25, on at 1.5",
         true,
         false,
         {{0.9, true}, {1.25, false}, {1.5, true}},
         {1.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto recording = track(package(recordedMouseFile()));
        // Sets the starting value before animations are enabled, so an animated track without
        // keyframes has it to fall back on.
        recording->setVisualizesMouseEvents(c.onAtStart, recording->startTime());
        if (c.animated) recording->enableAnimations();
        for (const Keyframe& k : c.keyframes) {
            // The factory returns the base type; the cast relies on a recording track making track
            // states, which carry the click switch.
            auto state =
                std::static_pointer_cast<CompositionTrackState>(recording->createNewStateForTime(k.time));
            // Set before the state is added, so it enters the track with its final switch.
            state->setVisualizesMouseEvents(k.events);
            recording->addNewState(state);
        }
        std::vector<double> shown;
        // Read straight after the last change, so the track must have its list up to date by
        // itself.
        for (const MouseClickEntry& click : recording->mouseEventsToVisualize()->entries())
            shown.push_back(click.time);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(RecordingTrackTest, TrimWindowSwitchesAndAnchorsUndo) {
    auto recording = track(package(recordedMouseFile()));
    auto other = track(package(std::nullopt));
    // Lets pending work from making the two tracks finish, so that it doesn't mix with the first
    // change checked below.
    endPass();
    // Each change is handed over as a function, which lets the helper look at the container before
    // and after it and drive the undo manager in between.
    test::UndoRoundTrip roundTrip(*document_.undoManager(), document_.objectsContainer());
    roundTrip.check("movie start", [&] { recording->setMovieStartTime(0.5); });
    roundTrip.check("movie end", [&] { recording->setMovieEndTime(2.0); });
    roundTrip.check("click sounds", [&] { recording->setAudiblizesMouseClicks(true); });
    roundTrip.check("anchor", [&] { recording->setAfterAnchoredObject(other); });
    roundTrip.check("click switch",
                    [&] { recording->setVisualizesMouseEvents(false, recording->startTime()); });
}

TEST_F(RecordingTrackTest, AnArchivedContainerBringsTheTrackBack) {
    auto recording = track(package(recordedMouseFile()));
    auto neighbour = track(package(std::nullopt));
    recording->setMovieStartTimeMovieEndTime(0.5, 3.0);
    recording->setAudiblizesMouseClicks(true);
    recording->setBeforeAnchoredObject(neighbour);
    recording->setRecordMouseVisualization(makeModelObject<MouseVisualization>());

    // The whole container is archived, because the anchor joins two tracks and both must be in the
    // archive for it to be restored.
    auto bytes = KeyedArchiver::archivedData(document_.objectsContainer());
    ASSERT_TRUE(bytes) << bytes.error();
    auto read = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes.value());
    ASSERT_TRUE(read) << read.error();
    std::shared_ptr<CompositionVistrelTrack> decoded;
    // Both decoded objects are recording tracks; only the one that had a neighbour still has an
    // anchor, which picks it out and shows that the link survived.
    for (const auto& object : read.value()->objects()) {
        auto candidate = std::dynamic_pointer_cast<CompositionVistrelTrack>(object);
        if (candidate && candidate->beforeAnchoredObject()) decoded = candidate;
    }
    ASSERT_TRUE(decoded);
    // The recording is loaded before the values are read. The trim window must come through this
    // as 0.5 to 3.0 and not be reset to the full length.
    EXPECT_TRUE(decoded->loadResources());
    EXPECT_EQ(decoded->movieStartTime(), 0.5);
    EXPECT_EQ(decoded->movieEndTime(), 3.0);
    EXPECT_TRUE(decoded->audiblizesMouseClicks());
    EXPECT_TRUE(decoded->recordMouseVisualization());
    ASSERT_TRUE(decoded->mouseVisualizationStyle());
    // The decoded style is a new object, so the comparison goes by its identifier.
    EXPECT_EQ(decoded->mouseVisualizationStyle()->uid, recording->mouseVisualizationStyle()->uid);
    EXPECT_EQ(decoded->mouseClicks()->size(), 3u);
    EXPECT_EQ(decoded->mediaPathForSerialization(), recording->mediaPathForSerialization());

    // Copies carry no anchors.
    recording->setSerializationMode(SerializationMode::Copy);
    auto copied = KeyedArchiver::archivedData(recording);
    recording->setSerializationMode(SerializationMode::Full);
    auto copy = KeyedUnarchiver::unarchive<CompositionVistrelTrack>(copied.value());
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_FALSE(copy.value()->beforeAnchoredObject());
}

TEST_F(RecordingTrackTest, ACopySharesTheEntryAndCountsOnce) {
    auto recording = track(package(recordedMouseFile()));
    const auto entry = recording->mediaEntry();
    ASSERT_TRUE(entry);
    // One track with an attached movie makes one use; the counts below go up and down from here.
    EXPECT_EQ(entry->usageCounter(), 1u);
    recording->setMovieStartTimeMovieEndTime(0.5, 2.5);
    recording->setAudiblizesMouseClicks(true);

    auto copy = std::dynamic_pointer_cast<CompositionVistrelTrack>(recording->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->mediaEntry(), entry);
    EXPECT_NE(copy->movie(), recording->movie());
    EXPECT_EQ(entry->usageCounter(), 2u) << "one use per attached movie";
    EXPECT_EQ(copy->movieStartTime(), 0.5);
    EXPECT_EQ(copy->movieEndTime(), 2.5);
    EXPECT_TRUE(copy->audiblizesMouseClicks());
    // Compares the lists themselves and not their contents: the copy doesn't prepare the mouse
    // file again.
    EXPECT_EQ(copy->mouseClicks(), recording->mouseClicks()) << "the prepared lists are shared";
    EXPECT_EQ(copy->mouseVisualizationStyle(), recording->mouseVisualizationStyle());

    // Deleting gives the movie's use back, from 2 to 1, and undoing the deletion takes it again.
    // The two calls must stay paired, or the entry would be let go while a track still needs it.
    copy->prepareForDeletion();
    EXPECT_EQ(entry->usageCounter(), 1u);
    copy->awakeAfterUndelete();
    EXPECT_EQ(entry->usageCounter(), 2u);
    copy->prepareForDeletion();
    recording->prepareForDeletion();
    EXPECT_EQ(entry->usageCounter(), 0u);
    // At zero uses the manager forgets the entry. The local pointer still keeps the object alive,
    // so it can be asked about here.
    EXPECT_FALSE(media_.isRegistered(entry.get()));
}

TEST_F(RecordingTrackTest, AStillImageIsTheReadersFrame) {
    auto recording = track(package(std::nullopt));
    auto reader = recording->underlyingRecording();
    // A decoder separate from the movie's, so the expected bytes are worked out independently of
    // the picture under test.
    auto decoder = reader->makeDecompressionInfo();
    ASSERT_TRUE(decoder) << decoder.error();
    // 1.3 and 2.9 fall inside frames, and 100.0 lies far past the end, where a picture is still
    // expected.
    for (double t : {0.0, 1.3, 2.9, 100.0}) {
        BitmapImage still = recording->movie()->imageAtTime(t);
        ASSERT_FALSE(still.isEmpty()) << t;
        EXPECT_EQ(still.width(), reader->width());
        // The reader maps the time to a frame by its own rule, so the test follows that rule
        // without repeating it. The index is signed and has to be zero or more for the cast below.
        const std::int64_t index = reader->indexOfTime(t);
        (*decoder)->decompressFrame(static_cast<std::uint64_t>(index));
        const std::vector<std::uint8_t> expected = (*decoder)->frameBytes();
        // std::equal reads as many bytes from the picture as the expected frame has, so the sizes
        // must agree first.
        ASSERT_EQ(expected.size(), still.byteCount());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), still.data())) << t;
    }
    (*decoder)->release();
    EXPECT_TRUE(recording->movie()->createImageAtTime(1.0, nullptr).isEmpty()) << "no renderer, no picture";
}

TEST_F(RecordingTrackTest, TheUnanimatedFrameFitsTheRecordingIntoTheCanvas) {
    struct Case {
        std::uint32_t width, height;
        Size canvas;
        Rect expected;
    };
    // The smaller of the two ratios decides. For 800 by 600 they are 1.6 and 1.2, so the frame is
    // 960 by 720, placed at the origin and not centred. 1920 by 1080 has the canvas's own shape
    // and fills it.
    const Case cases[] = {
        {1920, 1080, Size{1280.0, 720.0}, Rect(0, 0, 1280, 720)},
        {800, 600, Size{1280.0, 720.0}, Rect(0, 0, 960, 720)},
    };
    for (const Case& c : cases) {
        auto recording = track(package(std::nullopt, PackageShape{c.width, c.height, 1.0f, 1.0}));
        // The canvas changes after the track was made, so the frame has to be worked out again by
        // the call that follows.
        container()->setCanvasSize(c.canvas);
        recording->setNoneAnimationStateFromTrackMatrix();
        auto state = std::static_pointer_cast<CompositionRectangularState>(recording->noneAnimationState());
        EXPECT_EQ(state->rect(), c.expected) << c.width;
        // A canvas without size leaves the frame as it is.
        container()->setCanvasSize(Size{0.0, 0.0});
        // With a canvas of 0 by 0 both ratios would be 0 and the frame would vanish; the earlier
        // rectangle must stay.
        recording->setNoneAnimationStateFromTrackMatrix();
        EXPECT_EQ(state->rect(), c.expected);
        container()->setCanvasSize(Size{1280.0, 720.0});
    }
}

TEST_F(RecordingTrackTest, TriggeredStatesGetTheRecordedEvents) {
    auto recording = track(package(recordedMouseFile()));
    // The span from 0.5 to 3.5 takes in the clicks at 1.0, 1.3 and 2.0, hence the three events
    // below.
    auto state = recording->addNewTriggeredStateAtGlobalTimes(0.5, 3.5);
    auto* event = dynamic_cast<CompositionEventTriggeredState*>(state.get());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->relevantMouseEvents().size(), 3u);
    EXPECT_EQ(event->kind(), 0);
    // A move to -1.0 would begin before the recording does, so it is refused although its end is
    // inside.
    EXPECT_FALSE(recording->triggeredStateCanBeDragged(*event, -1.0, 1.0, nullptr))
        << "before the visible part";

    auto silent = track(package(std::nullopt));
    // Only a raw pointer is kept here; it stays usable because the track holds on to the state it
    // added.
    auto other = dynamic_cast<CompositionEventTriggeredState*>(
        silent->addNewTriggeredStateAtGlobalTimes(0.5, 3.5).get());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->kind(), 2) << "without clicks the state follows the focus";
}

TEST_F(RecordingTrackTest, CancellingWaitsForTheExtractionToLetGo) {
    auto recording = track(package(std::nullopt));
    // Written by the extraction thread and read by this one, hence atomic.
    std::atomic<bool> started{false};
    std::thread extraction([&] {
        // For as long as this object lives, the track counts as the one being extracted; leaving
        // the thread's function ends that.
        CompositionTrackObject::ExtractionScope scope(recording);
        // Set after the scope exists, so once the wait below is over the track is known to be
        // registered.
        started = true;
        // Runs until the cancel request turns the answer to false, as an extraction would that
        // checks between frames.
        while (recording->extractionOK())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    test::pollUntil([&] { return started.load(); });
    EXPECT_EQ(CompositionTrackObject::currentlyExtractingTrack(), recording);
    recording->cancelExtraction();
    // Checked before the join, so it is the cancel call itself that has to wait for the scope to
    // end.
    EXPECT_FALSE(CompositionTrackObject::currentlyExtractingTrack());
    // A std::thread destroyed while still joinable ends the process; the join also keeps the
    // captured locals alive long enough.
    extraction.join();
}

} // namespace
} // namespace vtl
