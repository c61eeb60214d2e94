// The timeline with many clips draws and lays out what shows: clip parts and thumbnails are made
// for clips in view only (thumbnails at the height the body draws them), a clip lying wholly under
// another on its row stays out of the scene until it is uncovered (clips that come covered never
// enter it), and a clip making its parts as it comes into view shows the window's marks (the
// selected and the current keyframe).
#include "TimelineWindowFixture.h"
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "objects/CompositionShapeObject.h"
#include "objects/ObjectThumbnail.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipStateView.h"
#include "timeline/views/VTLClipStripContent.h"
#include "timeline/views/VTLClipTrimmingView.h"
#include "timeline/views/VTLSequencerView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QGraphicsView>
#include <QScrollBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace vtl {
namespace {

constexpr double pixelsPerSecond = 60;

// Shapes on the first row of a timeline shown 600 × 300 at 60 px/s, placed as the sequencer view
// controller places them; thumbnails drawn by a painter that counts who asked at what height.
class ClipsInViewTest : public ::testing::Test {
protected:
    ClipsInViewTest() {
        registerVisualObjectClasses();
        ObjectThumbnail::setPainter(
            [this](CompositionRectangularObject& object, double, const Rect&, int width, int height) {
                painted[&object].push_back(height);
                return ObjectThumbnail::Drawing(
                    [width, height] { return BitmapImage(std::size_t(width), std::size_t(height)); });
            });
        document.objectsContainer()->setCanvasSize({1000, 500});
        scene.setClipViewContext({[] { return pixelsPerSecond; }});
        scene.setSceneRect(0, 0, 100000, 300);
        view.setFrameStyle(0);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(600, 300);
        view.show();
        showFrom(0);
    }
    ~ClipsInViewTest() override {
        // The clips go before the objects they show.
        for (const auto& shape : shapes)
            scene.removeClip(*shape);
        ObjectThumbnail::setPainter(nullptr);
    }

    std::shared_ptr<CompositionShapeObject> addShape(double start, double end) {
        CompositionObjectsContainer& container = *document.objectsContainer();
        auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Rectangle));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        shape->setRect(Rect(0, 0, 200, 100), 0);
        shape->setContainerTrack(container.trackByNumber(0));
        container.addObject(shape);
        scene.addClip(shape);
        scene.clipItemAsIs(*shape)->setFrame(frameOf(start, end));
        shapes.push_back(shape);
        return shape;
    }
    static Rect frameOf(double start, double end) {
        return SequencerGeometry::clipViewFrame(
            Rect(start * pixelsPerSecond, 2, (end - start) * pixelsPerSecond, 102));
    }
    // The view scrolled to x, and the scene told what shows, as the pane tells it.
    void showFrom(double x) {
        view.horizontalScrollBar()->setValue(int(x));
        const QPointF origin = view.mapToScene(QPoint(0, 0));
        scene.setVisibleRect(Rect(origin.x(), origin.y(), 600, 300));
    }
    // The main loop's turns until the clips have settled (covered ones out, parts made, thumbnails
    // asked for by the paints and built).
    bool settle() {
        return test::processEventsUntil(
            [&] { return !scene.coveredClipsRecheckIsPending() && ObjectThumbnail::queuedBuilds() == 0; },
            30000);
    }
    std::size_t clipsInScene() const {
        return std::size_t(std::count_if(shapes.begin(), shapes.end(), [&](const auto& shape) {
            return !scene.isCovered(*scene.clipItemAsIs(*shape));
        }));
    }

    CompositionDocument document;
    VTLSequencerView scene;
    QGraphicsView view{&scene};
    std::vector<std::shared_ptr<CompositionShapeObject>> shapes;
    std::map<const CompositionRectangularObject*, std::vector<int>> painted;
};

TEST_F(ClipsInViewTest, ThumbnailsAreMadeForClipsInViewAtTheHeightDrawn) {
    auto near = addShape(2, 5);
    auto far = addShape(200, 203);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::processEventsUntil([&] { return !painted[near.get()].empty(); }, 30000));
    // The body's picture strip is 40 high under its 16-point bar.
    EXPECT_EQ(painted[near.get()], (std::vector<int>{40}));
    EXPECT_TRUE(painted[far.get()].empty()) << "a clip out of view made its thumbnail";
    EXPECT_FALSE(scene.clipItemAsIs(*far)->hasParts());

    showFrom(200 * pixelsPerSecond - 100);
    ASSERT_TRUE(test::processEventsUntil([&] { return !painted[far.get()].empty(); }, 30000))
        << "the clip scrolled into view did not make its thumbnail";
    EXPECT_EQ(painted[far.get()], (std::vector<int>{40}));
}

TEST_F(ClipsInViewTest, PartsAreMadeForClipsInViewOrWhenAskedFor) {
    // 5 s clips one after the other: 300 points each, two in the 600 points shown.
    for (int i = 0; i < 200; ++i)
        addShape(5.0 * i, 5.0 * i + 5);
    ASSERT_TRUE(settle());
    const auto withParts = [&] {
        return std::count_if(shapes.begin(), shapes.end(),
                             [&](const auto& shape) { return scene.clipItemAsIs(*shape)->hasParts(); });
    };
    EXPECT_GE(withParts(), 2);
    EXPECT_LE(withParts(), 5) << "clips far out of view made their parts";
    // Asked for, a far clip's body is there.
    VTLClipBaseView& last = *scene.clipItemAsIs(*shapes.back());
    ASSERT_NE(last.contentView(), nullptr);
    EXPECT_TRUE(last.hasParts());
    EXPECT_EQ(last.contentView()->width(), 300);
    // Scrolled to, the clips there make theirs.
    showFrom(100 * 300);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(scene.clipItemAsIs(*shapes[100])->hasParts());
}

TEST_F(ClipsInViewTest, AClipWhollyUnderAnotherLeavesTheSceneUntilUncovered) {
    // Fifty clips over each other, and one reaching further than them, below them all.
    auto longer = addShape(0, 6);
    for (int i = 0; i < 50; ++i)
        addShape(1, 4);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(scene.isCovered(*scene.clipItemAsIs(*longer))) << "partly covered, it shows";
    EXPECT_FALSE(scene.isCovered(*scene.clipItemAsIs(*shapes.back()))) << "the last added lies on top";
    EXPECT_EQ(clipsInScene(), 2u);
    EXPECT_EQ(std::count_if(shapes.begin(), shapes.end(),
                            [&](const auto& shape) { return scene.clipItemAsIs(*shape)->hasParts(); }),
              2)
        << "covered clips made their parts";

    // A selected clip lies above the others: it shows, and the one that was on top goes.
    VTLClipBaseView& selected = *scene.clipItemAsIs(*shapes[10]);
    selected.setSelected(true);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(scene.isCovered(selected));
    EXPECT_TRUE(scene.isCovered(*scene.clipItemAsIs(*shapes.back())));
    EXPECT_EQ(clipsInScene(), 2u);
    ASSERT_TRUE(settle());
    const QGraphicsItem* hit = scene.itemAt(QPointF(150, 40), QTransform());
    EXPECT_EQ(hit ? hit->topLevelItem() : nullptr, &selected) << "a press there reaches the selected clip";

    // Moved away, it uncovers the one under it; removed, the next one shows.
    selected.setSelected(false);
    selected.setFrame(frameOf(10, 13));
    ASSERT_TRUE(settle());
    EXPECT_EQ(clipsInScene(), 3u);
    EXPECT_FALSE(scene.isCovered(*scene.clipItemAsIs(*shapes.back())));
    const std::shared_ptr<CompositionShapeObject> top = shapes.back();
    shapes.pop_back();
    scene.removeClip(*top);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(scene.isCovered(*scene.clipItemAsIs(*shapes.back())));
    EXPECT_EQ(clipsInScene(), 3u);
}

// Scrolled through more clips than the parts budget, the timeline keeps the parts of the clips in
// view (and of selected ones), lets go of those far away, and makes them again on the way back.
TEST_F(ClipsInViewTest, PartsOfClipsFarOutOfViewAreLetGoBeyondABudget) {
    const std::size_t count = VTLSequencerView::keptPartsBudget + 40;
    for (std::size_t i = 0; i < count; ++i)
        addShape(5.0 * double(i), 5.0 * double(i) + 5);
    ASSERT_TRUE(settle());
    VTLClipBaseView& selected = *scene.clipItemAsIs(*shapes[1]);
    selected.setSelected(true);
    for (std::size_t i = 0; i < count; i += 2) {
        showFrom(300.0 * double(i));
        ASSERT_TRUE(settle());
    }
    EXPECT_LE(scene.clipsWithParts(), VTLSequencerView::keptPartsBudget);
    EXPECT_TRUE(scene.clipItemAsIs(*shapes.back())->hasParts()) << "a clip in view lost its parts";
    EXPECT_TRUE(selected.hasParts()) << "a selected clip lost its parts";
    EXPECT_FALSE(scene.clipItemAsIs(*shapes[4])->hasParts());
    showFrom(4 * 300);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(scene.clipItemAsIs(*shapes[4])->hasParts()) << "not made again in view";
    EXPECT_EQ(scene.clipItemAsIs(*shapes[4])->contentView()->width(), 300);
}

// Clips come in thousands (a document opening, a paste): each entering the scene's index and
// leaving it again costs a search among the clips over it, so the covered ones never go in.
TEST_F(ClipsInViewTest, ClipsThatComeCoveredNeverEnterTheScene) {
    for (int i = 0; i < 200; ++i)
        addShape(1, 4);
    const auto clipsTheSceneHolds = [&] {
        return std::count_if(shapes.begin(), shapes.end(), [&](const auto& shape) {
            return scene.clipItemAsIs(*shape)->scene() == &scene;
        });
    };
    EXPECT_EQ(clipsTheSceneHolds(), 0) << "in the scene before they were judged";
    ASSERT_TRUE(settle());
    EXPECT_EQ(clipsTheSceneHolds(), 1);
    EXPECT_EQ(clipsInScene(), 1u);

    // Asked for before the next pass, a new clip is judged at once.
    auto apart = addShape(10, 12);
    EXPECT_EQ(scene.clipItem(*apart)->scene(), &scene);
    EXPECT_EQ(clipsTheSceneHolds(), 2);
}

// Clips that come over several passes (a document's clips a batch at a time) are judged against
// the clips shown before them: what ends in the scene is what one pass over all of them finds.
TEST_F(ClipsInViewTest, ClipsOfLaterPassesAreJudgedAgainstThoseShownBefore) {
    struct Span {
        double start, end;
        bool selected = false;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Span>> passes;
        // Indexes in the order the clips came.
        std::vector<std::size_t> shown;
    };
    const Case cases[] = {
        {"a later clip over one shown before", {{{1, 4}}, {{1, 4}}}, {1}},
        {"a later longer clip", {{{2, 3}}, {{1, 4}}}, {1}},
        {"a later shorter clip over a longer one", {{{0, 10}}, {{2, 3}}}, {0, 1}},
        {"a later clip beside those shown", {{{0, 2}, {4, 6}}, {{2, 4}}}, {0, 1, 2}},
        {"a selected clip shown before covers later ones", {{{1, 4, true}}, {{1, 4}, {2, 3}}}, {0}},
        {"a selected clip from far before covers a later one", {{{0, 50, true}}, {{40, 44}}}, {0}},
        {"a later clip from far before covers those shown", {{{0, 2}, {40, 44}}, {{0, 50}}}, {2}},
        {"a later clip covers a cover and what it covered", {{{1, 4}, {1, 4}}, {{0, 5}}}, {2}},
        {"later clips cover each other over a longer one", {{{0, 10}}, {{1, 4}, {1, 4}}}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& shape : shapes)
            scene.removeClip(*shape);
        shapes.clear();
        ASSERT_TRUE(settle());
        for (const std::vector<Span>& pass : c.passes) {
            for (const Span& span : pass)
                if (span.selected) {
                    scene.clipItemAsIs(*addShape(span.start, span.end))->setSelected(true);
                } else {
                    addShape(span.start, span.end);
                }
            ASSERT_TRUE(settle());
        }
        const auto shown = [&] {
            std::vector<std::size_t> indexes;
            for (std::size_t i = 0; i < shapes.size(); ++i)
                if (!scene.isCovered(*scene.clipItemAsIs(*shapes[i]))) indexes.push_back(i);
            return indexes;
        };
        EXPECT_EQ(shown(), c.shown);
        scene.recheckCoveredClipsSoon();
        ASSERT_TRUE(settle());
        EXPECT_EQ(shown(), c.shown) << "a pass over every clip finds otherwise";
    }
}

// Many clips in the scene covered in one pass (all moved onto one span) all leave it, and the
// scene still finds the one left on top.
TEST_F(ClipsInViewTest, ManyClipsCoveredAtOnceLeaveTheSceneTogether) {
    for (int i = 0; i < 150; ++i)
        addShape(4.0 * i, 4.0 * i + 3);
    showFrom(0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(clipsInScene(), shapes.size());
    for (const auto& shape : shapes)
        scene.clipItemAsIs(*shape)->setFrame(frameOf(1, 4));
    ASSERT_TRUE(settle());
    EXPECT_EQ(clipsInScene(), 1u);
    VTLClipBaseView* top = scene.clipItemAsIs(*shapes.back());
    EXPECT_FALSE(scene.isCovered(*top));
    const QGraphicsItem* hit = scene.itemAt(QPointF(150, 40), QTransform());
    EXPECT_EQ(hit ? hit->topLevelItem() : nullptr, top);
    // Moved off again, they all come back.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        scene.clipItemAsIs(*shapes[i])->setFrame(frameOf(4.0 * double(i), 4.0 * double(i) + 3));
    ASSERT_TRUE(settle());
    EXPECT_EQ(clipsInScene(), shapes.size());
}

// Clips on their way (being dragged) lie above the others and cover only each other: a dragged
// clip under another dragged one stays out, a resting clip under them shows through.
TEST_F(ClipsInViewTest, DraggedClipsCoverOnlyEachOther) {
    auto resting = addShape(1, 4);
    std::vector<VTLClipBaseView*> dragged;
    for (int i = 0; i < 100; ++i)
        dragged.push_back(scene.clipItemAsIs(*addShape(1, 4)));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(scene.isCovered(*scene.clipItemAsIs(*resting)));
    for (VTLClipBaseView* item : dragged)
        item->setZValue(item->zValue() + 1000);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(scene.isCovered(*scene.clipItemAsIs(*resting))) << "it shows through what moves over it";
    EXPECT_FALSE(scene.isCovered(*dragged.back()));
    EXPECT_EQ(clipsInScene(), 2u);
    for (VTLClipBaseView* item : dragged)
        item->setZValue(item->zValue() - 1000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(clipsInScene(), 1u);
    EXPECT_FALSE(scene.isCovered(*dragged.back()));
}

// Any object's change rechecks which trim handles are enabled, and a drag on the canvas changes
// one at every step: with a thousand clips over each other, a recheck goes through the clips with
// parts (the handles are parts) and no other, and their handles follow the change.
TEST_F(ClipsInViewTest, AChangeRechecksTheHandlesOfClipsWithPartsAlone) {
    for (int i = 0; i < 1000; ++i)
        addShape(1, 4);
    const std::shared_ptr<CompositionShapeObject> top = shapes.back();
    auto far = addShape(200, 203);
    ASSERT_TRUE(settle());
    // Asked for, a clip out of view makes its parts, handles included.
    VTLClipBaseContentView& farBody = *scene.clipItemAsIs(*far)->contentView();
    VTLClipBaseContentView& topBody = *scene.clipItemAsIs(*top)->contentView();
    ASSERT_TRUE(farBody.endTrimView()->isEnabledHandle());
    ASSERT_TRUE(topBody.endTrimView()->isEnabledHandle());
    ASSERT_LT(scene.clipsWithParts(), 10u);

    top->setTimeCantManuallyBeSet(true);
    far->setTimeCantManuallyBeSet(true);
    const std::size_t before = scene.clipsRecheckedForTrimmability();
    scene.recheckTrimmabilitySoon();
    ASSERT_TRUE(test::processEventsUntil([&] { return !scene.trimmabilityRecheckIsPending(); }));
    EXPECT_EQ(scene.clipsRecheckedForTrimmability() - before, scene.clipsWithParts());
    EXPECT_FALSE(topBody.endTrimView()->isEnabledHandle());
    EXPECT_FALSE(topBody.beginningTrimView()->isEnabledHandle());
    EXPECT_FALSE(farBody.endTrimView()->isEnabledHandle());
}

class ClipsComingIntoViewTest : public test::TimelineWindowFixture {};

TEST_F(ClipsComingIntoViewTest, AClipMakingItsPartsShowsTheSelectedAndTheCurrentKeyframe) {
    // 5 s clips one after the other, each with a keyframe 1 s in.
    std::vector<std::shared_ptr<CompositionRectangularObject>> clips;
    std::vector<std::shared_ptr<CompositionRectangularState>> keyframes;
    for (int i = 0; i < 100; ++i) {
        clips.push_back(addClip(5.0 * i, 5.0 * i + 5, 0));
        auto state = makeModelObject<CompositionRectangularState>(clips.back().get());
        state->setTime(1);
        state->setOpacity(0.5f);
        clips.back()->addNewState(state);
        clips.back()->enableAnimations();
        keyframes.push_back(state);
    }
    openWindow();
    const CompositionBaseObject& far = *clips[80];
    ASSERT_FALSE(pane().scene().clipItemAsIs(far)->hasParts());
    EditingState& editing = window->controller().editingState();
    editing.setSelectedState(keyframes[80]);
    editing.setCurrentTime(80 * 5.0 + 1);
    pane().scrollView().scrollTo(Point{80 * 5.0 * 60 - 100, 0});
    ASSERT_TRUE(
        test::processEventsUntil([&] { return pane().scene().clipItemAsIs(far)->hasParts(); }, 30000));
    VTLClipStripContent* content =
        VTLClipStripContent::of(pane().scene().clipItemAsIs(far)->statesContainerView());
    ASSERT_TRUE(content);
    const auto marker = [&]() -> VTLClipStateView* {
        for (VTLClipStateView* shown : content->stateViews())
            if (shown->representedState() == keyframes[80]) return shown;
        return nullptr;
    };
    ASSERT_TRUE(test::processEventsUntil([&] { return marker() != nullptr; }, 30000));
    EXPECT_TRUE(marker()->representedStateIsSelected());
    EXPECT_TRUE(marker()->representedStateIsHighlighted());
}

} // namespace
} // namespace vtl
