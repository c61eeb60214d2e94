// The zoom layouter: the zoomed rect, the keyframes it lays on the detached copy, the guards, and
// OK moving them onto the document's track as one undo step.

#include "SnippetBuilderTestSupport.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetLayouterZoom.h"

namespace vtl::test {
namespace {

TEST(SnippetLayouterZoomGeometry, TheChosenRectFillsTheCanvasAndTheZoomStaysOnIt) {
    struct Case {
        Rect chosen;
        Rect zoomed;
    };
    const double third = 1280.0 / 3;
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

class SnippetZoomLayout : public SnippetBuilderFixture {
protected:
    // A recording-like object in the document from 1 s, and the zoom built on a copy of it.
    void buildZoom(double recordingSeconds, double insertTime) {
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
        context.videoTrack = recording->copy();
        context.videoTrackSource = recording;
        controller = std::make_unique<VTLSnippetController>();
        buildZoomSnippet(SnippetBuilderCall{SnippetBuilder::Zoom}, context, *controller);
        ASSERT_EQ(controller->configurations().size(), 1u);
        layouter = std::dynamic_pointer_cast<SnippetLayouterZoom>(controller->snippetLayouter());
        ASSERT_TRUE(layouter);
    }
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
        const std::vector<double> times = insertedTimes();
        ASSERT_EQ(times.size(), 4u);
        EXPECT_NEAR(times[0], 0, 1e-9);
        EXPECT_NEAR(times[1], 0.5, 1e-9);
        EXPECT_NEAR(times[2], c.duration - 0.5, 1e-9);
        EXPECT_NEAR(times[3], c.duration, 1e-9);
        expectRectNear(layouter->track()->asVisual()->rectForTime(1 + c.duration / 2),
                       Rect{{-1280, -720}, {3840, 2160}}, 0.01);
        EXPECT_TRUE(recording->states().empty()) << "the document's track is untouched before OK";
        container()->removeObject(recording.get());
    }
}

TEST_F(SnippetZoomLayout, ChangesLayTheZoomOutAgainAndADurationOfZeroLaysNothing) {
    buildZoom(10, 1);
    layouter->setRect(Rect{{0, 240}, {1280.0 / 3, 240}});
    ASSERT_EQ(layouter->insertedStates().size(), 4u) << "one set of keyframes at a time";
    const auto zoomed = std::dynamic_pointer_cast<CompositionRectangularState>(layouter->insertedStates()[1]);
    EXPECT_NEAR(zoomed->rect().origin.x, 0, 1e-9);
    layouter->setDuration(0);
    EXPECT_TRUE(layouter->insertedStates().empty());
}

TEST_F(SnippetZoomLayout, OkPutsTheZoomOnTheDocumentsTrackReplacingKeyframesItMeets) {
    buildZoom(10, 2);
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
    EXPECT_TRUE(recording->isAnimationEnabled()) << "the track shows its new keyframes";
}

} // namespace
} // namespace vtl::test

#include "snippets/SnippetRectOverlayGeometry.h"

namespace vtl::test {
namespace {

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

TEST(SnippetRectOverlay, TheImageOutlinesTheRectOnWholePixelsWithHandlesUnlessOnlyMoving) {
    const RectOverlayImageLayout layout = rectOverlayImageLayout(Rect{{10.5, 20.25}, {100, 50}}, 2, false);
    EXPECT_EQ(layout.outline, (Rect{{18, 38}, {206, 106}}));
    EXPECT_TRUE(layout.drawsHandles);
    EXPECT_EQ(layout.handleCentres[3], (Point{221, 140.5}));
    EXPECT_FALSE(rectOverlayImageLayout(Rect{{0, 0}, {10, 10}}, 1, true).drawsHandles);
}

} // namespace
} // namespace vtl::test
