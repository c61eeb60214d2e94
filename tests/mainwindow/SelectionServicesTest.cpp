/*
 * Checks the functions that act on a main window's current selection: its size, adding an effect,
 * cutting out its picture, and the language menu. One fixture puts three objects on a canvas and
 * ties a controller to the document and to recording views. The tests then change the selection or
 * the objects and compare what the functions return. Most go through the controller, which
 * supplies the selection and the time 5; the picture layout takes container, objects, time and
 * scale directly. An empty selection is a case of its own, standing for the canvas or for the
 * objects on it.
 */
#include "mainwindow/SelectionServices.h"

#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "model/support/ModelFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vtl {
namespace {

// Records what the controller asks of the language chooser.
class LanguageViews : public CompositionMainWindowViews {
public:
    void showLanguageChooser(const std::vector<std::int32_t>& codes, std::int32_t selected) override {
        shown = true;
        menu = codes;
        this->selected = selected;
    }
    // Hiding keeps the last menu and selection, so a test must read shown before it trusts either
    // of them.
    void hideLanguageChooser() override { shown = false; }
    bool shown = false;
    std::vector<std::int32_t> menu;
    std::int32_t selected = -2;
};

// A 1280 × 720 canvas at time 5 with two objects on it and a third that shows from 20 s.
class WindowServicesTest : public test::ModelFixture {
protected:
    // The objects are in the container and settled before the controller gets the document, and
    // the time comes last, so each test starts from a finished model at time 5, when a and b show
    // and later does not.
    WindowServicesTest() {
        a = placed(Rect(100, 100, 200, 100), 0, 10);
        b = placed(Rect(400, 300, 100, 100), 0, 10);
        later = placed(Rect(0, 0, 50, 50), 20, 30);
        settle();
        controller.setViews(&views);
        controller.setDocument(&document);
        controller.setCurrentTime(5);
    }
    // The document is detached while the controller and the views still exist; views is declared
    // before controller and so is destroyed after it.
    ~WindowServicesTest() override { controller.setDocument(nullptr); }

    // The rectangle is set at the object's own start time, which for later is 20 and not the
    // current time. The caller has to settle the model once its objects are placed.
    std::shared_ptr<CompositionRectangularObject> placed(const Rect& rect, double start, double end) {
        auto object = makeObject(start, end);
        object->setRect(rect, start);
        container()->addObject(object);
        return object;
    }
    void select(const ObjectList& objects) {
        controller.setSelectedObjects(objects, false, SelectionScope::DeselectEverythingElse);
    }

    std::shared_ptr<CompositionRectangularObject> a, b, later;
    LanguageViews views;
    CompositionMainWindowController controller;
};

// The union reaches from the lowest to the highest edge, gaps included: a covers x 100 to 300 and
// y 100 to 200, b covers x 400 to 500 and y 300 to 400, so together they measure 400 × 300.
TEST_F(WindowServicesTest, SelectionSizeIsTheUnionOrTheCanvasWithoutSelection) {
    struct Case {
        const char* name;
        ObjectList selection;
        Size size;
    };
    const Case cases[] = {
        {"nothing selected: the canvas at least", {}, Size{1280, 720}},
        {"one object", {a}, Size{200, 100}},
        {"two objects", {a, b}, Size{400, 300}},
        {"an object not showing now is measured at its middle", {later}, Size{50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selection);
        EXPECT_EQ(sizeOfSelectionRightNow(controller), c.size);
    }
}

// The effect can be added once to an object at a given time. After a has taken it, a refuses a
// second one while b still accepts, so the answer depends on which of the two is selected.
TEST_F(WindowServicesTest, EffectsGoToTheSelectionOrToEveryObject) {
    const std::string effect = "Blur";
    EXPECT_TRUE(selectedObjectsCanAddEffectNamed(controller, effect));
    select({a});
    ASSERT_TRUE(selectedObjectsAddEffect(controller, effect));
    EXPECT_FALSE(a->canAddEffectNamedAtTime(effect, 5));
    EXPECT_TRUE(b->canAddEffectNamedAtTime(effect, 5));
    EXPECT_FALSE(selectedObjectsCanAddEffectNamed(controller, effect));
    select({b});
    EXPECT_TRUE(selectedObjectsCanAddEffectNamed(controller, effect));
    // Without a selection every object must accept it.
    select({});
    // Nothing is selected, so a counts as well, and its refusal alone turns the answer to false
    // although b would accept.
    EXPECT_FALSE(selectedObjectsCanAddEffectNamed(controller, effect));
}

// Object rectangles count y from the bottom, the crop counts it from the top of the picture. For
// the first case that gives 720 − (100 + 100) = 520, and at half scale 360 − 100 = 260. Picture
// sizes round up: 1280 × 0.33 = 422.4 becomes 423. Off the top right, x 1200 to 1400 is cut at
// 1280, leaving 80, and y 650 to 750 is cut at 720, leaving 70.
TEST_F(WindowServicesTest, ThePictureIsCutToTheUnionAndNeverLeavesTheCanvas) {
    struct Case {
        const char* name;
        Rect objectRect;
        float scale;
        int pictureWidth, pictureHeight;
        int x, y, width, height;
    };
    const Case cases[] = {
        {"inside", Rect(100, 100, 200, 100), 1.0f, 1280, 720, 100, 520, 200, 100},
        {"scaled by half", Rect(100, 100, 200, 100), 0.5f, 640, 360, 50, 260, 100, 50},
        {"a scale that rounds up", Rect(0, 0, 1280, 720), 0.33f, 423, 238, 0, 0, 423, 238},
        {"partly off the top right", Rect(1200, 650, 200, 100), 1.0f, 1280, 720, 1200, 0, 80, 70},
        {"partly off the bottom left", Rect(-50, -20, 100, 100), 1.0f, 1280, 720, 0, 640, 50, 80},
        {"wholly off", Rect(2000, 2000, 10, 10), 1.0f, 1280, 720, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->setRect(c.objectRect, 0);
        const SelectionPictureLayout layout = selectionPictureLayout(*container(), {a}, 5, c.scale);
        EXPECT_EQ(layout.pictureWidth, c.pictureWidth);
        EXPECT_EQ(layout.pictureHeight, c.pictureHeight);
        EXPECT_EQ(layout.cropX, c.x);
        EXPECT_EQ(layout.cropY, c.y);
        EXPECT_EQ(layout.cropWidth, c.width);
        EXPECT_EQ(layout.cropHeight, c.height);
        // The object stays in the layout even when it lies wholly off the canvas and the crop is
        // empty.
        ASSERT_EQ(layout.objects.size(), 1u);
    }
}

TEST_F(WindowServicesTest, ThePictureDrawsEachObjectAtItsOwnTime) {
    // An empty object list means the whole composition: three objects and an uncut canvas. The
    // object later shows from 20 to 30, so it is drawn at its middle, 25, and the others at the
    // asked time 5.
    const SelectionPictureLayout whole = selectionPictureLayout(*container(), {}, 5, 1.0f);
    ASSERT_EQ(whole.objects.size(), 3u);
    ASSERT_EQ(whole.times.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(whole.times[i], whole.objects[i] == later ? 25 : 5);
    EXPECT_EQ(whole.cropWidth, 1280);
    EXPECT_EQ(whole.cropHeight, 720);

    select({a});
    Result<BitmapImage> picture = imageOfSelectedObjectsRightNow(controller);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture.value().width(), 200u);
    EXPECT_EQ(picture.value().height(), 100u);
    a->setRect(Rect(2000, 2000, 10, 10), 0);
    picture = imageOfSelectedObjectsRightNow(controller);
    ASSERT_TRUE(picture) << picture.error();
    // A selection wholly off the canvas gives a successful result holding an empty image, not an
    // error, so callers have to test for emptiness separately.
    EXPECT_TRUE(picture.value().isEmpty());
}

TEST_F(WindowServicesTest, TheLanguageChooserFollowsTheLanguagesInUse) {
    const auto language = [](std::int32_t code) { return VistrelLanguage::languageWithLanguageScript(code); };
    // With one language in use there is nothing to choose: the chooser stays hidden, yet the
    // container still takes that language's code.
    for (const auto& object : {a, b, later})
        object->setVistrelLanguage(language(2));
    controller.redoLanguagesMenu();
    EXPECT_FALSE(views.shown);
    EXPECT_EQ(container()->languageScript(), 2);

    // The code for all languages does not count as a second language, so the chooser stays hidden
    // and 2 remains current.
    b->setVistrelLanguage(language(VistrelLanguage::allLanguages));
    controller.redoLanguagesMenu();
    EXPECT_FALSE(views.shown);
    EXPECT_EQ(container()->languageScript(), 2);

    later->setVistrelLanguage(language(0));
    controller.redoLanguagesMenu();
    EXPECT_TRUE(views.shown);
    ASSERT_EQ(views.menu.size(), 2u);
    // With 0 and 2 both in use, the first menu entry becomes current in the views and in the
    // container alike. The test reads the order from the menu instead of assuming one.
    EXPECT_EQ(views.selected, views.menu.front());
    EXPECT_EQ(container()->languageScript(), views.menu.front());

    controller.languageSelected(views.menu.back());
    EXPECT_EQ(container()->languageScript(), views.menu.back());
}

} // namespace
} // namespace vtl
