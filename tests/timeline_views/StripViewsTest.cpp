/*
 * Tests the keyframe markers, triggered-state bars, click marks and inspection popover of the
 * timeline by building a real document, changing its model and reading back the views. Two
 * fixtures do the setup: one puts a clip's strips in a graphics scene and records what the views
 * report through the context callbacks, the other opens popovers on one event-triggered state.
 * Checks look either at view geometry, worked out as seconds times points per second, or at pixels
 * of the scene rendered onto white. Tests that count undo steps first let the setup's events run
 * and clear the undo manager, then wait for the open undo group to close before counting.
 */
#include "document/CompositionDocument.h"
#include "model/CompositionBaseState.h"
#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "model/CompositionUndoManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/KeyframeStrips.h"
#include "timeline/views/SequencerTriggeredStateInspectionPopover.h"
#include "timeline/views/VTLClipEventTriggeredStatesContainerView.h"
#include "timeline/views/VTLClipStateView.h"
#include "timeline/views/VTLClipStripContent.h"
#include "timeline/views/VTLClipTriggeredStateView.h"
#include "timeline/views/VTLClipTriggeredStripContent.h"
#include "timeline/views/VTLMouseClickMarksView.h"
#include "tracks/CompositionTrackObject.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <gtest/gtest.h>

namespace vtl {
namespace {

using Shape = VTLClipStateView::Shape;

// A pixel of a marker's image, by the marker's y-up coordinates.
QRgb markerPixel(const QImage& image, int x, int yUp) {
    // QImage counts rows downwards from 0, so the height less one less yUp flips the axis. With a
    // height of 24, yUp 12 reads row 11 and yUp 19 reads row 4.
    return image.pixel(x, static_cast<int>(keyframestrips::markerHeight) - 1 - yUp);
}

// The red limit is what tells a marker from the white background, since white also has full alpha
// and full blue. A faded marker fails too, because its alpha drops or white mixes into its red.
bool isBlue(QRgb pixel) {
    return qAlpha(pixel) > 200 && qBlue(pixel) > 200 && qRed(pixel) < 120;
}

TEST(KeyframeMarkerImages, ShapesAndLooks) {
    const QImage plain = VTLClipStateView::markerImage(Shape::Plain, false, false, 1, 1);
    EXPECT_TRUE(isBlue(markerPixel(plain, 9, 12))) << "inside the triangle";
    EXPECT_EQ(qAlpha(markerPixel(plain, 2, 12)), 0) << "beside it";

    // The start and end shapes are checked as mirror images: at the same height the start is
    // filled at x 5 and empty at x 13, and the end the other way round.
    const QImage start = VTLClipStateView::markerImage(Shape::EffectStart, false, false, 1, 1);
    const QImage end = VTLClipStateView::markerImage(Shape::EffectEnd, false, false, 1, 1);
    EXPECT_TRUE(isBlue(markerPixel(start, 5, 6)));
    EXPECT_EQ(qAlpha(markerPixel(start, 13, 6)), 0);
    EXPECT_TRUE(isBlue(markerPixel(end, 13, 6)));
    EXPECT_EQ(qAlpha(markerPixel(end, 5, 6)), 0);

    const QImage highlighted = VTLClipStateView::markerImage(Shape::Plain, false, true, 1, 1);
    const QRgb red = markerPixel(highlighted, 9, 12);
    EXPECT_GT(qRed(red), 180);
    EXPECT_LT(qBlue(red), 80);

    const QImage selected = VTLClipStateView::markerImage(Shape::Plain, true, false, 1, 1);
    const QRgb outline = markerPixel(selected, 9, 19); // above the apex, inside the white stroke
    EXPECT_GT(qAlpha(outline), 150);
    EXPECT_GT(qGreen(outline), 200);
    // The unselected image must be empty at this same pixel, which proves that the outline comes
    // from the selection and not from the triangle itself.
    EXPECT_EQ(qAlpha(markerPixel(plain, 9, 19)), 0);

    const QImage faded = VTLClipStateView::markerImage(Shape::Plain, false, false, 0.6, 1);
    // An opacity of 0.6 scales full alpha to 0.6 * 255 = 153, with 2 levels of slack for rounding.
    EXPECT_NEAR(qAlpha(markerPixel(faded, 9, 12)), 153, 2);

    // The count is taken after this look was already asked for at the top of the test, so a
    // repeated call with the same arguments must reuse that image and leave the count alone.
    const int made = VTLClipStateView::markerImagesMade();
    VTLClipStateView::markerImage(Shape::Plain, false, false, 1, 1);
    EXPECT_EQ(VTLClipStateView::markerImagesMade(), made) << "each look is drawn once";
}

// An object that takes triggered states.
class StripViewTestObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    bool allowsAddingTriggeredStates() const override { return true; }
};

// A 4-second clip with keyframes at 1 s and 3 s and a triggered state from 1 to 3 s, its strips
// in a scene at 50 points a second.
class StripViewTest : public ::testing::Test {
protected:
    // The class registration runs before any model object is made. Both strips are built on a clip
    // that already has its keyframes and triggered state, so the tests start from a first fill and
    // later changes exercise the updates.
    StripViewTest() {
        registerVisualObjectClasses();
        object = makeModelObject<StripViewTestObject>(document.objectsContainer().get());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        document.objectsContainer()->addObject(object);
        for (double time : {1.0, 3.0}) {
            auto state = makeModelObject<CompositionRectangularState>(object.get());
            state->setTime(time);
            object->addNewState(state);
        }
        object->enableAnimations();
        triggered = makeModelObject<CompositionBaseTriggeredState>(1, 3);
        object->addTriggeredState(triggered);
        // At this scale the 4-second clip is 200 points long, and most expected positions below
        // follow from it: 1 s is 50 points and 3 s is 150.
        context.pixelsPerSecond = [] { return 50.0; };
        context.setCurrentTime = [this](double seconds) { currentTime = seconds; };
        context.selectState = [this](const std::shared_ptr<CompositionBaseState>& state) {
            selected = state;
        };
        strip = new VTLClipStatesContainerView;
        scene.addItem(strip);
        // The width is the clip's 200 points plus 10 at either end, so time 0 lies at x 10 in this
        // strip. A marker's x is therefore 10 + 50 * time - 9, where 9 is the distance from the
        // marker's left edge to its apex.
        strip->setSize(QSizeF(220, 34));
        content = new VTLClipStripContent(object, context, *strip);
        triggeredStrip = new VTLClipTriggeredStatesContainerView;
        scene.addItem(triggeredStrip);
        // This strip is moved right by 10 instead of having margins, so its own x 0 is the clip's
        // start. A bar at 1 s has x 50 here, while the marker for the same time is centred on 60
        // in the strip above.
        triggeredStrip->setPos(10, 200);
        triggeredStrip->setSize(QSizeF(200, 16));
        bars = new VTLClipTriggeredStripContent(object, context, *triggeredStrip);
    }

    // Draws a part of the scene at one pixel a point, with the area's top left corner at pixel (0,
    // 0). Expected pixels are therefore relative to the area passed in. The white fill shows
    // wherever no item paints.
    QImage render(QRectF area) {
        QImage image(area.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(), area.size()), area);
        return image;
    }

    CompositionDocument document;
    std::shared_ptr<StripViewTestObject> object;
    std::shared_ptr<CompositionBaseTriggeredState> triggered;
    ClipViewContext context;
    // Members are destroyed in reverse order, so the scene and the items it owns go before the
    // context, the clip and the document that the views were built on. Keep it declared after
    // them.
    QGraphicsScene scene;
    VTLClipStatesContainerView* strip = nullptr;
    VTLClipStripContent* content = nullptr;
    VTLClipTriggeredStatesContainerView* triggeredStrip = nullptr;
    VTLClipTriggeredStripContent* bars = nullptr;
    // Starts at a value that is not a time in the clip, so a test can tell a playhead sent to 0
    // from one that was never moved.
    double currentTime = -1;
    std::shared_ptr<CompositionBaseState> selected;
};

// The marker of a state in the strip, or null.
VTLClipStateView* markerOf(const VTLClipStripContent& content, const CompositionBaseState* state) {
    for (VTLClipStateView* marker : content.stateViews())
        if (marker->representedState().get() == state) return marker;
    return nullptr;
}

TEST_F(StripViewTest, MarkersSitAtTheirTimesAndShowInTheStrip) {
    const auto markers = content->stateViews();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]->x(), 10 + 50 - 9);
    EXPECT_EQ(markers[1]->x(), 10 + 150 - 9);
    EXPECT_EQ(markers[0]->y(), 4);
    // The area starts at the scene's origin, so pixel (60, 16) is the apex column of the marker at
    // 1 s, 12 rows below the marker's top at y 4.
    const QImage image = render(QRectF(0, 0, 220, 34));
    EXPECT_TRUE(isBlue(image.pixel(60, 4 + 12))) << "the first marker's triangle";
}

TEST_F(StripViewTest, TheSelectedStatesMarkersShowItInTheStripAndItsRows) {
    content->showIndividualProperties();
    const auto states = object->states();
    content->syncSelectedState(states[1].get());
    // Walks the whole scene and not just the strip's own list, because the attribute rows hold
    // further markers for the same states. Markers of the other state must report that they are
    // not selected.
    for (QGraphicsItem* item : scene.items()) {
        if (auto* marker = dynamic_cast<VTLClipStateView*>(item)) {
            EXPECT_EQ(marker->representedStateIsSelected(), marker->representedState() == states[1]);
        }
    }
    const QImage shown = render(QRectF(0, 0, 220, 34));
    const QRgb outline = shown.pixel(10 + 150, 4 + 24 - 1 - 19);
    EXPECT_GT(qGreen(outline), 200) << "the selected marker's white outline";
    content->syncSelectedState(nullptr);
    const QRgb cleared = render(QRectF(0, 0, 220, 34)).pixel(10 + 150, 4 + 24 - 1 - 19);
    EXPECT_EQ(cleared & 0xffffff, 0xffffff) << "back to the background";
}

TEST_F(StripViewTest, AMarkerDragFollowsThePointerToTheReleaseAsOneStep) {
    // Lets work queued by the setup finish before the undo steps are cleared, so that the count at
    // the end holds the drag alone.
    test::processEventsFor(10);
    document.undoManager()->removeAllActions();
    VTLClipStateView* marker = content->stateViews()[0];
    const auto state = marker->representedState();
    // The press is at x 60, right on the marker's time of 1 s. The last drag point is 110, which
    // is 50 points or 1 s further on, so the state must end at 2 s.
    content->markerPressed(*marker, GestureEvent{Point{60, 10}});
    for (double x : {70.0, 80.0, 90.0, 110.0})
        content->markerDragged(GestureEvent{Point{x, 10}, 1, true});
    // The release carries no position, so the final time has to come from the last drag event.
    content->markerReleased();
    EXPECT_NEAR(state->time(), 2.0, 1e-9);
    EXPECT_EQ(content->stateViews()[0]->x(), 10 + 100 - 9) << "the marker moved with it";
    // The undo group closes from the event loop and not inside the release, so the step count is
    // read only once the grouping level is back to 0. Four drag events must then have made one
    // step.
    EXPECT_TRUE(test::processEventsUntil([&] { return document.undoManager()->groupingLevel() == 0; }));
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);
}

TEST_F(StripViewTest, ManyKeyframesGetOneMarkerPerVisiblePoint) {
    // 5,000 keyframes within 4 seconds at 50 points a second: 25 to a point.
    auto crowded = makeModelObject<StripViewTestObject>(document.objectsContainer().get());
    crowded->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
    document.objectsContainer()->addObject(crowded);
    std::vector<std::shared_ptr<CompositionRectangularState>> states;
    for (int i = 0; i < 5000; ++i) {
        auto state = makeModelObject<CompositionRectangularState>(crowded.get());
        // The factor 4.0 keeps the division in floating point. Times run from 0 to 3.9992 s in
        // steps of 0.0008 s, which is 0.04 points, and index 1000 falls at 0.8 s.
        state->setTime(4.0 * i / 5000);
        crowded->addNewState(state);
        states.push_back(state);
    }
    crowded->enableAnimations();
    auto* crowdedStrip = new VTLClipStatesContainerView;
    scene.addItem(crowdedStrip);
    crowdedStrip->setPos(0, 300);
    crowdedStrip->setSize(QSizeF(220, 34));
    auto* crowdedContent = new VTLClipStripContent(crowded, context, *crowdedStrip);
    // The clip covers 200 points, and counting both ends gives 201 positions.
    EXPECT_LE(crowdedContent->stateViews().size(), 201u) << "one marker a point of the clip";
    EXPECT_TRUE(markerOf(*crowdedContent, states.back().get())) << "the last state, drawn over the others";

    // A marker counts as within the range if any part of it touches the range, so one that
    // straddles an edge passes.
    auto markersWithin = [&](double left, double right) {
        for (VTLClipStateView* marker : crowdedContent->stateViews())
            if (marker->x() + keyframestrips::markerWidth < left || marker->x() > right) return false;
        return true;
    };
    // The rectangle is in the strip's own coordinates: the strip lies at y 300 in the scene, yet a
    // range from -200 to 200 covers it. The limit of 70 below allows for the 50 visible points
    // plus markers that reach in over the edges.
    crowdedContent->setVisibleRect(QRectF(100, -200, 50, 400));
    EXPECT_LE(crowdedContent->stateViews().size(), 70u);
    EXPECT_TRUE(markersWithin(100, 150)) << "only where the timeline can be seen";

    // A state selected out of view, under others, keeps its marker.
    const CompositionBaseState* chosen = states[1000].get();
    // The chosen state is at 0.8 s, so its marker's x is 10 + 40 - 9 = 41, left of the visible
    // range that starts at 100. Only the selection can give it a marker here.
    crowdedContent->syncSelectedState(chosen);
    VTLClipStateView* chosenMarker = markerOf(*crowdedContent, chosen);
    ASSERT_TRUE(chosenMarker);
    EXPECT_TRUE(chosenMarker->representedStateIsSelected());
    EXPECT_EQ(chosenMarker->x(), 10 + 50 * states[1000]->time() - 9);

    crowdedContent->setVisibleRect(QRectF(0, -200, 220, 400));
    EXPECT_GE(crowdedContent->stateViews().size(), 190u) << "scrolled back, the markers come back";
    const QImage image = render(QRectF(0, 300, 220, 34));
    EXPECT_TRUE(isBlue(image.pixel(60, 4 + 12))) << "markers drawn along the strip";
}

TEST_F(StripViewTest, TheNoneAnimationStateShowsWhileTheAnimationIsOffAndOnlyItsCurveCanBeSet) {
    const auto none = object->noneAnimationState();
    ASSERT_TRUE(none);
    // The none-animation state exists while the animation is on but has no marker then. Switching
    // the animation off must bring the marker up without rebuilding the content.
    EXPECT_FALSE(markerOf(*content, none.get())) << "animation on";
    object->disableAnimations();
    VTLClipStateView* marker = markerOf(*content, none.get());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->x(), 10 - 9) << "at the clip's start";

    test::processEventsFor(10);
    document.undoManager()->removeAllActions();
    // For an ordinary keyframe this drag of 100 points would mean a move of 2 s. Here the press
    // may only send the playhead to the state's time of 0, with no selection, no new time and no
    // undo step.
    content->markerPressed(*marker, GestureEvent{Point{10, 10}});
    content->markerDragged(GestureEvent{Point{110, 10}});
    content->markerReleased();
    EXPECT_EQ(currentTime, 0) << "the playhead goes to it";
    EXPECT_EQ(selected, nullptr) << "but it is never selected";
    EXPECT_EQ(none->time(), 0) << "nor moved";
    test::processEventsFor(10);
    EXPECT_EQ(document.undoManager()->undoStepCount(), 0u);

    // The menu owns its actions, so it has to outlive the trigger below. The actions are picked by
    // position: index 1 sets the ease-in-out curve and index 5 is the one this state must have
    // disabled, so a new menu entry shifts these checks.
    const std::unique_ptr<QMenu> menu = content->makeMarkerMenu(*markerOf(*content, none.get()));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[5]->isEnabled()) << "the object keeps it";
    actions[1]->trigger();
    EXPECT_EQ(dynamic_cast<CompositionRectangularState&>(*none).animationTimingKind(),
              AnimationTimingKind::EaseInOut);

    // Its rows never show it, neither at the first fill nor after the states change.
    auto rowsShowNone = [&] {
        for (auto* row : content->rowViews())
            for (QGraphicsItem* child : row->childItems())
                if (auto* shown = dynamic_cast<VTLClipStateView*>(child);
                    shown && shown->representedState() == none)
                    return true;
        return false;
    };
    // The rows are first filled while the animation is off, when the strip itself does show the
    // state. Adding a keyframe at 2 s then makes them update, which checks the second path as
    // well.
    content->showIndividualProperties();
    EXPECT_FALSE(rowsShowNone());
    auto added = makeModelObject<CompositionRectangularState>(object.get());
    added->setTime(2);
    object->addNewState(added);
    EXPECT_FALSE(rowsShowNone());
    EXPECT_TRUE(markerOf(*content, none.get())) << "the strip still shows it";
}

TEST_F(StripViewTest, MarkersFollowTheirStatesTimesAndFadeInsideATransition) {
    const auto states = object->states();
    // The time is set on the model with no drag involved, so the marker has to follow the state's
    // own change. It is put back to 3 s because the transition below must cover it.
    states[1]->setTime(2);
    EXPECT_EQ(markerOf(*content, states[1].get())->x(), 10 + 100 - 9) << "an undo moves the marker back too";
    states[1]->setTime(3);

    // A clip from 2.5 s overlapping this one: a transition from 2.5 to 4 s takes the state at 3 s.
    CompositionTransition::registerClasses();
    // This clip starts at 2.5 s and the first one ends at 4 s, so they overlap for 1.5 s. The
    // keyframe at 3 s lies inside the overlap and the one at 1 s outside, which gives one faded
    // and one full marker.
    auto next = makeModelObject<StripViewTestObject>(document.objectsContainer().get());
    next->setStartTimeEndTime(vtl::test::timeMoveKey(), 2.5, 8);
    document.objectsContainer()->addObject(next);
    auto joined =
        CompositionTransition::transitionWithObjects(object, next, document.objectsContainer().get());
    ASSERT_TRUE(joined);
    joined->setupTimes();
    document.objectsContainer()->addObject(joined);
    ASSERT_TRUE(dynamic_cast<CompositionRectangularState&>(*states[1]).isDuringATransition());
    EXPECT_NEAR(markerOf(*content, states[1].get())->markerOpacity(), 0.2, 1e-6);
    EXPECT_EQ(markerOf(*content, states[0].get())->markerOpacity(), 1);
    const QImage shown = render(QRectF(0, 0, 220, 34));
    const QRgb faint = shown.pixel(10 + 150, 4 + 12);
    // At an opacity of 0.2 the white background alone gives 0.8 * 255 = 204 of red, so the pixel
    // stays above 180. Blue exceeding red shows that a marker is still there and the spot is not
    // plain white.
    EXPECT_GT(qRed(faint), 180) << "a faint marker, mostly the background";
    EXPECT_GT(qBlue(faint), qRed(faint));

    object->setToTransition(nullptr);
    EXPECT_EQ(markerOf(*content, states[1].get())->markerOpacity(), 1) << "the transition gone";
}

TEST_F(StripViewTest, TheHintOffersToShowOrHideTheRows) {
    EXPECT_FALSE(content->mouseCurrentlyIn());
    // The hover events are sent by hand to the content item, so the test needs no view and no real
    // pointer.
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    scene.sendEvent(content, &enter);
    EXPECT_TRUE(content->mouseCurrentlyIn());
    EXPECT_EQ(content->hintText(), QString("Show Individual Attributes"));
    content->showIndividualProperties();
    EXPECT_EQ(content->hintText(), QString("Hide Individual Attributes"));
    // There is one row for each grouped attribute name, so the expected count is asked of the
    // object and follows its class.
    EXPECT_EQ(content->rowViews().size(), object->namesOfGroupedAnimationAttributes().size());
    content->showIndividualProperties();
    EXPECT_EQ(content->rowViews().size(), object->namesOfGroupedAnimationAttributes().size())
        << "expanding twice adds nothing";
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    scene.sendEvent(content, &leave);
    EXPECT_FALSE(content->mouseCurrentlyIn());
    content->showCondensedAttributes();
    EXPECT_TRUE(content->rowViews().empty());
}

TEST_F(StripViewTest, TheHintStartsAtTheVisiblePartOfTheClip) {
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    scene.sendEvent(content, &enter);
    // The grey disclosure triangle, in the band's first 24 points.
    auto triangleAt = [&](int x) {
        const QImage image = render(QRectF(0, 0, 220, 34));
        for (int dx = 0; dx < 24; ++dx)
            for (int y = 5; y < 29; ++y)
                if (qGray(image.pixel(x + dx, y)) < 150) return true;
        return false;
    };
    EXPECT_TRUE(triangleAt(10));
    // The visible part now begins at x 100, past the clip's start at 10, so the hint has to move
    // there to stay readable.
    content->setVisibleRect(QRectF(100, -200, 600, 400));
    EXPECT_FALSE(triangleAt(10)) << "scrolled out of view with the clip's start";
    EXPECT_TRUE(triangleAt(100));
}

TEST_F(StripViewTest, BarsCoverTheirRangeFadeAtTheEndsAndTurnToTheSelectionColour) {
    ASSERT_EQ(bars->barCount(), 1u);
    VTLClipTriggeredStateView* bar = bars->viewForState(*triggered);
    ASSERT_TRUE(bar);
    // The range from 1 to 3 s gives x 1 * 50 = 50 and a width of 2 * 50 = 100. The render below
    // starts at the strip's corner, so its column 100 is the middle of the bar.
    EXPECT_EQ(bar->x(), 50);
    EXPECT_EQ(bar->boundingRect().width(), 100);
    QImage image = render(QRectF(10, 200, 200, 16));
    EXPECT_EQ(image.pixel(100, 8) & 0xffffff, qRgb(238, 109, 35) & 0xffffff) << "the middle";
    EXPECT_EQ(image.pixel(100, 2) & 0xffffff, 0xffffff) << "above the band";
    // Column 51 is one point inside the bar's left edge. The full bar colour has a green of 109,
    // so a value above 150 means that the white background is mixed in.
    EXPECT_GT(qGreen(image.pixel(51, 8)), 150) << "the left end fades to the background";
    bar->setRepresentedStateIsSelected(true);
    image = render(QRectF(10, 200, 200, 16));
    EXPECT_NE(image.pixel(100, 8) & 0xffffff, qRgb(238, 109, 35) & 0xffffff);

    object->removeTriggeredState(triggered.get());
    EXPECT_EQ(bars->barCount(), 0u) << "a removed state loses its bar";
}

TEST_F(StripViewTest, ALoneBarsMenuStretchesItOverTheClip) {
    test::processEventsFor(10);
    document.undoManager()->removeAllActions();
    VTLClipTriggeredStateView* bar = bars->viewForState(*triggered);
    ASSERT_TRUE(bar);
    std::unique_ptr<QMenu> menu = bars->makeBarMenu(*bar);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    ASSERT_TRUE(menu->actions()[0]->isEnabled());
    // The single action stretches the state over the whole clip, 0 to 4 s. The bar looked up
    // earlier is checked again at x 0 and width 200, so the existing view must be moved and not
    // replaced.
    menu->actions()[0]->trigger();
    EXPECT_EQ(triggered->startTime(), 0);
    EXPECT_EQ(triggered->endTime(), 4);
    EXPECT_EQ(bar->x(), 0);
    EXPECT_EQ(bar->boundingRect().width(), 200) << "the bar follows";
    EXPECT_TRUE(test::processEventsUntil([&] { return document.undoManager()->groupingLevel() == 0; }));
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);

    // With a second state on the clip the result is a null menu, not a menu with a disabled
    // action, so callers have to test for null.
    object->addTriggeredState(makeModelObject<CompositionBaseTriggeredState>(0.2, 0.4));
    EXPECT_FALSE(bars->makeBarMenu(*bar)) << "two states: nothing to offer";
}

// A recording that clicked at the given media times.
class ClickedRecording : public CompositionTrackObject {
public:
    using CompositionTrackObject::CompositionTrackObject;
    double duration() const override { return 10; }
    // Copies the track's current metadata, replaces only the click list and sets the whole back,
    // so other metadata is kept. Each call replaces the earlier clicks.
    void setClickTimes(const std::vector<double>& times) {
        std::vector<MouseClickEntry> clicks;
        for (double time : times)
            clicks.push_back(MouseClickEntry{time, Point{5, 5}, 1, 1, 1, 0});
        TrackMetadata lists = metadata();
        lists.mouseClicks = makeMetadataSnapshot(std::move(clicks));
        setMetadata(std::move(lists));
    }
};

TEST(MouseClickMarks, AVideoTracksStripShowsItsClicksOverTheBarsFromTheMediaStart) {
    registerVisualObjectClasses();
    CompositionDocument document;
    auto track = makeModelObject<ClickedRecording>(document.objectsContainer().get());
    track->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    // The media plays from 1 to 9 s, which at 40 points a second is 320 points, the width given to
    // the strip below.
    track->setMovieStartTimeMovieEndTime(1, 9);
    document.objectsContainer()->addObject(track);
    // Measured from the media start, these clicks fall at -20, 40, 80 and 300 points. The first is
    // before the strip's start but still has its rectangle among the four returned, which is why
    // the click at 2 s has index 1.
    track->setClickTimes({0.5, 2, 3, 8.5});
    track->addTriggeredState(makeModelObject<CompositionEventTriggeredState>(1.5, 3.5));
    ClipViewContext context;
    context.pixelsPerSecond = [] { return 40.0; };
    QGraphicsScene scene;
    auto* strip = new VTLClipEventTriggeredStatesContainerView;
    scene.addItem(strip);
    strip->setSize(QSizeF(320, 16));
    auto* content = new VTLClipTriggeredStripContent(track, context, *strip);
    VTLMouseClickMarksView* marks = content->mouseClickMarks();
    ASSERT_TRUE(marks);
    // Media 2 s lies 1 s after the media start: 40 points in, the dot centred 2 points left of it.
    const std::vector<QRectF> rects = marks->markRects(0, 10);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[1], QRectF(40 - 5 - 2, 3, 10, 10));

    QImage image(320, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 320, 16), QRectF(0, 0, 320, 16));
    painter.end();
    const QRgb dot = image.pixel(40 - 2, 8);
    EXPECT_EQ(dot & 0xffffff, qRgb(113, 162, 227) & 0xffffff) << "drawn over the bar beneath it";
    // Column 60 lies between the dots of the clicks at 2 s and 3 s, which cover 33 to 43 and 73 to
    // 83, so the bar shows through in its full colour.
    EXPECT_EQ(image.pixel(60, 8) & 0xffffff, qRgb(238, 109, 35) & 0xffffff) << "the bar between clicks";
    EXPECT_EQ(image.pixel(298, 8) & 0xffffff, qRgb(113, 162, 227) & 0xffffff) << "the click at 8.5 s";
    EXPECT_EQ(image.pixel(250, 8) & 0xffffff, 0xffffff) << "nothing between";

    // The same track in the plain container type yields no marks, so the kind of strip decides
    // this and not the recorded clicks.
    auto* plain = new VTLClipTriggeredStatesContainerView;
    scene.addItem(plain);
    EXPECT_FALSE((new VTLClipTriggeredStripContent(track, context, *plain))->mouseClickMarks())
        << "other strips: none";
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

// An event-triggered state from 1 to 3 s on a clip of its own document.
class InspectionPopoverTest : public ::testing::Test {
protected:
    InspectionPopoverTest() {
        registerVisualObjectClasses();
        object = makeModelObject<StripViewTestObject>(document.objectsContainer().get());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        document.objectsContainer()->addObject(object);
        state = makeModelObject<CompositionEventTriggeredState>(1.0, 3.0);
        object->addTriggeredState(state);
        test::processEventsFor(10);
        document.undoManager()->removeAllActions();
    }
    // Each call makes a separate popover on the same state, owned by the caller. The flags say
    // whether the recording has focus rectangles and clicks, which limits the kinds offered. It is
    // shown before it is returned, so that the tests can read from isHidden which controls it
    // hides.
    std::unique_ptr<SequencerTriggeredStateInspectionPopover> open(bool focusRects = true,
                                                                   bool clicks = true) {
        auto popover =
            std::make_unique<SequencerTriggeredStateInspectionPopover>(state, object, focusRects, clicks);
        popover->show();
        return popover;
    }

    CompositionDocument document;
    std::shared_ptr<StripViewTestObject> object;
    std::shared_ptr<CompositionEventTriggeredState> state;
};

TEST_F(InspectionPopoverTest, TheControlsFollowTheKind) {
    auto popover = open();
    // mouse suspension, focus suspension, mouse duration, duration label, follow label, zoom, zoom time
    const std::vector<std::vector<bool>> expected{
        {true, false, true, true, true, false, false},    {false, false, true, true, false, false, false},
        {false, true, false, true, false, false, true},   {false, false, false, false, false, true, true},
        {false, false, false, false, false, true, false}, {false, false, false, false, false, false, false}};
    // The popover is opened once, before the loop, so each pass checks that it reacts to a change
    // of kind on the state and not just that it opens correctly. The kind is the row of the table.
    for (int32_t kind = 0; kind < 6; ++kind) {
        state->setKind(kind);
        // These values must stay in the column order of the table above, since the two vectors are
        // compared as a whole.
        const std::vector<bool> shown{
            !popover->mouseSuspensionPopup()->isHidden(), !popover->focusRectSuspensionPopup()->isHidden(),
            !popover->mouseDurationPopup()->isHidden(),   !popover->durationLabel()->isHidden(),
            !popover->followBehaviourLabel()->isHidden(), !popover->maximumZoomSlider()->isHidden(),
            !popover->zoomTimeSlider()->isHidden()};
        EXPECT_EQ(shown, expected[static_cast<std::size_t>(kind)]) << "kind " << kind;
        EXPECT_EQ(popover->kindChooser()->currentData().toInt(), kind);
    }
}

TEST_F(InspectionPopoverTest, TheChooserOffersWhatWasRecordedAndEachChoiceIsOneStep) {
    auto without = open(false, false);
    std::vector<int> kinds;
    for (int i = 0; i < without->kindChooser()->count(); ++i)
        kinds.push_back(without->kindChooser()->itemData(i).toInt());
    EXPECT_EQ(kinds, (std::vector<int>{4, 5}))
        << "following and spotlighting the pointer need no clicks nor windows";

    auto popover = open();
    const int index = popover->kindChooser()->findData(3);
    ASSERT_GE(index, 0);
    // A combo box emits activated when a user picks an entry but not when code sets its index, so
    // the signal is emitted here to take the path of a real choice.
    emit popover->kindChooser()->activated(index);
    EXPECT_EQ(state->kind(), 3);
    EXPECT_TRUE(test::processEventsUntil([&] { return document.undoManager()->groupingLevel() == 0; }));
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);
    document.undoManager()->undo();
    EXPECT_EQ(state->kind(), 0);
    EXPECT_EQ(popover->kindChooser()->currentData().toInt(), 0) << "the chooser follows the undo";
}

TEST_F(InspectionPopoverTest, TheSlidersShowTheirFactorAndSeconds) {
    // These values are set before the popover opens, so the first checks cover what it reads on
    // opening. Kind 3 is used because it shows both the zoom and the zoom time sliders.
    state->setMaximumZoomFactor(2.5);
    state->setZoomTime(0.75);
    state->setKind(3);
    auto popover = open();
    EXPECT_EQ(popover->maximumZoomValue()->text(), QStringLiteral("2.5×"));
    EXPECT_EQ(popover->zoomTimeValue()->text(), QStringLiteral("0.75 s"));
    EXPECT_FALSE(popover->maximumZoomValue()->isHidden());
    // The slider works in hundredths of the factor: 300 becomes 3.0 in the state and in the label.
    popover->maximumZoomSlider()->setValue(300);
    EXPECT_EQ(popover->maximumZoomValue()->text(), QStringLiteral("3.0×"));
    EXPECT_DOUBLE_EQ(state->maximumZoomFactor(), 3.0);
    state->setKind(0);
    EXPECT_TRUE(popover->maximumZoomValue()->isHidden()) << "a click zoom has no factor to set";
}

TEST_F(InspectionPopoverTest, ThePopoverClosesWhenItsStateIsRemoved) {
    View anchor(Rect{0, 0, 300, 200});
    anchor.show();
    const std::shared_ptr<Popover> popover = SequencerTriggeredStateInspectionPopover::present(
        state, object, true, true, Rect{10, 10, 100, 16}, &anchor);
    ASSERT_TRUE(popover->isShown());
    // The fixture still holds the state after this, so the popover has to react to the removal
    // from the object and cannot rely on the state being destroyed. The check runs the event loop
    // until the popover has closed.
    object->removeTriggeredState(state.get());
    EXPECT_TRUE(test::processEventsUntil([&] { return !popover->isShown(); }));
}

} // namespace
} // namespace vtl
