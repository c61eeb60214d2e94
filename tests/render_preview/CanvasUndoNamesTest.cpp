// Every edit made on the canvas is one undo step with a name, as Edit's Undo and Redo show it (the
// text typed over a text object: with the view's text field).

#include "CanvasEditFixture.h"
#include "model/EffectFilterDescriptions.h"
#include "render/FilterCatalog.h"

#include <functional>
#include <string>

using namespace vtl;
using namespace vtl::test;

namespace {

// Makes each canvas edit in a table, from drags and gestures to a dropped effect, and checks the
// name of its undo step. The fixture supplies one box with a masked twirl; each case pairs a name
// with a drag mode and an edit. The loop selects the box, makes the edit through the round-trip
// check, reads the Undo name, undoes, and reads the Redo name.
constexpr const char* namedTwirl = "CITwirlDistortion";

class CanvasUndoNamesTest : public CanvasEditFixture {
protected:
    void SetUp() override {
        installFilterDescriptionCatalog(FilterCatalog::standard());
        box = addBox({100, 50, 100, 50});
        box->addEffectAtTime(EffectEntry{{"name", PropertyList(std::string(namedTwirl))}}, 0);
        ASSERT_TRUE(box->setNormalizedMask(Rect(10, 10, 50, 20), namedTwirl, 0));
        settle();
    }
    std::shared_ptr<CanvasBox> box;
};

TEST_F(CanvasUndoNamesTest, EveryEditNamesItsStep) {
    const Point centre = box->normalizedCenterForEffect(namedTwirl, 0);
    // The effect's centre is relative to the box, so the box's origin (100, 50) is added to get a
    // canvas point to grab.
    const Point centreGrip{100 + centre.x, 50 + centre.y};
    struct Case {
        const char* name;
        CanvasDragMode mode;
        std::function<void()> edit;
    };
    // The points follow from the box's span, x 100 to 200 and y 50 to 100: (150, 75) is its
    // middle, (200, 100) a corner, (150, 116) 16 beyond the middle of an edge.
    const Case cases[] = {
        {"Move", CanvasDragMode::Objects,
         [&] {
             drag({150, 75}, {160, 80});
         }},
        {"Resize", CanvasDragMode::Objects,
         [&] {
             drag({200, 100}, {210, 100});
         }},
        {"Rotate", CanvasDragMode::Objects,
         [&] {
             drag({150, 116}, {120, 116});
         }},
        {"Move", CanvasDragMode::Objects,
         [&] { controller.nudge(CanvasEditController::ArrowKey::Left, {}); }},
        {"Rotate", CanvasDragMode::Objects, [&] { controller.rotateGesture(20, {}); }},
        {"Scale", CanvasDragMode::Objects, [&] { controller.magnifyGesture(0.3, {}); }},
        {"Effect Centre", CanvasDragMode::EffectCenter,
         [&] {
             drag(centreGrip, {centreGrip.x + 10, centreGrip.y + 5});
         }},
        {"Move Mask", CanvasDragMode::EffectMask,
         [&] {
             drag({180, 90}, {185, 93});
         }},
        {"Resize Mask", CanvasDragMode::EffectMask,
         [&] {
             drag({165, 83}, {175, 87});
         }},
        {"Add Effect", CanvasDragMode::Objects,
         [&] {
             EXPECT_TRUE(controller.dropOnObject(
                 box, EffectApplication{EffectApplication::Kind::Effect,
                                        PlistDictionary{{"name", PropertyList("Blur")}}, std::nullopt}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.setDisplayAndDragMode(c.mode);
        controller.setCurrentlyEditingEffectName(namedTwirl);
        select({box});
        roundTrip().check(c.name, c.edit);
        EXPECT_EQ(undoManager().undoActionName(), c.name);
        // Undoing also puts the box back, which the next case's fixed points rely on.
        undoManager().undo();
        EXPECT_EQ(undoManager().redoActionName(), c.name);
        endPass();
        undoManager().removeAllActions();
    }
}

} // namespace
