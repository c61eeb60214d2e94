/*
 * Checks how timeline clips lay out their parts, answer the mouse, take drops, draw their labels
 * and offer a transition menu. The fixture puts one clip into a sequencer scene behind a
 * QGraphicsView whose viewport and scene coordinates coincide. Tests send Qt events to the
 * viewport, the view passes them on to the items under the pointer, and the outcome is read back
 * from the clip's body, the undo manager or the fixture's counters. Sent events are handled before
 * the sending call returns, while handle fades and trimmability rechecks need turns of the event
 * loop, so tests wait for those before checking them.
 */
#include "document/CompositionDocument.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/UndoManager.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/ClipDrops.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipDescriptionView.h"
#include "timeline/views/VTLClipEventTriggeredStatesContainerView.h"
#include "timeline/views/VTLClipTransitionContentView.h"
#include "timeline/views/VTLClipTrimmingView.h"
#include "timeline/views/VTLSequencerView.h"
#include "timeline/views/VTLSnapIndicatorView.h"
#include "timeline/views/VTLTimeScaleImageButton.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGraphicsView>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// One clip of a rectangular object from 2 to 5 s at 60 px/s, shown 1:1 in a view.
class ClipViewsTest : public ::testing::Test {
protected:
    ClipViewsTest() {
        registerVisualObjectClasses();
        object = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5);
        object->setName("Title");
        document.objectsContainer()->addObject(object);
        // The scene reaches its surroundings through these functions: a fixed scale of 60 px/s, a
        // counter of inspector commits, a lookup that knows the single effect name "Blur", and a
        // recorder of refused effects. Two of them write to this fixture's fields through the
        // captured `this`.
        scene.setClipViewContext({[] { return 60.0; }, [this] { ++inspectorCommits; },
                                  [](const std::string& name) { return name == "Blur"; },
                                  [this](const std::string& name, const CompositionBaseObject&) {
                                      refusedEffects.push_back(name);
                                  }});
        scene.setSceneRect(0, 0, 600, 300);
        scene.addClip(object);
        clip = scene.clipItem(*object);
        // The frame is the object's span widened by 10 on each side: 2 s × 60 = 120 gives x = 110,
        // and 3 s × 60 = 180 gives a width of 200. Positions expected in the tests follow from
        // these numbers.
        clip->setFrame(Rect(110, 2, 200, 102));
        // Without frame, centring or scroll bars, a 600 × 300 view shows the 600 × 300 scene rect
        // with no offset. A viewport point then has the same coordinates as the scene point under
        // it.
        view.setFrameStyle(0);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(600, 300);
        view.show();
        // Gives the newly shown view some event loop time before a test sends it input.
        test::processEventsFor(20);
    }

    VTLClipBaseContentView& body() { return *clip->contentView(); }
    QPoint viewPoint(QGraphicsItem& item, QPointF local) { return view.mapFromScene(item.mapToScene(local)); }
    // `buttons` is the state after the event and `button` the one that changed, as Qt defines
    // them. A release therefore passes Qt::NoButton for `buttons`, and a drag move passes the held
    // button there.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void moveTo(QPoint at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }

    CompositionDocument document;
    std::shared_ptr<CompositionRectangularObject> object;
    VTLSequencerView scene;
    // Must stay declared after `scene`: it is built with the scene's address, and members are
    // destroyed in reverse order, so the view goes first, then the scene, then the object and the
    // document.
    QGraphicsView view{&scene};
    VTLClipBaseView* clip = nullptr;
    int inspectorCommits = 0;
    std::vector<std::string> refusedEffects;
};

// Drags the payload of that type onto a body point and drops it; whether the drop was taken (only
// meaningful when the drag was accepted, which `entered` tells).
bool dropOnto(QGraphicsView& view, QPoint at, const char* type, const PropertyList& payload,
              bool* entered = nullptr) {
    QMimeData mime;
    const PlistBytes bytes = payload.toBytes(PropertyListFormat::Binary).value();
    mime.setData(type, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
    // Enter, move and drop are sent in the order of a real drag. `mime` lives on this stack frame,
    // which is enough because sendEvent returns after the event has been handled.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    // The answer is taken from the move, not from the enter event. The drop is sent even after a
    // refusal, so callers can also check that a refused payload changed nothing.
    if (entered) *entered = move.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

TEST_F(ClipViewsTest, TheTreeHasTheKindsPartsInOrderAtTheirFrames) {
    EXPECT_EQ(clip->pos(), QPointF(110, 2));
    ASSERT_NE(clip->statesContainerView(), nullptr);
    // A plain rectangular object does have a triggered strip, whose position is checked below, but
    // it is not of this class.
    EXPECT_EQ(dynamic_cast<VTLClipEventTriggeredStatesContainerView*>(clip->triggeredStatesContainerView()),
              nullptr);
    // The body lies over the object's span, under the 16-point triggered-state strip.
    EXPECT_EQ(body().pos(), QPointF(10, 16));
    EXPECT_EQ(body().boundingRect(), QRectF(0, 0, 180, 56));
    EXPECT_EQ(clip->triggeredStatesContainerView()->pos(), QPointF(10, 0));
    // 72 is the 16-point strip plus the body's height of 56. The keyframe strip starts at x = 0,
    // so it reaches 10 further left than the body.
    EXPECT_EQ(clip->statesContainerView()->pos(), QPointF(0, 72));
    // Body, keyframe strip, triggered strip from back to front.
    EXPECT_LT(body().zValue(), clip->statesContainerView()->zValue());
    EXPECT_LT(clip->statesContainerView()->zValue(), clip->triggeredStatesContainerView()->zValue());
    ASSERT_NE(body().beginningTrimView(), nullptr);
    EXPECT_EQ(body().beginningTrimView()->pos(), QPointF(0, 0));
    // The end handle is flush with the body's right edge: 180 - 16 = 164.
    EXPECT_EQ(body().endTrimView()->pos(), QPointF(164, 0));
    EXPECT_EQ(body().endTrimView()->boundingRect().size(), QSizeF(16, 56));
    EXPECT_EQ(body().nameView()->name(), "Title");
    EXPECT_EQ(body().additionalTextInfoView(), nullptr);

    // A body narrower than 32 shares it between the handles.
    clip->setFrame(Rect(110, 2, 40, 102));
    EXPECT_EQ(body().endTrimView()->pos(), QPointF(10, 0));
    EXPECT_EQ(body().endTrimView()->boundingRect().width(), 10);
}

TEST_F(ClipViewsTest, AHandleShowsOnHoverOnlyWhenEnabledAndStaysWhileDragged) {
    VTLClipTrimmingView& end = *body().endTrimView();
    // The centre of the 16 × 56 handle. The `outside` point (500, 250) lies beyond the clip, whose
    // frame ends at x = 310 and y = 104.
    const QPoint onHandle = viewPoint(end, QPointF(8, 28));
    const QPoint inBody = viewPoint(body(), QPointF(90, 28));
    const QPoint outside = view.mapFromScene(QPointF(500, 250));
    EXPECT_FALSE(end.isShownHandle());
    moveTo(inBody);
    moveTo(onHandle);
    EXPECT_TRUE(end.isShownHandle());
    // isShownHandle() changes with the hover itself, while the opacity gets to 1 over later event
    // loop turns, hence the wait.
    EXPECT_TRUE(test::processEventsUntil([&] { return end.shownOpacity() == 1; }));

    // Held, it stays while the pointer leaves it; released outside, it fades out.
    mouse(QEvent::MouseButtonPress, onHandle, Qt::LeftButton);
    EXPECT_TRUE(end.isMouseDown());
    // While a button is held, the graphics scene sends moves to the item that took the press, so
    // the handle keeps getting them although the pointer is far outside it.
    mouse(QEvent::MouseMove, outside, Qt::LeftButton);
    EXPECT_TRUE(end.isShownHandle());
    mouse(QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_FALSE(end.isMouseDown());
    EXPECT_FALSE(end.isShownHandle());
    EXPECT_TRUE(test::processEventsUntil([&] { return end.shownOpacity() == 0; }));

    // A locked time disables both handles after the next pass; hovering then shows nothing.
    object->setTimeCantManuallyBeSet(true);
    scene.recheckTrimmabilitySoon();
    // The recheck is only scheduled by the call above. Reading the handles before it has run would
    // show their old state.
    ASSERT_TRUE(test::processEventsUntil([&] { return !scene.trimmabilityRecheckIsPending(); }));
    EXPECT_FALSE(end.isEnabledHandle());
    EXPECT_FALSE(body().beginningTrimView()->isEnabledHandle());
    moveTo(inBody);
    moveTo(onHandle);
    EXPECT_FALSE(end.isShownHandle());
}

TEST_F(ClipViewsTest, AFadedButtonsClickReachesTheBodyAndASecondaryClickCommitsTheInspector) {
    VTLTimeScaleImageButton& button = *body().contextMenuButton();
    EXPECT_LT(button.contentOpacity(), 1);
    // Hovering shows it; the pointer leaving the body fades it again.
    moveTo(viewPoint(body(), QPointF(90, 28)));
    // Checked with no event loop turn in between, so the button has to be fully opaque as soon as
    // the hover is handled.
    EXPECT_EQ(button.contentOpacity(), 1);
    moveTo(view.mapFromScene(QPointF(500, 250)));
    EXPECT_LT(button.contentOpacity(), 1);

    // On a body too narrow for it the button stays faded; beside the body, where the next clip
    // lies, it takes nothing.
    clip->setFrame(Rect(110, 2, 44, 102));
    const QPointF besidePoint(12, button.boundingRect().center().y());
    // Guards the test's own setup: if the button's place moved so that this point fell inside the
    // body, the checks below would no longer concern the area beside it.
    ASSERT_GT(button.mapToItem(&body(), besidePoint).x(), body().width());
    const QPoint beside = viewPoint(button, besidePoint);
    moveTo(beside);
    EXPECT_LT(button.contentOpacity(), 1);
    mouse(QEvent::MouseButtonPress, beside, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, beside, Qt::NoButton);
    EXPECT_EQ(body().bodyMouseUps(), 0);
    // Over the body, where no handle lies on it, a click on it is the body's.
    body().endTrimView()->setEnabledHandle(false);
    const QPoint over = viewPoint(button, QPointF(2, button.boundingRect().center().y()));
    moveTo(over);
    EXPECT_LT(button.contentOpacity(), 1);
    mouse(QEvent::MouseButtonPress, over, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, over, Qt::NoButton);
    EXPECT_EQ(body().bodyMouseUps(), 1);
    clip->setFrame(Rect(110, 2, 200, 102));
    body().recheckForTrimmability();

    const QPoint at = viewPoint(body(), QPointF(90, 28));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &menu);
    // The count runs from the start of the test, so exactly 1 also says that the left clicks above
    // committed nothing.
    EXPECT_EQ(inspectorCommits, 1);
}

TEST_F(ClipViewsTest, ASelectedNameIsDrawnAsTextNeverFromTheCache) {
    VTLClipDescriptionView& name = *body().nameView();
    // Paints the scene 1:1 into an image at once. No event loop turn runs between the renders, so
    // lastDrawnFromCache() and cacheBuilds() reflect these paints and not a repaint of the window.
    const auto render = [&] {
        QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 600, 300), QRectF(0, 0, 600, 300));
    };
    render();
    EXPECT_TRUE(name.lastDrawnFromCache());
    clip->setSelected(true);
    render();
    EXPECT_FALSE(name.lastDrawnFromCache());
    clip->setSelected(false);
    render();
    EXPECT_TRUE(name.lastDrawnFromCache());

    // Renaming rebuilds the cache once, when drawn; the same name again does nothing.
    const int builds = name.cacheBuilds();
    object->setName("Other");
    clip->syncName();
    EXPECT_EQ(name.cacheBuilds(), builds) << "made when drawn, not before";
    render();
    clip->syncName();
    render();
    // One number covers both claims: the first render after the renaming adds a build, and the
    // second, after syncing an unchanged name, adds none.
    EXPECT_EQ(name.cacheBuilds(), builds + 1);
}

TEST_F(ClipViewsTest, InTheWayAndSnapLooksExcludeEachOther) {
    clip->setObjectWouldSnapTo(true);
    ASSERT_NE(body().feedbackView(), nullptr);
    EXPECT_EQ(body().feedbackView()->feedbackColor(), QColor(Qt::white));
    clip->setObjectIsInTheWay(true);
    ASSERT_NE(body().feedbackView(), nullptr);
    EXPECT_EQ(body().feedbackView()->feedbackColor(), QColor(Qt::red));
    // Being in the way wins whatever the order of the calls: a snap request made meanwhile leaves
    // the red look in place. It is not kept for later either, since clearing the red below leaves
    // no feedback view instead of a white one.
    clip->setObjectWouldSnapTo(true);
    EXPECT_EQ(body().feedbackView()->feedbackColor(), QColor(Qt::red));
    clip->setObjectIsInTheWay(false);
    EXPECT_EQ(body().feedbackView(), nullptr);
}

TEST_F(ClipViewsTest, ManyObjectChangesRecheckTheHandlesOnce) {
    for (int i = 0; i < 10; ++i)
        scene.recheckTrimmabilitySoon();
    EXPECT_TRUE(scene.trimmabilityRecheckIsPending());
    // Taken after the ten requests, while their recheck is still waiting, so the difference counts
    // the deferred passes alone.
    const int before = scene.trimmabilityRechecks();
    ASSERT_TRUE(test::processEventsUntil([&] { return !scene.trimmabilityRecheckIsPending(); }));
    EXPECT_EQ(scene.trimmabilityRechecks(), before + 1);
}

TEST_F(ClipViewsTest, AnAnimationGroupDropIsOneUndoStepAndRefusedEffectsAreNotPerformed) {
    // Drops whatever the setup may have recorded, so that canUndo() speaks of the drop alone.
    document.undoManager()->removeAllActions();
    const std::size_t statesBefore = object->states().size();
    const QPoint at = viewPoint(body(), QPointF(60, 28)); // 1 s into the clip
    const PropertyList group = PropertyList::dictionary(
        {{"Steps", PropertyList::array({PropertyList::dictionary({{"Time", 0.0}, {"Alpha", 0.2}}),
                                        PropertyList::dictionary({{"Time", 0.5}, {"Alpha", 1.0}})})}});
    EXPECT_TRUE(dropOnto(view, at, animationGroupDragType, group));
    EXPECT_GT(object->states().size(), statesBefore);
    EXPECT_EQ(body().dropTimeIndicator(), nullptr);
    ASSERT_TRUE(document.undoManager()->canUndo());
    document.undoManager()->undo();
    EXPECT_EQ(object->states().size(), statesBefore);
    // With the states back to their old count and nothing left to undo, the whole group, two steps
    // here, must have been one undo step.
    EXPECT_FALSE(document.undoManager()->canUndo());

    // An effect nobody knows is refused on entering, with no indicator and no step; so is an audio
    // effect on a picture clip.
    bool entered = true;
    dropOnto(view, at, videoEffectDragType, PropertyList::dictionary({{"name", "Melt"}}), &entered);
    EXPECT_FALSE(entered);
    // Set to true again before the call, so that a false can only come from the drag's own answer.
    entered = true;
    // "Blur" is the name the fixture's lookup accepts, so an unknown name is not what gets this
    // one refused.
    dropOnto(view, at, audioEffectDragType, PropertyList::dictionary({{"name", "Blur"}}), &entered);
    EXPECT_FALSE(entered);
    EXPECT_FALSE(document.undoManager()->canUndo());
    // Refusal on entering comes without a call to the refusal function, so nothing was recorded.
    EXPECT_TRUE(refusedEffects.empty());
}

TEST_F(ClipViewsTest, TheTransitionMenuOffersPasteOnlyWithPastableSettingsOnTheClipboard) {
    auto transition = makeModelObject<CompositionTransition>(document.objectsContainer().get());
    scene.addClip(transition);
    auto* body = dynamic_cast<VTLClipTransitionContentView*>(scene.clipItem(*transition)->contentView());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(scene.clipItem(*transition)->isTransition());
    // Its handles move the blend's edges.
    ASSERT_NE(body->beginningTrimView(), nullptr);
    EXPECT_TRUE(body->beginningTrimView()->isEnabledHandle());
    EXPECT_TRUE(body->endTrimView()->isEnabledHandle());
    EXPECT_EQ(scene.clipItem(*transition)->statesContainerView(), nullptr);
    EXPECT_NE(body->contextMenuButton(), nullptr);

    // Builds a new menu on each call, since its items depend on the clipboard at that moment. The
    // caller owns the menu, so the unique_ptr deletes it.
    const auto itemCount = [&] {
        std::unique_ptr<QMenu> menu(body->makeTransitionMenu());
        return menu->actions().size();
    };
    // The clipboard is shared by the whole application and can outlast a test. It is emptied here
    // for a known start and again at the end, so that no settings are left for other tests.
    QApplication::clipboard()->clear();
    EXPECT_EQ(itemCount(), 1);
    EXPECT_FALSE(body->pasteTransitionSettings());

    body->copyTransitionSettings();
    EXPECT_EQ(itemCount(), 2);
    EXPECT_TRUE(body->pasteTransitionSettings());

    // Settings of an unknown type are not offered.
    const PlistBytes bad =
        PropertyList::dictionary({{"transitionType", 99}}).toBytes(PropertyListFormat::Binary).value();
    auto* mime = new QMimeData;
    mime->setData(transitionSettingsClipboardType,
                  QByteArray(reinterpret_cast<const char*>(bad.data()), int(bad.size())));
    // The clipboard takes ownership of `mime`, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    EXPECT_EQ(itemCount(), 1);
    // Pasting checks the settings itself and does not rely on the menu having left the item out.
    EXPECT_FALSE(body->pasteTransitionSettings());
    QApplication::clipboard()->clear();
}

// A transition's body narrower than its context button's place: the faded button takes no press
// beside the body, where the next clip lies, and each handle is on top all over it.
TEST_F(ClipViewsTest, ANarrowTransitionsButtonTakesNothingBesideItsBody) {
    CompositionTransition::registerClasses();
    CompositionObjectsContainer& container = *document.objectsContainer();
    // Body widths of 12, 24, 30 and 36. The first three are under 32, where the handles share the
    // body; the last has room for both at 16 each.
    for (double overlap : {0.2, 0.4, 0.5, 0.6}) {
        SCOPED_TRACE(overlap);
        auto to = makeModelObject<CompositionRectangularObject>(&container);
        to->setStartTimeEndTime(vtl::test::timeMoveKey(), 5 - overlap, 9);
        container.addObject(to);
        auto transition = CompositionTransition::transitionWithObjects(object, to, &container);
        ASSERT_TRUE(transition);
        transition->setupTimes();
        container.addObject(transition);
        scene.addClip(to);
        scene.addClip(transition);
        const double bodyWidth = overlap * 60;
        // Frames reach 10 beyond the object's span on each side.
        scene.clipItem(*to)->setFrame(Rect(280 - bodyWidth, 2, 260 + bodyWidth, 102));
        VTLClipBaseView* item = scene.clipItem(*transition);
        item->setFrame(Rect(280 - bodyWidth, 2, bodyWidth + 20, 102));
        QApplication::processEvents();
        VTLClipBaseContentView& narrow = *item->contentView();
        ASSERT_EQ(narrow.width(), bodyWidth);
        VTLTimeScaleImageButton& button = *narrow.contextMenuButton();
        const QRectF body = narrow.mapRectToScene(narrow.boundingRect());
        const QRectF buttonRect = button.mapRectToScene(button.boundingRect());
        // Samples the part of the button that sticks out past the body, half a point off the
        // edges. If the button ends within the body, the loop has nothing to visit.
        for (double x = std::max(buttonRect.left(), body.right()) + 0.5; x < buttonRect.right(); x += 2) {
            QGraphicsItem* top = scene.itemAt(QPointF(x, buttonRect.center().y()), QTransform());
            EXPECT_NE(top, &button) << "at " << x << ", beside a body ending at " << body.right();
        }
        for (VTLClipTrimmingView* handle : {narrow.beginningTrimView(), narrow.endTrimView()}) {
            // The handles are probed at the button's centre height, the line where handle and
            // button could compete for a press.
            const QRectF r = handle->mapRectToScene(handle->boundingRect());
            for (double x = r.left() + 0.5; x < r.right(); x += 1)
                EXPECT_EQ(scene.itemAt(QPointF(x, buttonRect.center().y()), QTransform()), handle)
                    << "at " << x;
        }
        // The clips leave the scene before their objects leave the container and the local
        // pointers end. Each round thus starts with the fixture's clip alone.
        scene.removeClip(*transition);
        scene.removeClip(*to);
        container.removeObject(transition.get());
        container.removeObject(to.get());
    }
}

TEST_F(ClipViewsTest, ADependentClipsLabelShowsTheMarkWithItsTooltipOnlyOverIt) {
    auto owner = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
    // The times give both label formats: 61 s is 01:01, with no hours, and 3723 s = 3600 + 2 × 60
    // + 3 is 01:02:03.
    owner->setStartTimeEndTime(vtl::test::timeMoveKey(), 61, 3723);
    owner->setName("Recording");
    VTLClipDescriptionView& name = *body().nameView();
    const auto render = [&] {
        QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 600, 300), QRectF(0, 0, 600, 300));
    };
    clip->setRepresentedObjectIsDependent(true, owner.get());
    render();
    ASSERT_TRUE(name.hasAdditionalImage());
    // The mark's place along the label is not assumed: the row at y = 2 is scanned from the left
    // and the first point inside the mark is kept for the tooltip checks.
    QPointF onImage;
    bool found = false;
    for (double x = 0; x < name.boundingRect().width() && !found; ++x)
        if (name.pointIsInRectForAdditionalImage(QPointF(x, 2))) onImage = QPointF(x, 2), found = true;
    ASSERT_TRUE(found);
    EXPECT_EQ(name.tooltipAt(onImage), "Recording\n01:01 \u2013 01:02:03");
    EXPECT_EQ(name.tooltipAt(QPointF(1, 2)), "");

    // Flag set without an owner: the mark without a tooltip; cleared: neither.
    clip->setRepresentedObjectIsDependent(true, nullptr);
    render();
    EXPECT_TRUE(name.hasAdditionalImage());
    EXPECT_EQ(name.tooltipAt(onImage), "");
    clip->setRepresentedObjectIsDependent(false, nullptr);
    EXPECT_FALSE(name.hasAdditionalImage());

    // An empty name still shows the mark.
    object->setName("");
    clip->syncName();
    clip->setRepresentedObjectIsDependent(true, owner.get());
    render();
    // Scanned anew instead of reusing `onImage`, as that point was found with a name in the label.
    bool shown = false;
    for (double x = 0; x < name.boundingRect().width() && !shown; ++x)
        shown = name.pointIsInRectForAdditionalImage(QPointF(x, 2));
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace vtl
