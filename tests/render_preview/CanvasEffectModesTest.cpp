// Editing an effect's centre (mode 1) and mask (mode 2) on the canvas, and the fall back to mode 0
// without an effect name.

#include "CanvasEditFixture.h"
#include "model/EffectFilterDescriptions.h"
#include "render/FilterCatalog.h"

using namespace vtl;
using namespace vtl::test;

namespace {

constexpr const char* twirl = "CITwirlDistortion";

// The box covers x 100 to 200 and y 50 to 100. The effect's centre and mask are given relative to
// the box's lower-left origin, so the tests add (100, 50) to get a canvas point.
class CanvasEffectModesTest : public CanvasEditFixture {
protected:
    void SetUp() override {
        installFilterDescriptionCatalog(FilterCatalog::standard());
        box = addBox({100, 50, 100, 50});
        box->addEffectAtTime(EffectEntry{{"name", PropertyList(std::string(twirl))}}, 0);
        ASSERT_TRUE(box->setNormalizedMask(Rect(10, 10, 50, 20), twirl, 0));
        settle();
        // Modes 1 and 2 need this name; without it they show and drag plain objects, as the last
        // test checks.
        controller.setCurrentlyEditingEffectName(twirl);
    }
    std::vector<CanvasHandleKind> kindsOfMarks() {
        std::vector<CanvasHandleKind> kinds;
        for (const auto& mark : controller.handleMarksForObject(*box))
            kinds.push_back(mark.kind);
        return kinds;
    }
    std::shared_ptr<CanvasBox> box;
};

TEST_F(CanvasEffectModesTest, CentreHandleMovesTheEffectCentreAsOneStep) {
    controller.setDisplayAndDragMode(CanvasDragMode::EffectCenter);
    select({box});
    const Point centre = box->normalizedCenterForEffect(twirl, 0);
    // The centre is "normalized" to the box's origin but keeps canvas units: no scaling by the
    // size, just an offset.
    const Point grip{100 + centre.x, 50 + centre.y};
    EXPECT_EQ(kindsOfMarks(), std::vector<CanvasHandleKind>{CanvasHandleKind::EffectCenter});
    roundTrip().check("centre", [&] {
        controller.mouseDown(view(grip), {});
        EXPECT_EQ(controller.clickedHandle(), CanvasHandle::EffectCenter);
        controller.mouseDragged(view({grip.x + 10, grip.y + 5}), {});
        controller.mouseUp(view({grip.x + 10, grip.y + 5}));
    });
    const Point moved = box->normalizedCenterForEffect(twirl, 0);
    EXPECT_NEAR(moved.x, centre.x + 10, 1e-3);
    EXPECT_NEAR(moved.y, centre.y + 5, 1e-3);
    // Moving the centre must leave the rectangle alone, though the press lands inside the body.
    expectRectNear(box->rectForTime(0), {100, 50, 100, 50});
}

TEST_F(CanvasEffectModesTest, CornersStillResizeTheObjectInCentreMode) {
    controller.setDisplayAndDragMode(CanvasDragMode::EffectCenter);
    select({box});
    // The pointer moves 10 in x and 0 in y, yet the height grows too: the 2:1 proportion holds, so
    // width 110 gives height 55.
    drag({200, 100}, {210, 100});
    expectRectNear(box->rectForTime(0), {100, 50, 110, 55});
}

TEST_F(CanvasEffectModesTest, MaskMovesWithTheBodyAndResizesFreelyFromItsCorners) {
    controller.setDisplayAndDragMode(CanvasDragMode::EffectMask);
    select({box});
    EXPECT_EQ(kindsOfMarks(), std::vector<CanvasHandleKind>(4, CanvasHandleKind::MaskCorner));
    // (180, 90) lies in the box but outside the mask, which covers x 110 to 160 and y 60 to 80 on
    // the canvas. A press on the body is enough to move the mask, here by (5, 3).
    roundTrip().check("mask move", [&] { drag({180, 90}, {185, 93}); });
    expectRectNear(box->normalizedMaskEffect(twirl, 0), {15, 13, 50, 20});
    select({box});
    // The mask's upper-right corner, at the object's origin plus the mask's.
    roundTrip().check("mask corner", [&] { drag({165, 83}, {175, 87}); });
    // The corner was at (100 + 15 + 50, 50 + 13 + 20) = (165, 83); moved by (10, 4) it gives 60 by
    // 24 with the mask's origin kept.
    expectRectNear(box->normalizedMaskEffect(twirl, 0), {15, 13, 60, 24});
    expectRectNear(box->rectForTime(0), {100, 50, 100, 50});
}

TEST_F(CanvasEffectModesTest, ModesWithoutAnEffectNameFallBackToObjects) {
    for (CanvasDragMode mode : {CanvasDragMode::EffectCenter, CanvasDragMode::EffectMask}) {
        // The mode is set anew in each round, because the fall back of the first round leaves the
        // controller in Objects.
        controller.setDisplayAndDragMode(mode);
        controller.setCurrentlyEditingEffectName({});
        select({box});
        EXPECT_EQ(kindsOfMarks(),
                  (std::vector<CanvasHandleKind>{CanvasHandleKind::Corner, CanvasHandleKind::Corner,
                                                 CanvasHandleKind::Corner, CanvasHandleKind::Corner,
                                                 CanvasHandleKind::Rotate}));
        EXPECT_EQ(controller.displayAndDragMode(), CanvasDragMode::Objects);
    }
}

} // namespace
