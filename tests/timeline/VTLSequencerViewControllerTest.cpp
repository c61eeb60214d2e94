#include "timeline/VTLSequencerViewController.h"

#include "document/UsageStatistics.h"
#include "editing/EditingState.h"
#include "model/CompositionBaseState.h"
#include "model/support/ModelFixture.h"
#include "support/ManualRefreshScheduler.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/SequencerViews.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vtl {
namespace {

// Views that remember what the controller asked of them.
class RecordingSequencerViews : public SequencerViews {
public:
    Rect visibleRect() const override { return visible; }
    void setTimelineFrameSize(Size size) override { timelineSize = size; }
    void scrollTo(Point point) override {
        scrolls.push_back(point);
        visible.origin = point;
    }
    void glideToRect(const Rect& rect) override { glides.push_back(rect); }
    void setUserScrollingLocked(bool locked) override { scrollingLocked = locked; }
    void setPixelsPerSecond(double value) override { pixelsPerSecond = value; }
    void setRulerCurrentTime(double seconds) override { rulerTime = seconds; }
    void hideAllMenus() override { ++menusHidden; }
    void addClip(const std::shared_ptr<CompositionBaseObject>&) override { ++clipsAdded; }
    void removeClip(const CompositionBaseObject&) override { ++clipsRemoved; }
    void setClipFrame(const CompositionBaseObject&, const Rect&, Animation) override { ++framesSet; }
    void setClipSelected(const CompositionBaseObject&, bool selected) override {
        selected ? ++selectionMarks : --selectionMarks;
    }
    void clipNameChanged(const CompositionBaseObject&) override { ++nameChanges; }
    void clipDependencyChanged(const CompositionBaseObject& object) override {
        dependencyMarks.push_back({&object, object.isSubtrack()});
    }
    void redisplayAllClips() override { ++redisplays; }
    void setNumberOfTracks(int32_t count) override { trackCounts.push_back(count); }
    void showBorderMark(const CompositionObjectsContainerTrack& track) override {
        borderMarks.push_back(track.trackNumber());
    }
    void hideBorderMark(const CompositionObjectsContainerTrack& track) override {
        borderMarks.push_back(-1 - track.trackNumber());
    }
    void startDragSelection(const Rect&) override { band = true; }
    void endDragSelection() override { band = false; }
    void showTransientMessage(const std::string& text, Point point, double seconds) override {
        messages.push_back({text, point, seconds});
    }

    Rect visible{0, 0, 600, 300};
    Size timelineSize;
    std::vector<Point> scrolls;
    std::vector<Rect> glides;
    bool scrollingLocked = false;
    double pixelsPerSecond = 0;
    double rulerTime = -1;
    int menusHidden = 0;
    int clipsAdded = 0;
    int clipsRemoved = 0;
    int framesSet = 0;
    int selectionMarks = 0;
    int nameChanges = 0;
    std::vector<std::pair<const CompositionBaseObject*, bool>> dependencyMarks; // the clip, marked
    int redisplays = 0;
    std::vector<int32_t> trackCounts;
    std::vector<int32_t> borderMarks; // shown: number; hidden: −1 − number
    bool band = false;
    struct Message {
        std::string text;
        Point point;
        double seconds = 0;
    };
    std::vector<Message> messages;
};

class CountingUsage : public UsageStatistics {
public:
    void count(const std::string& key) override { ++counts[key]; }
    void average(const std::string&, double) override {}
    std::map<std::string, int> counts;
};

// Two clips: "low" on track 0 from 0 to 10 s, "high" on track 1 from 2 to 5 s.
class SequencerControllerTest : public test::ModelFixture {
protected:
    SequencerControllerTest() {
        low = makeObject(0, 10);
        high = makeObject(2, 5);
        container()->addObject(low);
        container()->addObject(high);
    }

    void attach() {
        controller.setDocument({container(), &state, &usage});
        controller.syncObjects();
        scheduler.runPending();
    }

    test::ManualRefreshScheduler scheduler;
    RecordingSequencerViews views;
    EditingState state;
    CountingUsage usage;
    VTLSequencerViewController controller{scheduler, views};
    std::shared_ptr<CompositionRectangularObject> low;
    std::shared_ptr<CompositionRectangularObject> high;
};

TEST_F(SequencerControllerTest, ClipsFollowTheObjectsOfTheContainer) {
    attach();
    EXPECT_EQ(controller.clipCount(), 2u);
    EXPECT_EQ(controller.clipFrame(*high), (Rect{110, 108, 200, 102}));
    EXPECT_EQ(views.timelineSize, (Size{700, std::max(300.0, container()->uncachedMaxTrackID() * 106.0)}));

    // Moving a clip in time moves its frame at once and only that one.
    const int framesBefore = views.framesSet;
    high->setStartTimeEndTime(vtl::test::timeMoveKey(), 3, 6);
    EXPECT_EQ(controller.clipFrame(*high), (Rect{170, 108, 200, 102}));
    EXPECT_EQ(views.framesSet, framesBefore + 1);

    auto third = makeObject(20, 25);
    container()->addObject(third);
    EXPECT_EQ(controller.clipCount(), 3u);
    EXPECT_TRUE(controller.isObserving(*third));
    EXPECT_EQ(views.timelineSize.width, 1600);
    EXPECT_FALSE(controller.clipFrame(*third)); // framed in the coming pass
    scheduler.runPending();
    EXPECT_EQ(controller.clipFrame(*third), (Rect{1190, 2, 320, 102}));
}

// Thousands of objects get their clips a batch per pass of the main loop, each laid out once; an
// object removed before its turn never gets one.
TEST_F(SequencerControllerTest, ManyObjectsGetTheirClipsOverSeveralPasses) {
    const std::size_t perPass = VTLSequencerViewController::clipsMadePerPass;
    ObjectList many;
    for (std::size_t i = 0; i < 2 * perPass + 10; ++i)
        many.push_back(makeObject(double(i), double(i) + 1));
    container()->addObjectsOnNextFreeTrack(many);
    const std::size_t total = container()->objects().size();
    controller.setDocument({container(), &state, &usage});
    controller.syncObjects();
    EXPECT_EQ(controller.clipCount(), perPass);
    EXPECT_TRUE(controller.isMakingClips());
    // The removal's own sync makes the next batch.
    container()->removeObject(many.back().get());
    std::vector<std::size_t> made{perPass, controller.clipCount()};
    while (controller.isMakingClips() && made.size() < 10) {
        scheduler.runPending();
        made.push_back(controller.clipCount());
    }
    scheduler.runPending();
    for (std::size_t i = 1; i < made.size(); ++i)
        EXPECT_LE(made[i] - made[i - 1], perPass) << "in one pass";
    EXPECT_EQ(controller.clipCount(), total - 1);
    EXPECT_EQ(views.clipsAdded, int(total - 1));
    EXPECT_EQ(views.framesSet, int(total - 1)) << "clips laid out again";
    for (const auto& object : container()->objects())
        EXPECT_TRUE(controller.clipFrame(*object)) << "a clip without its frame";
    EXPECT_FALSE(controller.isObserving(*many.back()));
}

TEST_F(SequencerControllerTest, ARemovedObjectIsNoLongerObserved) {
    attach();
    high->setName("renamed");
    EXPECT_EQ(views.nameChanges, 1);
    ASSERT_TRUE(controller.isObserving(*high));
    container()->removeObject(high.get());
    EXPECT_FALSE(controller.isObserving(*high));
    EXPECT_EQ(controller.clipCount(), 1u);
    EXPECT_EQ(views.clipsRemoved, 1);
    high->setName("renamed again");
    EXPECT_EQ(views.nameChanges, 1);

    const int framesBefore = views.framesSet;
    high->setStartTimeEndTime(vtl::test::timeMoveKey(), 7, 9);
    container()->removeObject(high.get()); // a second time changes nothing
    EXPECT_EQ(views.framesSet, framesBefore);
    EXPECT_EQ(views.clipsRemoved, 1);
}

// Thousands of clips are made and let go of at once: each follows its object's keys through one
// observation, and every key still acts.
TEST_F(SequencerControllerTest, AClipFollowsEachKeyOfItsObjectThroughOneObservation) {
    const std::size_t lowBefore = low->observationCount();
    const std::size_t highBefore = high->observationCount();
    attach();
    EXPECT_EQ(low->observationCount(), lowBefore + 1);
    EXPECT_EQ(high->observationCount(), highBefore + 1);

    struct Change {
        const char* key;
        std::function<void(CompositionRectangularObject&)> make;
        bool renames;
        bool movesAtOnce; // the frame is set in the change, not in the coming pass
    };
    const Change changes[] = {
        {"name", [](auto& object) { object.setName("renamed"); }, true, false},
        {"startTime and endTime",
         [](auto& object) { object.setStartTimeEndTime(vtl::test::timeMoveKey(), 3, 6); }, false, true},
        {"snapStartTime", [](auto& object) { object.setSnapStartTime(vtl::test::timeMoveKey(), 2.5); }, false,
         true},
        {"containerTrack", [this](auto& object) { object.setContainerTrack(container()->trackByNumber(3)); },
         false, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.key);
        scheduler.runPending();
        const int names = views.nameChanges;
        const int frames = views.framesSet;
        const std::optional<Rect> frameBefore = controller.clipFrame(*high);
        change.make(*high);
        EXPECT_EQ(views.nameChanges, names + (change.renames ? 1 : 0));
        if (change.movesAtOnce) {
            EXPECT_GT(views.framesSet, frames);
        }
        scheduler.runPending();
        if (!change.renames) {
            EXPECT_NE(controller.clipFrame(*high), frameBefore) << "the clip did not move";
        }
    }
    EXPECT_EQ(high->observationCount(), highBefore + 1);
    controller.setDocument({});
    EXPECT_EQ(low->observationCount(), lowBefore);
    EXPECT_EQ(high->observationCount(), highBefore);
}

TEST_F(SequencerControllerTest, UpdatesCoalesceAndNeedADocument) {
    for (int i = 0; i < 10; ++i)
        controller.update();
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    attach();
    const int redisplaysBefore = views.redisplays;
    for (int i = 0; i < 10; ++i)
        controller.update();
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.runPending(); // the update, which asks for one relayout
    scheduler.runPending();
    EXPECT_EQ(views.redisplays, redisplaysBefore + 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// A split makes the later piece of a clip's sound dependent after its clip shows: the mark follows.
TEST_F(SequencerControllerTest, AClipShowsItsDependencyAsItComesAndGoes) {
    attach();
    low->addDependentTrack(high);
    ASSERT_FALSE(views.dependencyMarks.empty());
    EXPECT_EQ(views.dependencyMarks.back(),
              std::make_pair(static_cast<const CompositionBaseObject*>(high.get()), true));
    low->removeSubtrack(high.get());
    high->setOwningTrack(nullptr);
    EXPECT_EQ(views.dependencyMarks.back(),
              std::make_pair(static_cast<const CompositionBaseObject*>(high.get()), false));
}

TEST_F(SequencerControllerTest, ZoomClampsKeepsThePlayheadCentredAndIgnoresTheSameValue) {
    attach();
    state.setCurrentTime(10);
    auto late = makeObject(40, 90);
    container()->addObject(late);
    struct Case {
        double set;
        double expected;
        bool acts;
    };
    const Case cases[] = {{0.5, 1, true}, {250, 100, true}, {100, 100, false}, {60, 60, true}};
    for (const Case& c : cases) {
        const int menusBefore = views.menusHidden;
        const std::size_t scrollsBefore = views.scrolls.size();
        controller.setPixelsPerSecond(c.set);
        EXPECT_EQ(controller.pixelsPerSecond(), c.expected) << c.set;
        EXPECT_EQ(views.pixelsPerSecond, c.expected) << c.set;
        EXPECT_EQ(views.menusHidden, menusBefore + (c.acts ? 1 : 0)) << c.set;
        EXPECT_EQ(views.scrolls.size(), scrollsBefore + (c.acts ? 1 : 0)) << c.set;
    }
    EXPECT_EQ(views.visible.minX(), 300);
    EXPECT_EQ(controller.clipFrame(*high), (Rect{110, 108, 200, 102}));
}

TEST_F(SequencerControllerTest, PinchesAndStoredScalesGoThroughTheClamp) {
    attach();
    controller.magnify(0.5);
    EXPECT_EQ(controller.pixelsPerSecond(), 65);
    controller.setPixelsPerSecond(100);
    const int menusBefore = views.menusHidden;
    controller.magnify(0.5);
    EXPECT_EQ(controller.pixelsPerSecond(), 100);
    EXPECT_EQ(views.menusHidden, menusBefore);

    controller.applyArchivedPixelsPerSecond(0);
    controller.applyArchivedPixelsPerSecond(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(controller.pixelsPerSecond(), 100);
    controller.applyArchivedPixelsPerSecond(40);
    EXPECT_EQ(controller.pixelsPerSecond(), 40);
}

TEST_F(SequencerControllerTest, ThePlayheadIsFollowedDifferentlyWhilePlaying) {
    auto late = makeObject(40, 90);
    container()->addObject(late);
    attach();
    state.setCurrentTime(5);
    EXPECT_EQ(views.rulerTime, 5);
    EXPECT_TRUE(views.scrolls.empty() || views.scrolls.back().x == 0);

    state.setCurrentTime(20); // stopped, off to the right: just enough to show it at the right edge
    EXPECT_EQ(views.visible.minX(), 600);

    state.setIsPlaying(true);
    EXPECT_TRUE(views.scrollingLocked);
    for (double seconds : {15.0, 12.0, 5.0}) { // inside, or left of the view: stays
        state.setCurrentTime(seconds);
        EXPECT_EQ(views.visible.minX(), 600) << seconds;
    }
    state.setCurrentTime(30); // past the right edge: a page, playhead at the left edge
    EXPECT_EQ(views.visible.minX(), 1800);
    state.setIsPlaying(false);
    EXPECT_FALSE(views.scrollingLocked);
}

TEST_F(SequencerControllerTest, SelectionMarksFollowTheEditingState) {
    attach();
    state.setSelectedObjects({high});
    EXPECT_TRUE(controller.clipIsSelected(*high));
    EXPECT_FALSE(controller.clipIsSelected(*low));
    state.setSelectedObjects({low});
    EXPECT_FALSE(controller.clipIsSelected(*high));
    EXPECT_TRUE(controller.clipIsSelected(*low));
    EXPECT_EQ(views.selectionMarks, 1);

    const struct {
        bool transition, selected;
        int level;
    } levels[] = {{false, false, 0}, {false, true, 1}, {true, false, 2}, {true, true, 2}};
    for (const auto& c : levels)
        EXPECT_EQ(VTLSequencerViewController::clipStackingLevel(c.transition, c.selected), c.level);
}

TEST_F(SequencerControllerTest, RubberBandSelectsThroughTheEditingState) {
    attach();
    state.setSelectedObjects({low});

    // Without Shift the click clears the selection; a band in the top 18 px of a row selects nothing.
    controller.sequencerMouseDown(Point{130, 106}, SelectionModifier::None);
    EXPECT_TRUE(state.selectedObjects().empty());
    EXPECT_TRUE(views.band);
    controller.sequencerMouseDragged(Point{290, 123});
    EXPECT_TRUE(state.selectedObjects().empty());
    controller.sequencerMouseDragged(Point{290, 130});
    EXPECT_EQ(state.selectedObjects(), (ObjectList{high}));
    EXPECT_EQ(usage.counts["Recording_Clip_SelectCompositionRectangularObject_Composition"], 1);
    controller.sequencerMouseGrabLost();
    EXPECT_FALSE(controller.isInDragSelection());
    EXPECT_FALSE(views.band);

    // With Shift the selection stays and grows.
    controller.sequencerMouseDown(Point{400, 20}, SelectionModifier::Extend);
    EXPECT_EQ(state.selectedObjects(), (ObjectList{high}));
    controller.sequencerMouseDragged(Point{420, 60});
    EXPECT_EQ(state.selectedObjects().size(), 2u);
    controller.sequencerMouseUp();
    controller.sequencerMouseDragged(Point{0, 0}); // after the band: nothing
    EXPECT_EQ(state.selectedObjects().size(), 2u);
}

TEST_F(SequencerControllerTest, OnlyThisDocumentsNotificationsArriveAndDetachingDropsThem) {
    attach();
    const std::size_t before = views.trackCounts.size();
    CompositionDocument other;
    NotificationCenter::defaultCenter().post(numberOfTracksChangedNotification,
                                             other.objectsContainer().get());
    EXPECT_EQ(views.trackCounts.size(), before);
    NotificationCenter::defaultCenter().post(numberOfTracksChangedNotification, container());
    EXPECT_EQ(views.trackCounts.size(), before + 1);

    controller.setDocument({});
    EXPECT_EQ(controller.clipCount(), 0u);
    low->setName("renamed");
    EXPECT_EQ(views.nameChanges, 0);
    EXPECT_FALSE(state.hasObservers("currentTime"));
    NotificationCenter::defaultCenter().post(numberOfTracksChangedNotification, container());
    EXPECT_EQ(views.trackCounts.size(), before + 1);
    controller.update();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(SequencerControllerTest, BorderMarksShowForClipsCutOffAtTheLeftEdge) {
    attach();
    views.borderMarks.clear();
    views.visible.origin = Point{200, 0}; // cuts "low" (0–600) and "high" (120–300)
    controller.visibleAreaScrolled();
    std::sort(views.borderMarks.begin(), views.borderMarks.end());
    EXPECT_EQ(views.borderMarks, (std::vector<int32_t>{0, 1}));
    views.borderMarks.clear();
    views.visible.origin = Point{400, 0}; // only "low" now
    controller.visibleAreaScrolled();
    EXPECT_EQ(views.borderMarks, (std::vector<int32_t>{-2}));
    views.borderMarks.clear();
    controller.visibleAreaScrolled(); // nothing changed, nothing sent
    EXPECT_TRUE(views.borderMarks.empty());
}

TEST_F(SequencerControllerTest, AResizeLooksOnlyAtTheClipsAtTheLeftEdge) {
    attach();
    views.visible.origin = Point{200, 0}; // cuts "low" (row 0) and "high" (row 1)
    controller.visibleAreaScrolled();
    const std::size_t passed = controller.clipsPassedForBorderMarks();
    struct Case {
        Size size;
        std::vector<int32_t> shown;
    };
    // A new size shows the marks again, of the rows it reaches.
    for (const Case& c : {Case{{700, 300}, {0, 1}}, Case{{650, 100}, {0}}, Case{{600, 300}, {0, 1}}}) {
        views.borderMarks.clear();
        views.visible.size = c.size;
        controller.visibleAreaResized();
        std::sort(views.borderMarks.begin(), views.borderMarks.end());
        EXPECT_EQ(views.borderMarks, c.shown) << c.size.width;
    }
    EXPECT_EQ(controller.clipsPassedForBorderMarks(), passed);
    // A clip moved off the edge is seen at the next step.
    high->setStartTimeEndTime(vtl::test::timeMoveKey(), 7, 9);
    views.borderMarks.clear();
    views.visible.size = Size{620, 300};
    controller.visibleAreaResized();
    EXPECT_EQ(views.borderMarks, (std::vector<int32_t>{0}));
    EXPECT_GT(controller.clipsPassedForBorderMarks(), passed);
}

TEST_F(SequencerControllerTest, GlidesOnlyToClipsOutOfView) {
    attach();
    auto late = makeObject(40, 50);
    container()->addObject(late);
    controller.animatedScrollToObject(*high); // visible: no glide
    EXPECT_TRUE(views.glides.empty());
    controller.animatedScrollToObject(*late);
    ASSERT_EQ(views.glides.size(), 1u);
    EXPECT_EQ(views.glides[0].minX(), 2400);

    controller.animatedScrollToObjects({high, late}); // visible or not, the union
    ASSERT_EQ(views.glides.size(), 2u);
    EXPECT_EQ(views.glides[1].minX(), 120);
    EXPECT_EQ(views.glides[1].maxX(), 3000);
    controller.animatedScrollToObjects({});
    EXPECT_EQ(views.glides.size(), 2u);
}

// A view a row and a half high: a glide to a clip below it stops with that clip's row whole at the
// top, and the timeline has the room below its last row for that.
TEST_F(SequencerControllerTest, GlidesToAClipBelowLeaveNoRowCutAtTheTop) {
    views.visible = Rect{0, 0, 600, 158};
    attach();
    auto third = makeObject(1, 2);
    container()->addObject(third); // a new track, the third row
    scheduler.runPending();
    EXPECT_EQ(views.timelineSize.height, 212 + 158);
    controller.animatedScrollToObject(*third);
    ASSERT_EQ(views.glides.size(), 1u);
    const Rect& asked = views.glides[0];
    // The glide lines the rectangle's bottom up with the view's.
    EXPECT_EQ(asked.maxY() - views.visible.height(), 212);
    EXPECT_LE(asked.minY(), controller.clipFrame(*third)->minY());
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

TEST_F(SequencerControllerTest, ARefusedEffectIsToldAtTheVisiblePartOfTheClipsBody) {
    high->setName("Title");
    // Nothing to show a message on before a document is attached.
    EXPECT_FALSE(controller.effectCannotBeAddedMessage("Blur", *high));
    attach();
    // "high"'s body is (120, 124, 180, 76): 2–5 s at 60 px/s below its top bar on the second row.
    struct Case {
        Rect visible;
        Point expected;
    };
    const Case cases[] = {
        {{0, 0, 600, 300}, {210, 162}},   // the whole body shows: its centre
        {{0, 0, 200, 300}, {160, 162}},   // cut at the right edge: the centre of what shows
        {{0, 140, 600, 300}, {210, 170}}, // cut at the top
        {{400, 0, 600, 300}, {400, 162}}, // out of view: the nearest visible point
    };
    for (const Case& c : cases) {
        views.visible = c.visible;
        const auto message = controller.effectCannotBeAddedMessage("Blur", *high);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->point, c.expected) << c.visible.minX() << ", " << c.visible.minY();
    }

    views.visible = Rect{0, 0, 600, 300};
    CompositionBaseState state(high.get());
    controller.showEffectNameCantBeAddedToState("Blur", state);
    ASSERT_EQ(views.messages.size(), 1u);
    // The effect's name and then the object's.
    const std::string& text = views.messages[0].text;
    ASSERT_NE(text.find("Blur"), std::string::npos) << text;
    EXPECT_GT(text.find("Title"), text.find("Blur")) << text;
    EXPECT_EQ(text.find("%@"), std::string::npos) << text;
    EXPECT_EQ(views.messages[0].point, (Point{210, 162}));
    EXPECT_EQ(views.messages[0].seconds, 10);

    // An object without a clip, or a state of none, shows nothing.
    auto stranger = makeObject(0, 1);
    controller.showEffectNameCantBeAddedToObject("Blur", *stranger);
    CompositionBaseState orphan(nullptr);
    controller.showEffectNameCantBeAddedToState("Blur", orphan);
    EXPECT_EQ(views.messages.size(), 1u);
}

} // namespace
} // namespace vtl
