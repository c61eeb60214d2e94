// The bubble trail: circle count, timing, where the trail meets the callout, the lone circle, and
// regeneration leaving nothing of the previous trail behind.

#include "snippets/SnippetBubbleTrail.h"

#include "SnippetBuilderTestSupport.h"
#include "objects/CompositionShapeObject.h"
#include "snippets/SnippetBuilderScheme.h"

namespace vtl::test {
namespace {

// The callout spans x 400 to 600 and y 300 to 400. Each coordinate is settled on its own: a start
// at x 100 gives the left edge 400, one at x 900 the right edge 600. In the last two cases one
// start coordinate equals the callout's centre (x 500, then y 350) and the attachment keeps it.
TEST(SnippetBubbleTrailAttachment, TheTrailMeetsTheNearEdgeOrTheCentreWhenLevel) {
    const Rect callout{{400, 300}, {200, 100}};
    struct Case {
        Point start;
        Point attachment;
    };
    const Case cases[] = {
        {Point{100, 100}, Point{400, 300}},
        {Point{900, 600}, Point{600, 400}},
        {Point{500, 600}, Point{500, 400}},
        {Point{100, 350}, Point{400, 350}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bubbleTrailAttachment(callout, c.start), c.attachment);
}

class SnippetBubbleTrail : public SnippetBuilderFixture {
protected:
    // The cast gives null when temporaryObject1 is not a text object, so callers rely on build()
    // having put the callout there.
    std::shared_ptr<CompositionTextObject> callout() const {
        return std::dynamic_pointer_cast<CompositionTextObject>(controller->temporaryObject1());
    }
    std::vector<double> startTimes() const {
        std::vector<double> times;
        for (const auto& object : controller->temporaryObjects())
            times.push_back(object->startTime());
        return times;
    }
};

TEST_F(SnippetBubbleTrail, CirclesPopUpOneAfterAnotherBeforeTheCloudAndCallout) {
    const double t0 = 2;
    build("bubbles_0", snippetSmallCanvas, t0);
    struct Case {
        long circles;
        std::vector<double> starts;
    };
    // The circles divide the half second before the cloud equally: with 4 the step is 0.5 / 4 =
    // 0.125, and the cloud follows at 2.5. Without circles the cloud starts at t0 itself. The
    // one-circle case has to stay last, since the check after the loop reads the trail it leaves.
    const Case cases[] = {
        {4, {2, 2.125, 2.25, 2.375, 2.5}},
        {0, {2}},
        {1, {2, 2.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.circles);
        controller->numberChanged(c.circles);
        const std::vector<double> starts = startTimes();
        ASSERT_EQ(starts.size(), c.starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR(starts[i], c.starts[i], 1e-9);
        EXPECT_NEAR(callout()->startTime(), c.starts.back(), 1e-9);
        // The dependents must be the objects just generated, in the same order; a circle kept from
        // the previous count would make the lists differ.
        EXPECT_EQ(callout()->dependentTracks(), controller->temporaryObjects()) << "the old trail is gone";
        const auto cloud =
            std::dynamic_pointer_cast<CompositionShapeObject>(controller->temporaryObjects().back());
        ASSERT_TRUE(cloud);
        EXPECT_EQ(cloud->shapeKind(), static_cast<std::int32_t>(ShapeKind::Polygon));
        EXPECT_GE(cloud->numberOfCornersAtTime(cloud->startTime()), 3);
        // The cloud reaches 20% of the size past each side, hence the factor 1 + 2 * 0.2 = 1.4. A
        // width of 100 at x 400 becomes 140 at x 380.
        const Rect r = controller->temporaryRect1();
        expectRectNear(cloud->rectForTime(cloud->startTime()),
                       Rect{{r.origin.x - 0.2 * r.size.width, r.origin.y - 0.2 * r.size.height},
                            {1.4 * r.size.width, 1.4 * r.size.height}});
    }
    // The lone circle sits near the start point.
    const Rect lone = controller->temporaryObjects().front()->asVisual()->rectForTime(t0 + 0.5);
    EXPECT_NEAR(lone.origin.x + lone.size.width / 2, 960, 1e-3);
}

TEST_F(SnippetBubbleTrail, AStartLeftOfAndBelowTheCalloutEndsAtItsLeftAndBottomEdges) {
    const double t0 = 0;
    build("bubbles_0", snippetSmallCanvas, t0);
    controller->takeBubbleStartFromInspector(Point{20, 10});
    const Rect r = controller->temporaryRect1();
    // Six circles, as the count is left unchanged here, plus the cloud: index 5 is the last
    // circle.
    ASSERT_EQ(controller->temporaryObjects().size(), 7u);
    const auto centreOf = [&](std::size_t i) {
        const Rect rect = controller->temporaryObjects()[i]->asVisual()->rectForTime(1.5);
        return Point{rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
    };
    const Point first = centreOf(0);
    EXPECT_NEAR(first.x, 20, 1e-3);
    EXPECT_NEAR(first.y, 10 + 0.01 * (r.origin.y - 10), 1e-2)
        << "the first circle at the start, a little off";
    const Point last = centreOf(5);
    EXPECT_GT(last.x, first.x);
    // The last circle may pass the left edge by 1% of the horizontal distance: with the edge at
    // 420 that is 0.01 * 400 = 4.
    EXPECT_LE(last.x, r.origin.x + 0.01 * (r.origin.x - 20) + 1e-3);
}

TEST_F(SnippetBubbleTrail, OkAddsTheTrailBeforeTheCalloutAsOneUndoStep) {
    build("bubbles_0", snippetSmallCanvas, 1);
    controller->numberChanged(3);
    // A copy taken before OK, so the comparison does not depend on what commit does to the
    // controller's list. It holds three circles and the cloud.
    const ObjectList trail = controller->temporaryObjects();
    commitRoundTrip();
    const ObjectList& added = controller->addedObjects();
    ASSERT_EQ(added.size(), 5u);
    EXPECT_EQ(ObjectList(added.begin(), added.begin() + 4), trail);
    EXPECT_EQ(added.back(), callout());
}

TEST_F(SnippetBubbleTrail, ThePreviewPutsTheTrailIntoItsContainerWithTheCalloutOnTop) {
    build("bubbles_0", snippetSmallCanvas, 0);
    auto preview = std::make_shared<CompositionObjectsContainer>();
    preview->setCanvasSize(snippetSmallCanvas);
    auto text = makeSnippetTextObject(0, 4, makeStandardTextStyle(snippetSmallCanvas, {}));
    addSnippetKeyframe(*text, 0, Rect{{100, 100}, {300, 80}}, 0.0f);
    // The callout goes in before the trail exists, so finding it last afterwards shows that the
    // trail was inserted beneath it.
    preview->addObject(text);
    BubbleTrailInput input;
    input.callout = text;
    input.start = Point{960, 540};
    input.circleCount = 2;
    input.container = preview.get();
    input.target = BubbleTrailTarget::Preview;
    const ObjectList made = generateBubbleTrail(input);
    ASSERT_EQ(made.size(), 3u);
    const ObjectList& objects = preview->allObjects();
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects.back(), text) << "the callout draws over its trail";
    // For the preview the trail sits in the container itself, not among the callout's dependent
    // tracks as in the sheet.
    EXPECT_TRUE(text->dependentTracks().empty());
}

} // namespace
} // namespace vtl::test
