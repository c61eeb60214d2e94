// The zoom layouters: the zoomed rects, what they lay out on the detached copy and in their own
// container, the guards, and OK moving the result into the document as one undo step.

#include "SnippetBuilderTestSupport.h"
#include "SnippetTestSupport.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetLayouterFocusZoom.h"
#include "snippets/SnippetLayouterZoom.h"
#include "tracks/CompositionVistrelTrack.h"

namespace vtl::test {
namespace {

// The scale is the smaller of the two ratios canvas to chosen rect, the chosen centre goes to the
// canvas centre, and the origin is then clamped so that no part of the canvas is left uncovered. A
// rect a third of the canvas wide and high scales by 3. In the third case centring would put the
// origin at -3000, -1800, and the clamp pulls it back to -2560, -1440.
TEST(SnippetLayouterZoomGeometry, TheChosenRectFillsTheCanvasAndTheZoomStaysOnIt) {
    struct Case {
        Rect chosen;
        Rect zoomed;
    };
    const double third = 1280.0 / 3;
    // The last case does not have the canvas's proportions: 1280 / 640 is 2 and 720 / 180 is 4, so
    // 2 is taken. Centring would then start the rect at y = 360 - 2 * 90 = 180, which leaves a gap
    // above it, so y becomes 0.
    const Case cases[] = {
        {Rect{{third, 240}, {third, 240}}, Rect{{-1280, -720}, {3840, 2160}}},
        {Rect{{0, 240}, {third, 240}}, Rect{{0, -720}, {3840, 2160}}},
        {Rect{{1000, 600}, {third, 240}}, Rect{{1280 - 3840, 720 - 2160}, {3840, 2160}}},
        {Rect{{0, 0}, {640, 180}}, Rect{{0, 0}, {2560, 1440}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.origin.x);
        expectRectNear(SnippetLayouterZoom::zoomedRect(Rect{{0, 0}, {1280, 720}}, c.chosen, Size{1280, 720}),
                       c.zoomed, 0.01);
    }
}

// Keeps the document's recording beside the layouter that works on its copy, so a test can check
// that edits show on layouter->track() while the recording stays unchanged until the commit.
class SnippetZoomLayout : public SnippetBuilderFixture {
protected:
    // A recording-like object in the document from 1 s, and the zoom built on a copy of it.
    void buildZoom(double recordingSeconds, double insertTime) {
        // The start at 1 s rather than 0 keeps document time and the track's own time apart: a
        // keyframe at 0.5 in the track stands at 1.5 s in the document, so mixing up the two makes
        // a test fail.
        recording = makeObject(1, 1 + recordingSeconds);
        recording->disableAnimations();
        recording->setRect(Rect{{0, 0}, {1280, 720}}, 1);
        container()->addObject(recording);
        settle();
        SnippetBuildContext context;
        context.document = &document;
        context.canvasSize = Size{1280, 720};
        context.displayName = "Zoom";
        context.insertTimeSeconds = insertTime;
        // The builder needs both objects: the copy is what the layouter puts its keyframes on, and
        // the source is the document's track that receives them on commit.
        context.videoTrack = recording->copy();
        context.videoTrackSource = recording;
        controller = std::make_unique<VTLSnippetController>();
        buildZoomSnippet(SnippetBuilderCall{SnippetBuilder::Zoom}, context, *controller);
        // A failing ASSERT returns from this helper but not from the test that called it, so the
        // test body would go on with a layouter that was not set for this build.
        ASSERT_EQ(controller->configurations().size(), 1u);
        layouter = std::dynamic_pointer_cast<SnippetLayouterZoom>(controller->snippetLayouter());
        ASSERT_TRUE(layouter);
    }
    // Gives the keyframe times in the track's own time, so they count from the start of the
    // recording and not from the start of the document.
    std::vector<double> insertedTimes() const {
        std::vector<double> times;
        for (const auto& state : layouter->insertedStates())
            times.push_back(state->time());
        return times;
    }

    std::shared_ptr<CompositionRectangularObject> recording;
    std::shared_ptr<SnippetLayouterZoom> layouter;
};

TEST_F(SnippetZoomLayout, TheZoomLastsAtMostFourSecondsFromTheInsertTime) {
    struct Case {
        double recording;
        double duration;
    };
    // A recording of 2.5 s ends before the four seconds are up and shortens the zoom to 2.5 s,
    // while one of 10 s leaves room for the full 4 s.
    for (const Case c : {Case{2.5, 2.5}, Case{10, 4}}) {
        SCOPED_TRACE(c.recording);
        buildZoom(c.recording, 1);
        EXPECT_DOUBLE_EQ(layouter->duration(), c.duration);
        const SnippetConfiguration& configuration = controller->configurations().front();
        EXPECT_EQ(
            attributeKinds(configuration),
            (std::vector<SnippetAttributeKind>{SnippetAttributeKind::Frame, SnippetAttributeKind::Timing}));
        EXPECT_EQ(configuration.configurableAttributes[1].durationSeconds, c.duration);
        expectRectNear(*configuration.configurableAttributes[0].frameValue,
                       Rect{{1280.0 / 3, 240}, {1280.0 / 3, 240}});
        // Four keyframes make the zoom: in over the first half second, a hold, and out over the
        // last half second. For 4 s they stand at 0, 0.5, 3.5 and 4; for 2.5 s at 0, 0.5, 2 and
        // 2.5. The first is 0 because the insert time equals the start of the track.
        const std::vector<double> times = insertedTimes();
        ASSERT_EQ(times.size(), 4u);
        EXPECT_NEAR(times[0], 0, 1e-9);
        EXPECT_NEAR(times[1], 0.5, 1e-9);
        EXPECT_NEAR(times[2], c.duration - 0.5, 1e-9);
        EXPECT_NEAR(times[3], c.duration, 1e-9);
        // rectForTime takes document time, hence the added 1 s. The middle of the zoom lies in the
        // hold, where the default rect, the central third, has been scaled by 3.
        expectRectNear(layouter->track()->asVisual()->rectForTime(1 + c.duration / 2),
                       Rect{{-1280, -720}, {3840, 2160}}, 0.01);
        EXPECT_TRUE(recording->states().empty()) << "the document's track is untouched before OK";
        // The next pass adds a recording of its own over the same time, so this one has to leave
        // the container first.
        container()->removeObject(recording.get());
    }
}

TEST_F(SnippetZoomLayout, ChangesLayTheZoomOutAgainAndADurationOfZeroLaysNothing) {
    buildZoom(10, 1);
    layouter->setRect(Rect{{0, 240}, {1280.0 / 3, 240}});
    ASSERT_EQ(layouter->insertedStates().size(), 4u) << "one set of keyframes at a time";
    // Index 1 is the keyframe at which the zoom has fully arrived. The chosen rect touches the
    // left edge, so the zoomed rect starts at x = 0 instead of the -1280 of the default rect.
    const auto zoomed = std::dynamic_pointer_cast<CompositionRectangularState>(layouter->insertedStates()[1]);
    EXPECT_NEAR(zoomed->rect().origin.x, 0, 1e-9);
    // This layouter lays out again straight from its setters. A zero duration still takes the old
    // keyframes away and puts no new ones in their place.
    layouter->setDuration(0);
    EXPECT_TRUE(layouter->insertedStates().empty());
}

TEST_F(SnippetZoomLayout, OkPutsTheZoomOnTheDocumentsTrackReplacingKeyframesItMeets) {
    buildZoom(10, 2);
    // These are added after the copy was made, so the copy knows nothing of them and they are met
    // when the zoom moves to the document's track. Inserting at 2 s puts the zoom at 1, 1.5, 4.5
    // and 5 in track time: 1.05 is close enough to 1 to be replaced, while 3 lies in the hold, far
    // from the others, and stays.
    addKeyframe(*recording, 1.05);
    addKeyframe(*recording, 3);
    settle();
    commitRoundTrip();
    std::vector<double> times;
    for (const auto& state : recording->states())
        times.push_back(state->time());
    EXPECT_EQ(times, (std::vector<double>{1, 1.5, 3, 4.5, 5}))
        << "the keyframe at 1.05 s gave way to the zoom's";
    EXPECT_TRUE(layouter->insertedStates().empty());
    // buildZoom switched animations off on the recording, so this can hold only if the commit
    // switches them on.
    EXPECT_TRUE(recording->isAnimationEnabled()) << "the track shows its new keyframes";
}

// The box to fill is the canvas times spaceToUse, and the scale is the smaller of the two ratios
// box to chosen rect. For 1280 x 720 and 0.8 the box is 1024 x 576, so a rect of 640 x 180 scales
// by 1.6 to 1024 x 288 and starts at y = (720 - 288) / 2 = 216. Where the chosen rect lies has no
// influence, since the result is centred in any case.
TEST(SnippetFocusZoomGeometry, TheChosenRectIsFittedIntoTheMiddleOfTheCanvas) {
    struct Case {
        Rect chosen;
        Size canvas;
        double spaceToUse;
        Rect zoomed;
    };
    const Case cases[] = {
        {Rect{{1280.0 / 3, 240}, {1280.0 / 3, 240}}, Size{1280, 720}, 0.8, Rect{{128, 72}, {1024, 576}}},
        {Rect{{640, 360}, {640, 360}}, Size{1920, 1080}, 0.8, Rect{{192, 108}, {1536, 864}}},
        // Too wide for the canvas: the width decides, centred vertically.
        {Rect{{0, 0}, {640, 180}}, Size{1280, 720}, 0.8, Rect{{128, 216}, {1024, 288}}},
        // Too tall: the height decides, centred horizontally.
        {Rect{{0, 0}, {100, 400}}, Size{1280, 720}, 0.8, Rect{{568, 72}, {144, 576}}},
        {Rect{{10, 10}, {320, 180}}, Size{1280, 720}, 1.0, Rect{{0, 0}, {1280, 720}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.size.width);
        expectRectNear(SnippetLayouterFocusZoom::zoomedRect(c.chosen, c.canvas, c.spaceToUse), c.zoomed,
                       0.01);
    }
}

TEST_F(SnippetZoomLayout, WithoutAVideoTrackNeitherZoomBuildsAnything) {
    SnippetBuildContext context;
    context.document = &document;
    context.displayName = "Zoom";
    // Both builders share one signature, so the same call runs through each. Without a video track
    // they have to leave the controller as it was, and commit then reports false.
    for (const auto builder : {buildZoomSnippet, buildZoomFocusSnippet}) {
        controller = std::make_unique<VTLSnippetController>();
        builder(SnippetBuilderCall{SnippetBuilder::Zoom}, context, *controller);
        EXPECT_TRUE(controller->configurations().empty());
        EXPECT_FALSE(controller->snippetLayouter());
        EXPECT_FALSE(controller->commit()) << "no sheet, nothing to add";
    }
}

// Like the fixture of the plain zoom, but the layouter here also makes objects of its own: a
// darkening shape, a zoomed copy of the recording and a mask that cuts the chosen part out of that
// copy. The blur is the part that goes onto the track as keyframes.
class SnippetFocusZoomLayout : public SnippetBuilderFixture {
protected:
    // A recording-like object filling the canvas in the document from 1 s, and the zoom focus
    // built on a copy of it.
    void buildFocus(Size canvas, double recordingSeconds, double insertTime) {
        // The canvas is set before the recording takes its rect, because the default chosen rect
        // and the expected positions are fractions of a recording that fills the canvas.
        container()->setCanvasSize(canvas);
        recording = makeObject(1, 1 + recordingSeconds);
        recording->disableAnimations();
        recording->setRect(Rect{{0, 0}, canvas}, 1);
        container()->addObject(recording);
        settle();
        SnippetBuildContext context;
        context.document = &document;
        context.canvasSize = canvas;
        context.displayName = "Zoom Focus Rect";
        context.insertTimeSeconds = insertTime;
        context.videoTrack = recording->copy();
        context.videoTrackSource = recording;
        controller = std::make_unique<VTLSnippetController>();
        buildZoomFocusSnippet(SnippetBuilderCall{SnippetBuilder::ZoomFocus, 2}, context, *controller);
        ASSERT_EQ(controller->configurations().size(), 1u);
        layouter = std::dynamic_pointer_cast<SnippetLayouterFocusZoom>(controller->snippetLayouter());
        ASSERT_TRUE(layouter);
        ASSERT_TRUE(layouter->zoomObject());
    }
    std::vector<double> insertedTimes() const {
        std::vector<double> times;
        for (const auto& state : layouter->insertedStates())
            times.push_back(state->time());
        return times;
    }
    // Takes document time, unlike the times of the keyframes that carry the blur, which count from
    // the start of the object.
    float blurAt(const CompositionBaseObject& object, double time) const {
        return object.floatForEffectNamed("CIGaussianBlur", "inputRadius", time);
    }

    std::shared_ptr<CompositionRectangularObject> recording;
    std::shared_ptr<SnippetLayouterFocusZoom> layouter;
};

TEST_F(SnippetFocusZoomLayout, ThePartFliesOutOverADarkeningWhileTheRecordingBlurs) {
    struct Case {
        Size canvas;
        double recording;
        double insertTime;
        double duration;
    };
    // The first case has 9 s of recording left after the insert time and gets the full 4 s; the
    // second has 2.5 s left and gets just those. The two canvases show that the layout scales with
    // the canvas size.
    for (const Case c : {Case{snippetSmallCanvas, 10, 2, 4}, Case{snippetLargeCanvas, 2.5, 1, 2.5}}) {
        SCOPED_TRACE(c.canvas.width);
        const double s = c.insertTime;
        buildFocus(c.canvas, c.recording, s);
        const double W = c.canvas.width;
        const double H = c.canvas.height;
        const SnippetConfiguration& configuration = controller->configurations().front();
        EXPECT_EQ(
            attributeKinds(configuration),
            (std::vector<SnippetAttributeKind>{SnippetAttributeKind::Frame, SnippetAttributeKind::Timing}));
        const Rect chosen{{W / 3, H / 3}, {W / 3, H / 3}};
        expectRectNear(*configuration.configurableAttributes[0].frameValue, chosen);
        EXPECT_EQ(configuration.configurableAttributes[1].durationSeconds, c.duration);
        EXPECT_EQ(configuration.configurableAttributes[1].snippetLayouter, layouter);

        const auto darken = layouter->darkenShape();
        const auto mask = layouter->maskShape();
        const auto zoom = layouter->zoomObject();
        EXPECT_EQ(configuration.objects, (ObjectList{layouter->track(), darken, zoom, mask}));
        // The configuration works on the copy. If it held the document's own track, choosing
        // values in the sheet would change the document before OK.
        EXPECT_NE(layouter->track(), recording);
        EXPECT_TRUE(configuration.objectsAreExclusive);
        ASSERT_TRUE(configuration.objectsContainer);
        EXPECT_TRUE(configuration.objectsContainer->isOffscreen());
        EXPECT_EQ(controller->fakeObjectsContainer(), configuration.objectsContainer);
        for (const auto& object : configuration.objects)
            EXPECT_TRUE(configuration.objectsContainer->containsObject(object.get()));
        EXPECT_EQ(darken->shapeKind(), static_cast<std::int32_t>(ShapeKind::Rectangle));
        EXPECT_EQ(mask->shapeKind(), static_cast<std::int32_t>(ShapeKind::Rectangle));
        // The mask relation is kept at both ends, so whoever sets or clears it has to keep the two
        // objects in agreement.
        EXPECT_EQ(zoom->maskObject(), mask);
        EXPECT_EQ(mask->maskForObject(), zoom);

        const double e = s + c.duration;
        EXPECT_DOUBLE_EQ(mask->startTime(), s);
        EXPECT_DOUBLE_EQ(mask->endTime(), e);
        EXPECT_DOUBLE_EQ(darken->endTime(), e);
        const Rect whole{{0, 0}, {W, H}};
        const Rect zoomed{{0.1 * W, 0.1 * H}, {0.8 * W, 0.8 * H}};
        // The whole recording under the map from the chosen rect to the zoomed one (scale 2.4).
        const Rect wholeZoomed{{-0.7 * W, -0.7 * H}, {2.4 * W, 2.4 * H}};
        // These are the moments of the four keyframes. With an insert time of 2 and a duration of
        // 4 they are 2, 2.25, 5.75 and 5.99. The last one stands 0.01 s before the end, so it
        // still falls inside the time span of the objects.
        const double times[] = {s, s + 0.25, e - 0.25, e - 0.01};
        // The mask and the zoomed copy move under the same map. That keeps the mask on the same
        // part of the picture throughout the flight, and at both ends the copy covers the
        // recording exactly.
        const Rect maskRects[] = {chosen, zoomed, zoomed, chosen};
        const Rect zoomRects[] = {whole, wholeZoomed, wholeZoomed, whole};
        const float darkness[] = {0, 0.5f, 0.5f, 0};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(times[i]);
            expectRectNear(mask->rectForTime(times[i]), maskRects[i], 0.01);
            expectRectNear(zoom->rectForTime(times[i]), zoomRects[i], 0.05);
            EXPECT_FLOAT_EQ(darken->opacityForTime(times[i]), darkness[i]);
        }
        EXPECT_EQ(darken->colorForTime(s + 1).red, 0);
        EXPECT_FALSE(darken->drawsShadowAtTime(s + 1));

        // The blur stands at the insert time relative to the copy's start at 1 s.
        const std::vector<double> blurTimes = insertedTimes();
        ASSERT_EQ(blurTimes.size(), 4u);
        const double offsets[] = {0, 0.25, c.duration - 0.25, c.duration - 0.01};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(blurTimes[i], s - 1 + offsets[i], 1e-9);
        const auto& copy = *layouter->track();
        EXPECT_FLOAT_EQ(blurAt(copy, s), 0);
        EXPECT_FLOAT_EQ(blurAt(copy, s + 0.25), 10);
        EXPECT_FLOAT_EQ(blurAt(copy, e - 0.25), 10);
        EXPECT_TRUE(recording->states().empty()) << "the document's track is untouched before OK";
        // The cancel ends the work on the offscreen objects before the recording goes, so the next
        // pass builds on a clean document.
        controller->cancel();
        container()->removeObject(recording.get());
    }
}

TEST_F(SnippetFocusZoomLayout, TheSheetAsksForLayoutsThatReuseTheObjects) {
    buildFocus(snippetSmallCanvas, 10, 2);
    const ObjectList made = controller->configurations().front().objects;
    const auto& layoutContainer = layouter->objectsContainer();
    const std::size_t objectCount = layoutContainer->allObjects().size();
    // The mask has reached its zoomed rect 0.25 s after the insert time of 2 s, so a new layout
    // shows at this moment.
    const Rect before = layouter->maskShape()->rectForTime(2.25);

    layouter->setRect(Rect{{0, 0}, {640, 180}});
    EXPECT_EQ(layouter->maskShape()->rectForTime(2.25), before) << "the store alone lays nothing out";
    // Starting to choose the rect takes the blur off the copy, so the picture is sharp while the
    // user picks a part of it.
    layouter->willStartConfigurationForKey(SnippetKeyedLayouter::rectKey);
    EXPECT_TRUE(layouter->insertedStates().empty()) << "no blur while the rect is chosen";
    EXPECT_EQ(layouter->objectsNotToDrawWhileConfiguringKey(SnippetKeyedLayouter::rectKey),
              (ObjectList{layouter->darkenShape(), layouter->maskShape(), layouter->zoomObject()}));
    EXPECT_TRUE(layouter->objectsNotToDrawWhileConfiguringKey(SnippetKeyedLayouter::timeKey).empty());
    // Finishing the rect is what starts the layout. The rect of 640 x 180 is wider than the
    // canvas's proportions, so it becomes 1024 x 288, centred at y = 216.
    layouter->doneConfiguringKey(SnippetKeyedLayouter::rectKey);
    expectRectNear(layouter->maskShape()->rectForTime(2.25), Rect{{128, 216}, {1024, 288}}, 0.01);
    EXPECT_EQ(layouter->insertedStates().size(), 4u) << "one blur at a time";
    EXPECT_EQ(layouter->objects(), made) << "the objects are made once";
    EXPECT_EQ(layoutContainer->allObjects().size(), objectCount);

    layouter->setDuration(0);
    // setDuration only stores the value here as well, so the layout has to be asked for. With zero
    // duration the blur and the mask's keyframes go, while the objects themselves remain.
    layouter->relayoutSnippet();
    EXPECT_TRUE(layouter->insertedStates().empty());
    EXPECT_TRUE(layouter->maskShape()->states().empty());

    controller->cancel();
    EXPECT_FALSE(layouter->zoomObject()->maskObject()) << "Cancel undoes the mask relation";
    EXPECT_FALSE(layouter->maskShape()->maskForObject());
    EXPECT_TRUE(recording->states().empty());
}

TEST_F(SnippetFocusZoomLayout, OkAddsTheZoomAndBlursTheDocumentsTrackWithoutTwinKeyframes) {
    buildFocus(snippetSmallCanvas, 10, 2);
    // The insert time of 2 s puts the blur at 1, 1.25, 4.75 and 4.99 in track time. The keyframe
    // at 1.05 is near the first of these and the one at 3 is near none.
    addKeyframe(*recording, 1.05);
    addKeyframe(*recording, 3);
    settle();
    commitRoundTrip();
    const ObjectList& added = layouter->addedObjects();
    ASSERT_EQ(added.size(), 3u);
    // The order has to match addedObjects, since the loop compares the two lists by index:
    // darkening, mask, zoomed copy. It differs from the order in the configuration, where the
    // zoomed copy comes before the mask.
    const ObjectList shown{layouter->darkenShape(), layouter->maskShape(), layouter->zoomObject()};
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_TRUE(container()->containsObject(added[i].get()));
        EXPECT_EQ(added[i]->className(), shown[i]->className());
        EXPECT_EQ(added[i]->name(), shown[i]->name());
        EXPECT_FALSE(added[i]->undoDisabled()) << "changes to it are undoable";
        EXPECT_EQ(added[i]->asVisual()->rectForTime(2.5), shown[i]->asVisual()->rectForTime(2.5));
    }
    // The relation has to join the added objects to each other. A link that still led to the
    // objects of the sheet would leave the document depending on an offscreen container.
    EXPECT_EQ(added[2]->asVisual()->maskObject(), added[1]);
    EXPECT_EQ(added[1]->asVisual()->maskForObject(), added[2]);
    std::vector<double> times;
    for (const auto& state : recording->states())
        times.push_back(state->time());
    // Here the existing keyframe wins and takes over the blur value, whereas the plain zoom
    // replaces the keyframe it meets. Either way no two keyframes are left 0.05 s apart.
    EXPECT_EQ(times, (std::vector<double>{1.05, 1.25, 3, 4.75, 4.99}))
        << "the keyframe at 1.05 s took the blur of 1 s";
    // The track starts at 1 s, so its keyframe at 1.05 is read at 2.05 in document time, the one
    // at 1.25 at 2.25, and the last one at 5.99.
    EXPECT_FLOAT_EQ(blurAt(*recording, 2.05), 0);
    EXPECT_FLOAT_EQ(blurAt(*recording, 2.25), 10);
    EXPECT_FLOAT_EQ(blurAt(*recording, 5.75), 10);
    EXPECT_TRUE(recording->endMarkerForEffectNamed("CIGaussianBlur", 5.99));
    EXPECT_TRUE(layouter->insertedStates().empty());
    EXPECT_TRUE(layouter->track()->namesOfAllUsedEffects().empty()) << "the copy's blur went";
}

TEST_F(SnippetFocusZoomLayout, OnARecordingTheZoomedCopyPlaysOnlyWithinTheSnippet) {
    const snippetfs::path folder = snippetScratchFolder("focus");
    const snippetfs::path package = folder / "focus.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 96;
    settings.screen.height = 64;
    settings.framesPerSecond = 5;
    settings.seconds = 6;
    ASSERT_TRUE(writeSyntheticRecording(package.string(), settings));
    SharedMediaManager media(folder / "media");
    document.setSharedMediaManager(&media);
    const auto imported = document.addVistrelRecordFromPath(package.string(), 0);
    ASSERT_TRUE(imported && !imported->empty());
    std::shared_ptr<CompositionBaseObject> track;
    // The import returns a list of objects, so the recording's track is picked out by its type.
    for (const auto& object : *imported)
        if (std::dynamic_pointer_cast<CompositionVistrelTrack>(object)) track = object;
    ASSERT_TRUE(track);
    settle();
    struct Case {
        double insertTime;
        double duration;
    };
    // At most four seconds, and never past the end of the recording.
    for (const Case c : {Case{1, 4}, Case{3, 3}}) {
        SCOPED_TRACE(c.insertTime);
        const double s = c.insertTime;
        build("zoomFocusRect_2", container()->canvasSize(), s);
        layouter = std::dynamic_pointer_cast<SnippetLayouterFocusZoom>(controller->snippetLayouter());
        ASSERT_TRUE(layouter);
        EXPECT_DOUBLE_EQ(layouter->duration(), c.duration);
        commitRoundTrip();
        ASSERT_EQ(layouter->addedObjects().size(), 3u);
        const auto zoom = layouter->addedObjects()[2];
        ASSERT_TRUE(zoom->asMediaTrack());
        // The zoomed copy is a media track, and its snap times have to match the snippet's span,
        // not that of the whole recording it was copied from.
        EXPECT_DOUBLE_EQ(zoom->snapStartTime(), s);
        EXPECT_DOUBLE_EQ(zoom->snapEndTime(), s + c.duration);
        const double middle = s + c.duration / 2;
        // The default rect is a third of the canvas and fills 0.8 of it when zoomed, about 2.4
        // times the size, so a factor of 2 is passed with some room.
        EXPECT_GT(zoom->asVisual()->rectForTime(middle).size.width,
                  2 * track->asVisual()->rectForTime(middle).size.width);
        expectRectNear(layouter->addedObjects()[1]->asVisual()->rectForTime(middle),
                       SnippetLayouterFocusZoom::zoomedRect(layouter->rect(), container()->canvasSize(), 0.8),
                       0.01);
        EXPECT_FLOAT_EQ(track->floatForEffectNamed("CIGaussianBlur", "inputRadius", middle), 10);
        // A single undo has to take the added objects out again. It also gives the second case a
        // document without the first zoom.
        undoManager().undo();
        EXPECT_FALSE(container()->containsObject(zoom.get()));
        settle();
    }
    // The media manager is a local of this test, while the document outlives the test body. The
    // document is therefore torn down while the manager still exists, and before the folder with
    // the media is deleted.
    document.tearDown();
    snippetfs::remove_all(folder);
}

} // namespace
} // namespace vtl::test

#include "snippets/SnippetRectOverlayGeometry.h"

namespace vtl::test {
namespace {

// Handles 0 to 3 are the corners in the order of x first, then y: (100, 100), (300, 100), (100,
// 200), (300, 200). A press 9 units off a corner on both axes still counts, one 12 units off in x
// does not. At a scaling of 0.5 a distance of 18 counts, because it is 9 on the screen. The result
// -1 means no handle, also inside the rect and for rects that can only be moved.
TEST(SnippetRectOverlay, PressesFindTheCornerHandlesInOrder) {
    const Rect rect{{100, 100}, {200, 100}};
    struct Case {
        Point point;
        double scaling;
        bool onlyMoves;
        int handle;
    };
    const Case cases[] = {
        {Point{105, 95}, 1, false, 0},   {Point{300, 100}, 1, false, 1},  {Point{100, 200}, 1, false, 2},
        {Point{309, 209}, 1, false, 3},  {Point{312, 209}, 1, false, -1}, {Point{318, 200}, 0.5, false, 3},
        {Point{200, 150}, 1, false, -1}, {Point{100, 100}, 1, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x);
        EXPECT_EQ(rectOverlayHandleAt(rect, c.point, c.scaling, c.onlyMoves), c.handle);
    }
}

// A dragged corner leaves the opposite one in place: handle 0 moved by (10, 20) gives a size of
// 190 x 80, and the far corner stays at (300, 200). Shrinking stops at 10 x 10. With -1 the whole
// rect moves, keeps its size and is held on the canvas, so the furthest origin is 1280 - 200 =
// 1080 and 720 - 100 = 620.
TEST(SnippetRectOverlay, DragsResizeFromTheirCornerOrMoveWithinTheCanvas) {
    const Rect rect{{100, 100}, {200, 100}};
    const Size canvas{1280, 720};
    struct Case {
        int handle;
        Point delta;
        Rect expected;
    };
    const Case cases[] = {
        {0, Point{10, 20}, Rect{{110, 120}, {190, 80}}},
        {1, Point{10, 20}, Rect{{100, 120}, {210, 80}}},
        {2, Point{10, 20}, Rect{{110, 100}, {190, 120}}},
        {3, Point{10, 20}, Rect{{100, 100}, {210, 120}}},
        {3, Point{-500, -500}, Rect{{100, 100}, {10, 10}}},
        {-1, Point{-500, -500}, Rect{{0, 0}, {200, 100}}},
        {-1, Point{5000, 5000}, Rect{{1080, 620}, {200, 100}}},
        {-1, Point{30, -40}, Rect{{130, 60}, {200, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(draggedOverlayRect(rect, c.handle, c.delta, rect.size, canvas), c.expected);
    }
}

// At a scale of 2 the rect covers x 21 to 221 and y 40.5 to 140.5. The outline lies 3 pixels
// outside that, and its halves are rounded up: 37.5 becomes 38 and 143.5 becomes 144, which gives
// a height of 106. The handle centres are not rounded, so the last one keeps y = 140.5.
TEST(SnippetRectOverlay, TheImageOutlinesTheRectOnWholePixelsWithHandlesUnlessOnlyMoving) {
    const RectOverlayImageLayout layout = rectOverlayImageLayout(Rect{{10.5, 20.25}, {100, 50}}, 2, false);
    EXPECT_EQ(layout.outline, (Rect{{18, 38}, {206, 106}}));
    EXPECT_TRUE(layout.drawsHandles);
    EXPECT_EQ(layout.handleCentres[3], (Point{221, 140.5}));
    EXPECT_FALSE(rectOverlayImageLayout(Rect{{0, 0}, {10, 10}}, 1, true).drawsHandles);
}

} // namespace
} // namespace vtl::test
