#include "editing/EditingState.h"
#include "inspector/CanvasSizePropertiesViewController.h"
#include "inspector/CompositionBackgroundPropertiesViewController.h"
#include "inspector/DependentObjectsPropertyViewController.h"
#include "inspector/GlobalShadowPropertiesViewController.h"
#include "inspector/InspectorGroupPlan.h"
#include "inspector/MaskPropertyViewController.h"
#include "inspector/ObjectFrameDrawingPropertiesViewController.h"
#include "inspector/ObjectFrameShadowPropertiesViewController.h"
#include "inspector/PolygonShapePropertiesViewController.h"
#include "inspector/ShapeLineJoinStylePropertyViewController.h"
#include "inspector/ShapePropertiesViewController.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionShapeObject.h"
#include "support/TimeMoveKeyForTests.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vtl {
namespace {

class InspectorGroups : public test::ModelFixture {
protected:
    InspectorGroups() {
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container()->addObject(shape);
        shape->setRect(Rect(0, 0, 200, 100), 0);
        container()->addObject(other);
        settle();
    }
    template <typename Controller>
    std::unique_ptr<Controller> make(const char* nib, const std::shared_ptr<CompositionBaseObject>& object) {
        std::optional<InspectorGroupSpec> spec = inspectorGroupSpecForPropertyName(nib);
        auto group = std::make_unique<Controller>(spec ? *spec : InspectorGroupSpec{nib, "", nib, 0, nib});
        if (object)
            group->setCurrentObject(object);
        else
            group->setEditsComposition(true);
        group->setCurrentTime(0);
        group->setCompositionDocument(container(), &editing);
        return group;
    }
    template <typename Controller> std::unique_ptr<Controller> makeDocumentGroup(const char* nib) {
        return make<Controller>(nib, nullptr);
    }
    PlistBytes archive() { return test::archiveOf(document.objectsContainer()); }

    EditingState editing;
    std::shared_ptr<CompositionShapeObject> shape = makeModelObject<CompositionShapeObject>(container(), 1);
    std::shared_ptr<CompositionRectangularObject> other = makeObject(0, 10);
    test::UndoRoundTrip roundTrip{undoManager(), document.objectsContainer()};
};

TEST_F(InspectorGroups, ShadowEnablingFollowsDrawingAndTheGlobalShadow) {
    auto shadow =
        make<ObjectFrameShadowPropertiesViewController>("ObjectFrameShadowPropertiesView.nib", shape);
    struct Case {
        bool draws;
        bool usesGlobal;
        bool globalCheckBoxEnabled;
        bool ownValuesEnabled;
    };
    const Case cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, true},
        {true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "draws " << c.draws << ", global " << c.usesGlobal);
        shape->setDrawsShadow(c.draws, 0);
        shape->setUsesGlobalShadow(c.usesGlobal);
        endPass();
        EXPECT_EQ(shadow->values().drawsShadow, c.draws);
        EXPECT_EQ(shadow->values().usesGlobalShadowEnabled, c.globalCheckBoxEnabled);
        EXPECT_EQ(shadow->values().ownValuesEnabled, c.ownValuesEnabled);
    }
}

TEST_F(InspectorGroups, WithoutAFrameItsThicknessColourAndLineJoinAreDisabled) {
    auto drawing =
        make<ObjectFrameDrawingPropertiesViewController>("ObjectFrameDrawingPropertiesView.nib", shape);
    auto join = make<ShapeLineJoinStylePropertyViewController>("ShapeLineJoinStyle.nib", shape);
    for (bool draws : {false, true, false}) {
        SCOPED_TRACE(draws);
        shape->setDrawsFrame(draws, 0);
        endPass();
        EXPECT_EQ(drawing->values().thicknessAndColorEnabled, draws);
        EXPECT_EQ(join->values().enabled, draws);
    }
}

TEST_F(InspectorGroups, PolygonCornersAndVariants) {
    auto polygon = make<PolygonShapePropertiesViewController>("PolygonShapePropertiesView.nib", shape);
    const PlistBytes before = archive();
    EXPECT_FALSE(polygon->numberCornersChanged(2));
    endPass();
    EXPECT_EQ(archive(), before) << "two corners are refused";
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    roundTrip.check("three corners", [&] { EXPECT_TRUE(polygon->numberCornersChanged(3)); });
    EXPECT_EQ(polygon->values().corners, 3);

    using Variant = PolygonShapePropertiesViewController::Variant;
    struct Case {
        int index;
        Variant variant;
        bool insetEnabled;
    };
    const Case cases[] = {{1, Variant::Star, true}, {2, Variant::Bubble, true}, {0, Variant::Polygon, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        roundTrip.check("variant", [&] { EXPECT_TRUE(polygon->variantChanged(c.index)); });
        EXPECT_EQ(polygon->values().variant, c.variant);
        EXPECT_EQ(polygon->values().rayInsetEnabled, c.insetEnabled);
    }
    const std::size_t steps = undoManager().undoStepCount();
    EXPECT_TRUE(polygon->variantChanged(7)) << "an unknown index only refreshes";
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

TEST_F(InspectorGroups, AppearanceActionsAreOneUndoStepEach) {
    auto shadow =
        make<ObjectFrameShadowPropertiesViewController>("ObjectFrameShadowPropertiesView.nib", shape);
    auto drawing =
        make<ObjectFrameDrawingPropertiesViewController>("ObjectFrameDrawingPropertiesView.nib", shape);
    auto fill = make<ShapePropertiesViewController>("ShapePropertiesView.nib", shape);
    auto join = make<ShapeLineJoinStylePropertyViewController>("ShapeLineJoinStyle.nib", shape);
    const RGBAColor red = RGBAColor::device(1, 0, 0, 0.5);
    struct Case {
        const char* what;
        std::function<Status()> action;
    };
    const Case cases[] = {
        {"draws shadow", [&] { return shadow->drawsShadowChanged(!shadow->values().drawsShadow); }},
        {"shadow radius", [&] { return shadow->shadowRadiusChanged(7); }},
        {"shadow angle", [&] { return shadow->shadowAngleChanged(33); }},
        {"uses global shadow",
         [&] { return shadow->usesGlobalShadowChanged(!shadow->values().usesGlobalShadow); }},
        {"draws frame", [&] { return drawing->drawsFrameChanged(!drawing->values().drawsFrame); }},
        {"frame thickness", [&] { return drawing->frameThicknessChanged(4); }},
        {"frame colour", [&] { return drawing->frameColorChanged(red); }},
        {"filled", [&] { return fill->filledChanged(!fill->values().filled); }},
        {"fill colour", [&] { return fill->fillColorChanged(red); }},
        {"fills around", [&] { return fill->fillAroundChanged(!fill->values().fillsAround); }},
        {"line join", [&] { return join->lineJoinStyleChosen(join->values().lineJoinStyle == 1 ? 2 : 1); }},
    };
    for (const Case& c : cases)
        roundTrip.check(c.what, [&] { EXPECT_TRUE(c.action()); });
}

TEST_F(InspectorGroups, CanvasSizeShowsWholeNumbersAndFollowsResizes) {
    container()->setCanvasSize(Size{1280.6, 720});
    auto canvas = makeDocumentGroup<CanvasSizePropertiesViewController>("CompositionCanvasSizePropertyView");
    EXPECT_EQ(canvas->sizeText(), "1280 x 720");
    container()->setCanvasSize(Size{640, 360});
    EXPECT_EQ(canvas->sizeText(), "640 x 360") << "a resize made elsewhere shows at once";
    EXPECT_FALSE(canvas->canChangeCanvasSize()) << "disabled until the window hands in its sheet";
    int opened = 0;
    canvas->setResizeSheetOpener([&] { ++opened; });
    canvas->changeCanvasSize();
    EXPECT_EQ(opened, 1);
}

TEST_F(InspectorGroups, GlobalShadowEditsReachEveryObjectUsingIt) {
    other->setDrawsShadow(true, 0);
    other->setUsesGlobalShadow(true);
    settle();
    auto global = makeDocumentGroup<GlobalShadowPropertiesViewController>("GlobalShadowPropertiesView");
    roundTrip.check("global radius", [&] { EXPECT_TRUE(global->shadowRadiusChanged(11)); });
    EXPECT_FLOAT_EQ(global->values().radius, 11);
    EXPECT_FLOAT_EQ(other->shadowRadiusForTime(0), 11);
    roundTrip.check("global opacity", [&] { EXPECT_TRUE(global->shadowOpacityChanged(0.3)); });
    const std::size_t steps = undoManager().undoStepCount();
    EXPECT_FALSE(global->shadowAngleChanged(std::nan("")));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

TEST_F(InspectorGroups, BackgroundActionsAreOneUndoStepEach) {
    auto background = makeDocumentGroup<CompositionBackgroundPropertiesViewController>(
        "CompositionBackgroundPropertiesView");
    roundTrip.check("colour 1",
                    [&] { EXPECT_TRUE(background->backgroundColor1Changed(RGBAColor::device(0, 1, 0))); });
    roundTrip.check("kind", [&] {
        EXPECT_TRUE(background->backgroundKindChanged(background->values().kindIndex == 1 ? 2 : 1));
    });
}

TEST_F(InspectorGroups, MaskGroupByRelation) {
    auto masked = make<MaskPropertyViewController>("MaskProperties.nib", other);
    auto maskGroup = make<MaskPropertyViewController>("MaskProperties.nib", shape);
    std::vector<std::shared_ptr<CompositionBaseObject>> opened;
    const auto opener = [&](const std::shared_ptr<CompositionBaseObject>& o) { opened.push_back(o); };
    masked->setMaskPopoverOpener(opener);
    maskGroup->setMaskPopoverOpener(opener);
    masked->takeValuesFromObject();
    EXPECT_FALSE(masked->values().hasMask);
    EXPECT_TRUE(masked->values().setEnabled);
    EXPECT_FALSE(masked->values().removeEnabled);
    masked->setMask();
    EXPECT_EQ(opened.size(), 1u);

    shape->setName("Circle");
    container()->establishMaskRelation(shape, other);
    settle();
    masked->takeValuesFromObject();
    maskGroup->takeValuesFromObject();
    EXPECT_TRUE(masked->values().hasMask);
    EXPECT_EQ(masked->values().maskText.rfind("Circle (", 0), 0u) << masked->values().maskText;
    EXPECT_FALSE(masked->values().setEnabled) << "with a mask it can only be removed";
    EXPECT_TRUE(masked->values().removeEnabled);
    EXPECT_FALSE(maskGroup->values().setEnabled) << "a mask cannot be given a mask";

    roundTrip.check("remove mask", [&] { EXPECT_TRUE(masked->removeMask()); });
    EXPECT_FALSE(masked->values().hasMask);
}

TEST_F(InspectorGroups, MaskAndDependencyPopoversStayDisabledWithoutTheWindow) {
    auto mask = make<MaskPropertyViewController>("MaskProperties.nib", other);
    auto dependencies =
        make<DependentObjectsPropertyViewController>("DependentObjectPropertiesView.nib", other);
    EXPECT_FALSE(mask->values().setEnabled);
    EXPECT_FALSE(dependencies->values().addEnabled);
}

TEST_F(InspectorGroups, DependenciesListAndDetachAsOneStep) {
    other->addDependentTrack(shape);
    shape->setOwningTrack(other);
    settle();
    auto owner = make<DependentObjectsPropertyViewController>("DependentObjectPropertiesView.nib", other);
    auto dependent = make<DependentObjectsPropertyViewController>("DependentObjectPropertiesView.nib", shape);
    const auto opener = [](const std::shared_ptr<CompositionBaseObject>&) {};
    owner->setAddPopoverOpener(opener);
    dependent->setAddPopoverOpener(opener);
    owner->takeValuesFromObject();
    dependent->takeValuesFromObject();
    ASSERT_EQ(owner->values().rows.size(), 1u);
    EXPECT_TRUE(owner->values().addEnabled);
    EXPECT_FALSE(dependent->values().addEnabled) << "a dependent track takes no dependents";
    EXPECT_FALSE(owner->values().removeEnabled) << "nothing selected";

    owner->selectRow(0);
    EXPECT_TRUE(owner->values().removeEnabled);
    roundTrip.check("remove dependency", [&] { EXPECT_TRUE(owner->removeDependency()); });
    EXPECT_TRUE(owner->values().rows.empty());
    EXPECT_FALSE(shape->isSubtrack());
    EXPECT_FALSE(owner->removeDependency()) << "nothing left to remove";
}

} // namespace
} // namespace vtl
