/*
 * Tests the inspector groups for transitions and for effects, each half with a fixture of its own.
 * The transition fixture joins two overlapping objects and checks times, the choice of type and
 * the parameters of the filters behind it. The effect fixture puts three effects on one object and
 * checks slider ranges, end markers, the order of effects, canvas editing and chroma key. Some
 * groups are made directly, others by the registry from a nib name or by a pane, which rebuilds
 * its groups when the type or the effects change. Edits are mostly wrapped in a round-trip check,
 * and the results are compared with the model as well as with the group's values.
 */
#include "inspector/ChromaKeySettingsViewController.h"
#include "inspector/ColorTransitionSettingsViewController.h"
#include "inspector/CopyMachineTransitionPropertiesViewController.h"
#include "inspector/EffectGroupViewController.h"
#include "inspector/EffectValuesViewController.h"
#include "inspector/SimpleEffectOneValueViewController.h"
#include "inspector/SimpleEffectThreeValuesViewController.h"
#include "inspector/TransitionParametersViewController.h"
#include "inspector/TransitionPropertiesViewController.h"
#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/FilterRegistry.h"
#include "render/FilterCatalog.h"
#include "support/GroupTestSupport.h"
#include "support/TimeMoveKeyForTests.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// --- Transitions

class TransitionGroups : public test::GroupFixture {
protected:
    // The filters are registered before the transition is made. Both objects are in the container
    // first, and their spans overlap from 10 to 12 s, which gives the transition its place.
    TransitionGroups() {
        registerBuiltinFilters();
        // The from-object runs 4 … 12 s, the to-object 10 … 20 s.
        from->setStartTimeEndTime(vtl::test::timeMoveKey(), 4, 12);
        to->setStartTimeEndTime(vtl::test::timeMoveKey(), 10, 20);
        container()->addObject(from);
        container()->addObject(to);
        transition = CompositionTransition::transitionWithObjects(from, to, container());
        container()->addObject(transition);
        settle();
    }
    std::shared_ptr<CompositionRectangularObject> from = makeObject(0, 1);
    std::shared_ptr<CompositionRectangularObject> to = makeObject(0, 1);
    std::shared_ptr<CompositionTransition> transition;
};

TEST_F(TransitionGroups, TimesAreRelativeToTheSnappedStartAndBoundedByTheDuration) {
    auto general =
        makeGroup<TransitionPropertiesViewController>(specOf("TransitionProperties.nib"), transition);
    // The group shows times from the snapped start, while the model stores global ones. Hence the
    // origin is subtracted throughout: a slider at 0.5 is stored as origin + 0.5.
    const double origin = transition->snapStartTime();
    const double duration = transition->duration();
    // Above 1 s the start at 0.5 stays before the end at duration - 0.5; for 2 s that is 0.5 and
    // 1.5. At exactly 1 s the two would meet.
    ASSERT_GT(duration, 1);
    EXPECT_DOUBLE_EQ(general->values().duration, duration);
    EXPECT_DOUBLE_EQ(general->values().start, transition->transitionStartTimeInGlobalTime() - origin);
    EXPECT_DOUBLE_EQ(general->values().end, transition->transitionEndTimeInGlobalTime() - origin);

    struct Case {
        const char* what;
        // Chooses the setter and the value to compare: true for the start, false for the end.
        bool start;
        double slider;
        double expected; // from the snapped start
    };
    // Each case starts from the times the previous one left. Values outside the transition are
    // accepted and clamped: duration + 5 becomes duration, and -3 becomes 0.
    const Case cases[] = {
        {"start inside", true, 0.5, 0.5},
        {"end inside", false, duration - 0.5, duration - 0.5},
        {"end past the duration", false, duration + 5, duration},
        {"start before the transition", true, -3, 0},
    };
    for (const Case& c : cases) {
        roundTrip.check(c.what, [&] {
            EXPECT_TRUE(c.start ? general->transitionStartTimeSet(c.slider)
                                : general->transitionEndTimeSet(c.slider));
        });
        const double stored = c.start ? transition->transitionStartTimeInGlobalTime()
                                      : transition->transitionEndTimeInGlobalTime();
        EXPECT_NEAR(stored - origin, c.expected, 1e-9) << c.what;
        EXPECT_NEAR(c.start ? general->values().start : general->values().end, c.expected, 1e-9) << c.what;
    }
    const std::size_t steps = undoManager().undoStepCount();
    // A NaN compares false with both bounds and has no nearest valid time, so it is refused
    // instead of clamped, and no step is recorded.
    EXPECT_FALSE(general->transitionStartTimeSet(std::nan("")));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

TEST_F(TransitionGroups, ChoosingATypeReplacesTheParameterGroupInOneUndoStep) {
    Pane shown(*this);
    editing.setSelectedObjects({transition});
    // The initial type has no parameters to show, so the general group stands alone.
    ASSERT_EQ(shown.nibs(), std::vector<std::string>{"TransitionProperties.nib"});
    auto* general = shown.find<TransitionPropertiesViewController>();
    ASSERT_TRUE(general);
    // The pane ends the group on the way: nothing of it may be touched afterwards.
    roundTrip.check("page curl", [&] { EXPECT_TRUE(general->transitionChosen(2)); });
    EXPECT_EQ(shown.nibs(), (std::vector<std::string>{"TransitionProperties.nib", "CurlTransition.nib"}));
    EXPECT_EQ(transition->transitionType(), 2);
    // A lookup is needed from here on, as the pane has put a new group in place of the one that
    // made the change.
    ASSERT_TRUE(shown.find<TransitionPropertiesViewController>());
    EXPECT_EQ(shown.find<TransitionPropertiesViewController>()->values().type, 2);
    const std::size_t steps = undoManager().undoStepCount();
    // Choosing the current type succeeds and the unknown 42 is refused; neither leaves an undo
    // step.
    EXPECT_TRUE(shown.find<TransitionPropertiesViewController>()->transitionChosen(2));
    EXPECT_FALSE(shown.find<TransitionPropertiesViewController>()->transitionChosen(42));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps) << "the same type, or none, changes nothing";
}

TEST_F(TransitionGroups, ParametersGoToTheirFilterAndTheBlurDissolvesToItsHelper) {
    struct Case {
        int type;
        const char* nib;
        // Index into the group's parameters, not a filter key; the key is read from the parameter
        // found there.
        std::size_t parameter;
        double value;
        // True if the value belongs to the transition's helper filter, false if it belongs to its
        // main one. Among these types it is true for 6 alone.
        bool helper;
    };
    const Case cases[] = {
        {1, "CopyMachineTransition.nib", 2, 0.7, false}, // angle
        {2, "CurlTransition.nib", 1, 120, false},        // radius
        {3, "RippleTransition.nib", 1, 30, false},       // scale
        {5, "BarSwipeTransition.nib", 2, 40, false},     // bar offset
        {6, "BlurDissolveTransition.nib", 0, 35, true},  // amount
        {7, "CurlWithShadowTransition.nib", 3, 0.4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nib);
        transition->setTransitionType(c.type);
        // The type is set on the model itself and settled first, so that the round trip below
        // concerns the parameter alone.
        settle();
        std::unique_ptr<InspectorGroupViewController> made =
            [&]() -> std::unique_ptr<InspectorGroupViewController> {
            // Going through the registry also tests that the nib name leads to a parameter group.
            // The registry is gone once the lambda returns; the controller has to work without it.
            InspectorGroupRegistry registry;
            registerBuiltInInspectorGroups(registry);
            return registry.makeController(specOf(c.nib));
        }();
        auto* group = dynamic_cast<TransitionParametersViewController*>(made.get());
        ASSERT_TRUE(group);
        // The registry returns a bare controller, so the object and then the document are handed
        // over here, before any value is read.
        group->setCurrentObject(transition);
        group->setCompositionDocument(container(), &editing);
        ASSERT_LT(c.parameter, group->values().parameters.size());
        // Copied, because the edit below may replace the group's values, while the key is still
        // needed after it.
        const TransitionParameter parameter = group->values().parameters[c.parameter];
        EXPECT_EQ(parameter.helper, c.helper);
        EXPECT_LT(parameter.minimum, parameter.maximum);
        // Reads the same key in the filter that must not change. For type 6 that is the main
        // filter, for the others the helper; the value is compared again after the edit.
        const PropertyList otherBefore = c.helper ? transition->filterValueForKey(parameter.key)
                                                  : transition->helperFilterValueForKey(parameter.key);
        roundTrip.check(parameter.key, [&] { EXPECT_TRUE(group->parameterChanged(c.parameter, c.value)); });
        const PropertyList stored = c.helper ? transition->helperFilterValueForKey(parameter.key)
                                             : transition->filterValueForKey(parameter.key);
        // The optional is dereferenced next, so a missing number has to end the test here.
        ASSERT_TRUE(stored.numberValue());
        EXPECT_NEAR(*stored.numberValue(), c.value, 1e-6);
        EXPECT_NEAR(group->values().parameters[c.parameter].value, c.value, 1e-6);
        EXPECT_EQ(c.helper ? transition->filterValueForKey(parameter.key)
                           : transition->helperFilterValueForKey(parameter.key),
                  otherBefore)
            << "the other filter keeps its value";
    }
}

TEST_F(TransitionGroups, ColoursAreTheModelsColours) {
    struct Case {
        int type;
        // A function and not a finished group: the controllers differ in class, and each must be
        // made after the loop has set its type.
        std::function<std::unique_ptr<TransitionParametersViewController>()> make;
        std::size_t parameter;
    };
    // The components all differ, so swapped channels would show up in the checks of red and blue.
    const RGBAColor colour = RGBAColor::device(0.25, 0.5, 0.75, 1);
    const Case cases[] = {
        {4,
         [&] {
             return makeGroup<ColorTransitionSettingsViewController>(specOf("ColorTransitionSettings.nib"),
                                                                     transition);
         },
         0},
        {1,
         [&] {
             return makeGroup<CopyMachineTransitionPropertiesViewController>(
                 specOf("CopyMachineTransition.nib"), transition);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        transition->setTransitionType(c.type);
        settle();
        auto group = c.make();
        // The parameter is a colour, so the numeric setter must refuse it and leave the editing to
        // colorChanged.
        EXPECT_FALSE(group->parameterChanged(c.parameter, 0.5)) << "a colour is no number";
        roundTrip.check("colour", [&] { EXPECT_TRUE(group->colorChanged(c.parameter, colour)); });
        const RGBAColor shown = group->values().parameters[c.parameter].color;
        EXPECT_NEAR(shown.red, 0.25, 1e-6);
        EXPECT_NEAR(shown.blue, 0.75, 1e-6);
    }
}

// --- Effects

EffectEntry effectNamed(const std::string& name) {
    return EffectEntry{{"name", PropertyList(name)}};
}

class EffectGroups : public test::GroupFixture {
protected:
    // The catalog is installed before effects are added. The order blur, bloom, colour controls
    // matters to the tests that move effects or look at the ends of the list.
    EffectGroups() {
        installFilterDescriptionCatalog(FilterCatalog::standard());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container()->addObject(object);
        for (const char* name : {"CIGaussianBlur", "CIBloom", "CIColorControls"})
            object->addEffectAtTime(effectNamed(name), 0);
        settle();
    }
    // The group the registry makes for the effect, as the pane's effect pass does.
    template <typename Controller> std::unique_ptr<Controller> effectGroup(const std::string& effect) {
        // The nib follows from the effect's name, and the spec must also say that it is for an
        // effect and which one.
        InspectorGroupSpec spec = specOf(CompositionBaseObject::nibNameForEffectNamed(effect));
        spec.isEffect = true;
        spec.effectName = effect;
        InspectorGroupRegistry registry;
        registerBuiltInInspectorGroups(registry);
        std::unique_ptr<InspectorGroupViewController> made = registry.makeController(spec);
        auto* typed = dynamic_cast<Controller*>(made.get());
        EXPECT_TRUE(typed) << effect;
        // On a wrong class the test is marked as failed and null is returned; made still owns the
        // controller and frees it.
        if (!typed) return nullptr;
        // Ownership moves from the base pointer to the typed one. Without the release both would
        // delete the same controller.
        made.release();
        std::unique_ptr<Controller> group(typed);
        group->setCurrentObject(object);
        // No pane is there to pass the time on, so the group gets it here, before the document.
        group->setCurrentTime(editing.currentTime());
        group->setCompositionDocument(container(), &editing);
        return group;
    }
    std::shared_ptr<CompositionRectangularObject> object = makeObject(0, 10);
};

TEST_F(EffectGroups, SlidersSpanTheFiltersPublishedRange) {
    struct Case {
        const char* effect;
        std::size_t rows;
    };
    for (const Case c : {Case{"CIGaussianBlur", 1}, Case{"CIBloom", 2}, Case{"CIColorControls", 3}}) {
        SCOPED_TRACE(c.effect);
        auto group = effectGroup<EffectValuesViewController>(c.effect);
        ASSERT_EQ(group->values().rows.size(), c.rows);
        for (const EffectValueRow& row : group->values().rows) {
            const FilterAttributeDescription* description =
                CompositionBaseObject::attributeDescriptionForAttribute(row.attribute, c.effect);
            ASSERT_TRUE(description);
            // A slider bound takes precedence where the filter publishes one; otherwise the plain
            // minimum or maximum of the attribute is the limit.
            EXPECT_EQ(row.minimum, description->sliderMinimum.value_or(*description->minimum))
                << row.attribute;
            EXPECT_EQ(row.maximum, description->sliderMaximum.value_or(*description->maximum))
                << row.attribute;
            EXPECT_FALSE(row.label.empty());
        }
    }
    auto blur = effectGroup<EffectValuesViewController>("CIGaussianBlur");
    roundTrip.check("radius", [&] { EXPECT_TRUE(blur->valueChanged(0, 12)); });
    EXPECT_FLOAT_EQ(object->floatForEffectNamed("CIGaussianBlur", "inputRadius", 0), 12);
    EXPECT_FLOAT_EQ(blur->values().rows[0].value, 12);
    // The blur has a single row, so index 3 is out of range and refused, not clamped to the last
    // row.
    EXPECT_FALSE(blur->valueChanged(3, 1)) << "no fourth row";
}

TEST_F(EffectGroups, AFilterWithFewerNumbersThanRowsShowsWhatItHas) {
    std::vector<std::string> logged;
    // The sink is global and writes into a local list. The previous one is kept and put back at
    // the end, before the list goes out of scope.
    const LogSink previous = setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    // A blur has one number: a three-row group shows that one, and a group of a filter without
    // numbers shows none; neither is an error that stops anything.
    InspectorGroupSpec spec = specOf("SimpleEffectThreeValues");
    spec.isEffect = true;
    spec.effectName = "CIGaussianBlur";
    auto three = makeGroup<SimpleEffectThreeValuesViewController>(spec, object);
    EXPECT_EQ(three->values().rows.size(), 1u);
    // The same spec serves again with another effect. This filter has no number at all, so the
    // group stays empty and row 0 is refused too.
    spec.effectName = "CIColorInvert";
    auto none = makeGroup<SimpleEffectOneValueViewController>(spec, object);
    EXPECT_TRUE(none->values().rows.empty());
    EXPECT_FALSE(none->valueChanged(0, 1));
    setLogSink(previous);
    // Both mismatches have to be logged, hence at least two lines; more are allowed.
    EXPECT_GE(logged.size(), 2u);
}

TEST_F(EffectGroups, TheEndMarkerToggledTwiceIsAsBefore) {
    object->enableAnimations();
    settle();
    auto group = effectGroup<EffectValuesViewController>("CIBloom");
    // The time goes to the document and to the group, as no pane keeps the two in step here. At 4
    // the object, which runs from 0 to 10, has no end marker yet.
    editing.setCurrentTime(4);
    group->setCurrentTime(4);
    ASSERT_FALSE(group->endMarkerAtCurrentTime());
    roundTrip.check("set", [&] { group->toggleEndMarker(); });
    EXPECT_TRUE(group->endMarkerAtCurrentTime());
    roundTrip.check("cleared", [&] { group->toggleEndMarker(); });
    EXPECT_FALSE(group->endMarkerAtCurrentTime());
}

TEST_F(EffectGroups, MoveAndRemoveAreOneUndoStepAndStopAtTheEnds) {
    auto first = effectGroup<EffectValuesViewController>("CIGaussianBlur");
    auto last = effectGroup<EffectValuesViewController>("CIColorControls");
    const auto order = [&] { return object->namesOfAllUsedEffects(); };
    const std::vector<std::string> before = order();
    const std::size_t steps = undoManager().undoStepCount();
    // The first effect cannot go up nor the last one down. Both calls must leave the order alone
    // and record no step.
    first->moveEffectUp();
    last->moveEffectDown();
    endPass();
    EXPECT_EQ(order(), before) << "the ends do not move further";
    EXPECT_EQ(undoManager().undoStepCount(), steps);
    // The blur changes places with its neighbour, the bloom, and the colour controls stay last.
    // The names in the list carry the prefix "effect_".
    roundTrip.check("down", [&] { first->moveEffectDown(); });
    EXPECT_EQ(order(), (std::vector<std::string>{"effect_CIBloom", "effect_CIGaussianBlur",
                                                 "effect_CIColorControls"}));
    roundTrip.check("remove", [&] { last->removeEffect(); });
    EXPECT_EQ(order().size(), 2u);
}

TEST_F(EffectGroups, EditingCentreAndMaskStartTheCanvasModes) {
    auto group = effectGroup<EffectGroupViewController>("CIBloom");
    std::vector<std::pair<std::string, EffectGroupViewController::CanvasEdit>> started;
    group->editCenter(); // without the document nothing happens
    group->setCanvasEditor([&](const std::shared_ptr<CompositionBaseObject>& o, const std::string& name,
                               EffectGroupViewController::CanvasEdit edit) {
        EXPECT_EQ(o, object);
        started.emplace_back(name, edit);
    });
    group->editCenter();
    group->editMask();
    using Edit = EffectGroupViewController::CanvasEdit;
    // Exactly two entries are expected, so the call made before the editor was set has neither
    // been kept nor replayed.
    EXPECT_EQ(started, (std::vector<std::pair<std::string, Edit>>{{"CIBloom", Edit::Center},
                                                                  {"CIBloom", Edit::Mask}}));
}

TEST_F(EffectGroups, ChromaKeyValuesAreOneUndoStepEach) {
    // The fixture does not include this effect, so it is added here and settled before the group
    // is made.
    object->addEffectAtTime(effectNamed("ChromaKey"), 0);
    settle();
    auto group = effectGroup<ChromaKeySettingsViewController>("ChromaKey");
    roundTrip.check("threshold", [&] { EXPECT_TRUE(group->setThreshold(0.3)); });
    roundTrip.check("smoothing", [&] { EXPECT_TRUE(group->setSmoothing(0.2)); });
    roundTrip.check("colour", [&] { EXPECT_TRUE(group->setColor(RGBAColor::device(0, 0, 1, 1))); });
    EXPECT_NEAR(group->values().threshold, 0.3, 1e-6);
    EXPECT_NEAR(group->values().color.blue, 1, 1e-6);
}

TEST_F(EffectGroups, ThePanesEffectGroupsOfferMovesOnlyInward) {
    // Gives the object one property group of its own; the loop below passes over it because it is
    // not for an effect.
    object->setPropertyNames({"TranslationPropertiesView.nib"});
    settle();
    Pane shown(*this);
    editing.setSelectedObjects({object});
    std::vector<std::uint32_t> moves;
    for (const auto& group : shown.pane.groups())
        if (group.controller->isForEffect())
            moves.push_back(group.controller->spec().options &
                            (inspector_option::MoveUp | inspector_option::MoveDown));
    // The mask leaves just the two move bits of the options. With three effects the first can go
    // down, the middle one both ways and the last one up.
    EXPECT_EQ(moves, (std::vector<std::uint32_t>{inspector_option::MoveDown,
                                                 inspector_option::MoveUp | inspector_option::MoveDown,
                                                 inspector_option::MoveUp}));
    // Removing an effect through its group rebuilds the effect groups without it.
    auto* blur = shown.find<SimpleEffectOneValueViewController>();
    ASSERT_TRUE(blur);
    // The pane drops this group during the call, so blur must not be used afterwards. The blur was
    // the one effect with a single row, so the lookup by class then finds none.
    blur->removeEffect();
    EXPECT_FALSE(shown.find<SimpleEffectOneValueViewController>());
    EXPECT_EQ(object->namesOfAllUsedEffects().size(), 2u);
}

} // namespace
} // namespace vtl
