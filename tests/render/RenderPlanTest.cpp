// A frame planned from the model and drawn later on another thread is the frame drawn directly,
// byte for byte, for each kind of layer and for transitions, even when every object has left the
// model and the renderer has dropped what it kept before the plan is drawn.

#include "model/SharedMediaManager.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/FilterRegistry.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionVistrelTrack.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// Two drawing paths run over one fixture and their raw pixels are compared. One draws straight
// through the renderer on the test's thread; the other asks the renderer for a plan and hands it
// to a fresh target on a second thread. Both start from buffers of the same size and the same fill
// byte, so a difference comes from the drawing. The other tests look into the plan itself: how
// many draws it holds when an opaque picture hides the background, and that it stays empty of
// effect without pixels or a colour space. Decoding has to settle before frames or draw counts are
// compared.
constexpr int planTargetWidth = 200, planTargetHeight = 120;

class RenderPlanFrames : public ModelFixture {
public:
    RenderPlanFrames()
        : folder_(fs::path(::testing::TempDir()) / ("render-plan-" + std::to_string(::getpid())))
        , media_(folder_ / "media")
        , renderer(document.objectsContainer()) {
        registerVisualObjectClasses();
        registerBuiltinFilters();
        CompositionVistrelTrack::registerClasses();
        fs::create_directories(folder_);
        container()->setCanvasSize({160, 90});
        container()->setBackgroundColor1(RGBAColor::device(0.9, 0.9, 0.2, 1));
        container()->setBackgroundColor2(RGBAColor::device(0.1, 0.3, 0.6, 1));
    }
    // The body runs while the renderer and the media manager still exist, so cached images go
    // before the folder with the recordings does. Afterwards members are destroyed in reverse
    // order, the renderer ahead of the media manager; the document belongs to the base class and
    // outlives both.
    ~RenderPlanFrames() override {
        renderer.removeAllCachedImages();
        fs::remove_all(folder_);
    }

    // The default span of 0 to 10 covers the times the tests draw at. The shape is returned
    // because a transition has to be built from its two neighbours.
    std::shared_ptr<CompositionShapeObject> addShape(const Rect& rect, RGBAColor color, double start = 0,
                                                     double end = 10) {
        auto shape = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Polygon));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        shape->setRect(rect, 0);
        shape->setColor(color, 0);
        container()->addObject(shape);
        return shape;
    }

    void addText() {
        auto text = makeModelObject<CompositionTextObject>(container());
        text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container()->addObject(text);
        text->setText("Planned");
        text->setRect(Rect(10, 10, 120, 40), 0);
        text->setDrawsShadow(true, 0);
    }

    void addRecording() {
        // Several cases run on one fixture, so the counter gives each recording a path of its own:
        // the first is screen-1, the next screen-2. Without it a later case would write over a
        // package the media manager has already been given.
        const fs::path package = folder_ / ("screen-" + std::to_string(++recordings_) + ".vistrelRecord");
        SyntheticRecordingSettings settings;
        // The size equals the 160 by 90 canvas, which the test for hidden layers depends on: a
        // smaller picture would leave background showing around it. Three seconds at 10 frames
        // each reach past the latest time a recording is drawn at, 1.3.
        settings.screen.width = 160;
        settings.screen.height = 90;
        settings.screen.movingRectSize = 16;
        settings.framesPerSecond = 10;
        settings.seconds = 3;
        const auto written = writeSyntheticRecording(package.string(), settings);
        ASSERT_TRUE(written) << written.error();
        auto track = makeModelObject<CompositionVistrelTrack>(container());
        track->setMediaEntry(media_.entryForResourceWithFileSystemPath(
            package.string(), &document, SharedMediaManager::ResourceCopy::None));
        container()->addObject(track);
    }

    void addTransition(TransitionType type) {
        // The first shape lasts from 0 to 3 and the second from 2 to 5, so they overlap from 2 to
        // 3. A frame at 2.5 falls halfway through the overlap, one at 2.4 at four tenths of it.
        // Both shapes must be in the container's hands before the transition is added.
        auto from = addShape(Rect(0, 0, 120, 70), RGBAColor::device(1, 0, 0, 1), 0, 3);
        auto to = addShape(Rect(40, 20, 120, 70), RGBAColor::device(0, 0, 1, 0.8), 2, 5);
        auto transition = CompositionTransition::transitionWithObjects(from, to, container());
        transition->setTransitionType(int32_t(type));
        container()->addObject(transition);
    }

    ContainerDrawingOptions playbackAt(double time) const {
        ContainerDrawingOptions options;
        options.time = time;
        options.forPlayback = true;
        options.colorSpace = ColorSpace::deviceRGB();
        return options;
    }

    // Offset and scaled, as the preview places the canvas among its margins.
    static Rect canvasPlace() { return Rect(6, 8, 180, 101.25); }

    std::vector<std::uint8_t> drawnDirectly(double time) {
        // The buffer holds 200 * 120 * 4 = 96000 bytes, each set to 7. The canvas place ends at
        // 186 across and 109.25 down, inside the target, so the margins are compared as well as
        // the picture. The other thread's buffer must begin with the same value.
        std::vector<std::uint8_t> pixels(std::size_t(planTargetWidth) * planTargetHeight * 4, 7);
        RasterTargetDrawing drawing(
            RasterTarget{pixels.data(), planTargetWidth, planTargetHeight, std::size_t(planTargetWidth) * 4});
        renderer.drawObjectsInTargetRect(drawing, canvasPlace(), {}, playbackAt(time));
        return pixels;
    }

    fs::path folder_;
    int recordings_ = 0;
    SharedMediaManager media_;
    VTLObjectsContainerRenderer renderer;
};

// The thread is joined before the function returns, so the plan and the pixels, both captured by
// reference, outlive its work. The target is created on that thread too; only the plan crosses
// over.
std::vector<std::uint8_t> drawnOnAnotherThread(const RenderPlan& plan) {
    std::vector<std::uint8_t> pixels(std::size_t(planTargetWidth) * planTargetHeight * 4, 7);
    std::thread([&] {
        RasterTargetDrawing drawing(
            RasterTarget{pixels.data(), planTargetWidth, planTargetHeight, std::size_t(planTargetWidth) * 4});
        drawing.drawPlan(plan);
    }).join();
    return pixels;
}

// Bytes are compared over the shorter length and the surplus is added, so a difference in size
// can't pass as equality. With 4 bytes against 6 and one mismatch among the first four, the result
// is 1 + 2 = 3.
std::size_t differingBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += a[i] != b[i];
    return count + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

TEST_F(RenderPlanFrames, APlanDrawnLaterElsewhereIsTheFrameDrawnDirectly) {
    struct Case {
        const char* name;
        std::function<void(RenderPlanFrames&)> build;
        double time;
    };
    const std::vector<Case> cases = {
        {"shape",
         [](RenderPlanFrames& f) { f.addShape(Rect(20, 10, 60, 40), RGBAColor::device(0.2, 0.6, 0.9, 0.8)); },
         1.0},
        {"text with a shadow", [](RenderPlanFrames& f) { f.addText(); }, 1.0},
        {"recording", [](RenderPlanFrames& f) { f.addRecording(); }, 1.3},
        {"layers stacked",
         [](RenderPlanFrames& f) {
             f.addRecording();
             f.addText();
             f.addShape(Rect(50, 30, 60, 40), RGBAColor::device(0.2, 0.6, 0.9, 0.8));
         },
         0.7},
        {"dissolve", [](RenderPlanFrames& f) { f.addTransition(TransitionType::Dissolve); }, 2.5},
        {"page curl", [](RenderPlanFrames& f) { f.addTransition(TransitionType::PageCurlWithShadow); }, 2.5},
        {"blur dissolve", [](RenderPlanFrames& f) { f.addTransition(TransitionType::BlurDissolve); }, 2.5},
        {"ripple", [](RenderPlanFrames& f) { f.addTransition(TransitionType::Ripple); }, 2.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one container, so what the previous one built is taken out first.
        // Removing from the back until nothing is left avoids walking a list while it shrinks.
        while (!container()->objects().empty())
            container()->removeObject(container()->objects().back().get());
        c.build(*this);
        // Decoders settle on the frame first, so both ways draw the same pictures.
        std::vector<std::uint8_t> direct = drawnDirectly(c.time);
        for (int settle = 0; settle < 50 && differingBytes(direct, drawnDirectly(c.time)) != 0; ++settle)
            direct = drawnDirectly(c.time);

        // The plan is made after the direct frame has settled and before the model is emptied.
        // Made earlier, it could hold a different decoded picture; made later, it would have no
        // layers.
        const RenderPlan plan = renderer.planObjectsInTargetRect(planTargetWidth, planTargetHeight,
                                                                 canvasPlace(), {}, playbackAt(c.time));
        ASSERT_TRUE(plan.clearValue);
        EXPECT_FALSE(plan.draws.empty());
        // The model moves on before the plan is drawn: nothing of it is read any more.
        while (!container()->objects().empty())
            container()->removeObject(container()->objects().back().get());
        // From here the plan must keep alive whatever its draws need. If it merely pointed into
        // the renderer's cache or at retired resources, the drawing below would lose them.
        renderer.removeAllCachedImages();
        renderer.releaseRetiredResources();

        EXPECT_EQ(differingBytes(drawnOnAnotherThread(plan), direct), 0u);
    }
}

TEST_F(RenderPlanFrames, WhatLiesWhollyUnderAnOpaquePictureIsLeftOut) {
    addRecording();
    // Placed by the rectangles, as editing frames and the export are.
    ContainerDrawingOptions options = playbackAt(1.0);
    options.forPlayback = false;
    // The options are captured by reference and each call plans afresh, so the count reflects what
    // is decoded and in the container at that moment. The loop below repeats until a single draw
    // is left, or gives up after 50 rounds and lets the expectations report it.
    auto drawsAt = [&](const Rect& place) {
        return renderer.planObjectsInTargetRect(planTargetWidth, planTargetHeight, place, {}, options)
            .draws.size();
    };
    // Decoded once, the frame is there for every plan.
    for (int settle = 0; settle < 50 && drawsAt(Rect(6, 8, 160, 90)) != 1; ++settle)
        drawsAt(Rect(6, 8, 160, 90));
    // The recording is opaque and fills the canvas: placed at whole pixels, the background under
    // it is never seen; placed across pixels or scaled, its edges blend and the background stays.
    // What lies over it stays either way.
    for (bool withShapeOver : {false, true}) {
        SCOPED_TRACE(withShapeOver ? "a shape over it" : "the recording alone");
        // The shape is added in the second round and stays above the recording, so the round
        // without it has to come first.
        if (withShapeOver) addShape(Rect(20, 10, 60, 40), RGBAColor::device(0.2, 0.6, 0.9, 0.8));
        const std::size_t atWholePixels = drawsAt(Rect(6, 8, 160, 90));
        if (!withShapeOver) {
            EXPECT_EQ(atWholePixels, 1u) << "only the recording";
        }
        // Half a pixel of offset is enough to bring back exactly one draw, the background.
        // Counting relative to the whole-pixel plan makes the check hold in both rounds, however
        // many draws the shape takes.
        EXPECT_EQ(drawsAt(Rect(6.5, 8, 160, 90)), atWholePixels + 1);
        // This place scales the canvas by 180 / 160 = 1.125, the scaled case beside the shifted
        // one.
        EXPECT_EQ(drawsAt(canvasPlace()), atWholePixels + 1);
    }
}

TEST_F(RenderPlanFrames, WithoutPixelsOrAColourSpaceThePlanDrawsNothingAtAll) {
    addShape(Rect(20, 10, 60, 40), RGBAColor::device(1, 0, 0, 1));
    ContainerDrawingOptions noColourSpace = playbackAt(1);
    // Only the colour space is taken away; size, time and place stay usable, so nothing else can
    // account for the empty result. The other plan in the loop has a width of 0 instead.
    noColourSpace.colorSpace = nullptr;
    for (const RenderPlan& plan :
         {renderer.planObjectsInTargetRect(0, planTargetHeight, canvasPlace(), {}, playbackAt(1)),
          renderer.planObjectsInTargetRect(planTargetWidth, planTargetHeight, canvasPlace(), {},
                                           noColourSpace)}) {
        // Without a clear value, drawing the plan must leave the target as it was. The target here
        // has its full size even for the plan made with no width, so a stray clear would show.
        EXPECT_FALSE(plan.clearValue);
        const std::vector<std::uint8_t> pixels = drawnOnAnotherThread(plan);
        // Each byte must still be the 7 it was filled with.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), std::uint8_t(7)), std::ptrdiff_t(pixels.size()))
            << "not even cleared";
    }
}

} // namespace
} // namespace vtl::test
