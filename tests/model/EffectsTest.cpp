/*
 * Checks the effects that an object's keyframes carry: interpolated values and their fallbacks,
 * masks, order, undo and what the filter catalog supplies. The object runs from 10 to 20, and
 * calls on the object take timeline times while keyframes count from its start, so 11 means
 * keyframe time 1. An effect goes on a state as an entry first, then gets its empty values, then
 * the values a test sets. Value calls use the bare filter name; moving and removing use it with
 * "effect_" in front.
 */
#include "model/CompositionModelNotifications.h"
#include "model/EffectFilterDescriptions.h"
#include "model/TimingCurves.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/FilterCatalog.h"
#include "support/ModelFixture.h"
#include "support/UndoRoundTrip.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

EffectEntry effect(const std::string& name, bool audio = false) {
    // The audio key is present only for audio effects; a video effect has no such key rather than
    // a false one.
    EffectEntry entry{{"name", PropertyList(name)}};
    if (audio) entry.set("audio", PropertyList(true));
    return entry;
}

std::vector<std::string> namesOf(const CompositionBaseState& state) {
    std::vector<std::string> names;
    for (const auto& entry : state.effects())
        names.push_back(*entry.find("name")->stringValue());
    return names;
}

class Effects : public test::ModelFixture {
protected:
    void SetUp() override {
        // The catalog goes in before any effect is used, because defaults and attribute names are
        // looked up there.
        installFilterDescriptionCatalog(FilterCatalog::standard());
        object = makeObject(10, 20);
        container()->addObject(object);
        object->enableAnimations();
    }

    // A keyframe at the object time carrying "CIBloom" with the given intensity.
    std::shared_ptr<CompositionRectangularState>
    bloomKeyframe(double time, float intensity, AnimationTimingKind kind = AnimationTimingKind::Linear) {
        auto state = addKeyframe(*object, time, 1.0f, kind);
        state->addEffect(effect("CIBloom"));
        // Comes after the entry is added and before the intensity is set, because filling in the
        // empty values later would overwrite it.
        state->setEmptyEffectValuesForEffectNamed("CIBloom");
        state->setFloatForEffectNamed(intensity, "CIBloom", "inputIntensity");
        return state;
    }

    std::shared_ptr<CompositionRectangularObject> object;
};

TEST_F(Effects, ValuesAreInterpolatedAlongTheEarlierKeyframesCurve) {
    auto first = bloomKeyframe(0, 0);
    bloomKeyframe(2, 1);
    // Keyframes at 0 and 2 hold 0 and 1, and 11 lies halfway between them. Easing in and out is
    // symmetric, so the midpoint stays 0.5 after the curve changes.
    EXPECT_FLOAT_EQ(object->floatForEffectNamed("CIBloom", "inputIntensity", 11), 0.5f);
    first->setAnimationTimingKind(AnimationTimingKind::EaseInOut);
    EXPECT_FLOAT_EQ(object->floatForEffectNamed("CIBloom", "inputIntensity", 11), 0.5f);
    // A quarter of the way along, the eased fraction is 3 x 0.25² - 2 x 0.25³ = 0.1875 - 0.03125 =
    // 0.15625, where a linear curve would give 0.25.
    EXPECT_FLOAT_EQ(object->floatForEffectNamed("CIBloom", "inputIntensity", 10.5), 0.15625f);
    // Beyond the last keyframe, and even beyond the object's end at 20, the last value holds.
    EXPECT_FLOAT_EQ(object->floatForEffectNamed("CIBloom", "inputIntensity", 25), 1.0f) << "after the end";
}

TEST_F(Effects, MissingValuesComeFromTheFirstKeyframeThenTheFilter) {
    auto first = bloomKeyframe(0, 0.25f);
    auto second = addKeyframe(*object, 2);
    // Only the entry is added, without empty values, so this keyframe has nothing of its own to
    // answer with.
    second->addEffect(effect("CIBloom"));
    EXPECT_FLOAT_EQ(second->floatForEffectName("CIBloom", "inputIntensity"), 0.25f);
    EXPECT_FLOAT_EQ(second->floatForEffectName("CIBloom", "inputRadius"), 10.0f) << "the filter default";
    EXPECT_FLOAT_EQ(first->floatForEffectName("CIBloom", "inputRadius"), 10.0f);
    // This state has no ChromaKey entry at all, yet the filter's own default colour still comes
    // back.
    EXPECT_EQ(object->noneAnimationState()->colorForEffectName("ChromaKey", "inputColor"),
              (RGBAColor{0, 1, 0, 1, true}));
}

TEST_F(Effects, MaskIsClampedIntoTheFrame) {
    auto state = bloomKeyframe(0, 0);
    struct Case {
        const char* what;
        Rect requested;
        bool stored;
        Rect expected;
    };
    // In the first case the origin moves from -0.2 to 0 and the width stays 0.5, while the height
    // is cut from 0.7 to the 0.5 left below 1. A width of 0.04 is too small to be kept, so no mask
    // is stored.
    const Case cases[] = {
        {"negative origin and overhang", {-0.2, 0.5, 0.5, 0.7}, true, {0, 0.5, 0.5, 0.5}},
        {"too narrow", {0.1, 0.1, 0.04, 0.5}, false, {}},
        {"inside", {0.25, 0.25, 0.5, 0.5}, true, {0.25, 0.25, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from empty values, so the mask stored by one case cannot answer for the
        // next, which matters for the narrow one.
        state->setEmptyEffectValuesForEffectNamed("CIBloom");
        state->setMaskForEffectNamed(c.requested, "CIBloom");
        bool valid = false;
        const Rect mask = state->maskForEffectNamed("CIBloom", &valid);
        EXPECT_EQ(valid, c.stored);
        if (!c.stored) continue;
        EXPECT_NEAR(mask.origin.x, c.expected.origin.x, 1e-7);
        EXPECT_NEAR(mask.origin.y, c.expected.origin.y, 1e-7);
        EXPECT_NEAR(mask.size.width, c.expected.size.width, 1e-7);
        EXPECT_NEAR(mask.size.height, c.expected.size.height, 1e-7);
    }
    state->setMaskForEffectNamed({0, 0, 1, 1}, "CIBloom");
    EXPECT_FALSE(state->hasMaskForEffectNamed("CIBloom")) << "the whole frame counts as no mask";
}

TEST_F(Effects, AddingAndOrderingEffects) {
    EXPECT_FALSE(object->canAddEffectAtTime(effect("CIEqualizer", true), 10)) << "audio effects are refused";
    EXPECT_TRUE(object->canAddEffectAtTime(effect("CIBloom"), 10));
    object->addEffectAtTime(effect("CIBloom"), 15);
    // Time 18 is far from the keyframe at 5, so the refusal covers the whole object and not just
    // that keyframe.
    EXPECT_FALSE(object->canAddEffectAtTime(effect("CIBloom"), 18)) << "one use per object";
    ASSERT_EQ(object->countOfStates(), 1u);
    auto state = object->objectInStatesAtIndex(0);
    EXPECT_DOUBLE_EQ(state->time(), 5);
    EXPECT_EQ(namesOf(*state), std::vector<std::string>{"CIBloom"});
    // 15.05 is keyframe time 5.05, close enough to 5 to reach the existing keyframe instead of
    // making another.
    object->addEffectAtTime(effect("CIBloom"), 15.05);
    EXPECT_EQ(state->countOfEffects(), 1u) << "a second add does not duplicate the entry";

    state->addEffect(effect("CIGloom"));
    state->addEffect(effect("CIVignette"));
    // The index is the place in the finished list: Bloom leaves the front, the other two move up,
    // and it ends last at 2.
    state->moveEffect("effect_CIBloom", 2);
    EXPECT_EQ(namesOf(*state), (std::vector<std::string>{"CIGloom", "CIVignette", "CIBloom"}));
    state->moveEffect("effect_CIMissing", 0); // logged, nothing changes
    state->removeEffectNamed("effect_CIGloom");
    EXPECT_EQ(namesOf(*state), (std::vector<std::string>{"CIVignette", "CIBloom"}));
    // Vignette was put straight on the keyframe and is not listed, while Bloom, added through the
    // object, is.
    EXPECT_EQ(object->namesOfAllUsedEffects(), std::vector<std::string>{"effect_CIBloom"});
}

TEST_F(Effects, KeyframingAValueCreatesAKeyframeForTheEffect) {
    bloomKeyframe(0, 0);
    // The state used when animation is off gets the effect too, so that the keyed value has a
    // place there as well.
    object->noneAnimationState()->addEffect(effect("CIBloom"));
    object->noneAnimationState()->setEmptyEffectValuesForEffectNamed("CIBloom");
    object->setFloatForEffectNamed(0.75f, "CIBloom", "inputIntensity", 14);
    ASSERT_EQ(object->countOfStates(), 2u);
    auto created = object->objectInStatesAtIndex(1);
    EXPECT_DOUBLE_EQ(created->time(), 4);
    EXPECT_EQ(namesOf(*created), std::vector<std::string>{"CIBloom"});
    EXPECT_FLOAT_EQ(created->floatForEffectName("CIBloom", "inputIntensity"), 0.75f);
    EXPECT_FLOAT_EQ(object->noneAnimationState()->floatForEffectName("CIBloom", "inputIntensity"), 0.75f)
        << "the value survives switching animation off";
    // Keyframe time 4.05 is 0.05 s from the one at 4, so that keyframe's value is replaced.
    object->setFloatForEffectNamed(0.5f, "CIBloom", "inputIntensity", 14.05);
    EXPECT_EQ(object->countOfStates(), 2u) << "a keyframe within 0.1 s takes the value";
    EXPECT_FLOAT_EQ(created->floatForEffectName("CIBloom", "inputIntensity"), 0.5f);
}

TEST_F(Effects, KeyframingAValueNamesTheChangedObjectInEveryPost) {
    bloomKeyframe(0, 0);
    int posts = 0, withoutObject = 0;
    ScopedNotificationObserver observer(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(
            objectChangedNotificationName, container(), [&](const Notification& note) {
                ++posts;
                auto* changed =
                    note.value<std::shared_ptr<CompositionBaseObject>>(compositionChangedObjectKey);
                // Counts a post that carries no object as well as one that names a different
                // object.
                if (!changed || changed->get() != object.get()) ++withoutObject;
            }));
    object->setFloatForEffectNamed(0.4f, "CIBloom", "inputIntensity", 10); // the existing keyframe
    object->setFloatForEffectNamed(0.6f, "CIBloom", "inputIntensity", 15); // a new keyframe
    // Without this the next expectation would also pass if nothing had been posted.
    EXPECT_GT(posts, 0);
    EXPECT_EQ(withoutObject, 0) << "every \"objectChanged\" names its object under \"changedObject\"";
}

TEST_F(Effects, EffectChangesAreUndoneToTheSameArchive) {
    auto state = bloomKeyframe(0, 0);
    state->addEffect(effect("CIGloom"));
    // Ends the setup's changes first, so that the first round trip covers only its own edit.
    settle();
    test::UndoRoundTrip roundTrip(undoManager(), document.objectsContainer());
    // Each edit builds on the state left by the one before. Times 18 and 16 both create keyframes,
    // at 8 and 6, while the later edits change the keyframe at 0.
    roundTrip.check("add at a new time", [&] { object->addEffectAtTime(effect("CIVignette"), 18); });
    roundTrip.check("keyframed value",
                    [&] { object->setFloatForEffectNamed(0.3f, "CIBloom", "inputIntensity", 16); });
    roundTrip.check("value of a keyframe",
                    [&] { state->setFloatForEffectNamed(0.9f, "CIBloom", "inputRadius"); });
    roundTrip.check("mask", [&] { state->setMaskForEffectNamed({0.1, 0.1, 0.5, 0.5}, "CIBloom"); });
    roundTrip.check("centre", [&] { state->setCenterForEffectNamed({0.2, 0.7}, "CIBloom"); });
    // Bloom starts at index 0 with Gloom behind it, so this swaps them; the removal that follows
    // then takes Gloom from the front.
    roundTrip.check("move", [&] { state->moveEffect("effect_CIBloom", 1); });
    roundTrip.check("remove", [&] { state->removeEffectNamed("effect_CIGloom"); });
}

TEST_F(Effects, UnknownFiltersAreSkippedNotFatal) {
    // The count is compared before and after, because failures elsewhere in the same run may
    // already have raised it.
    const int failuresBefore = assertionFailureCount();
    EXPECT_EQ(CompositionBaseObject::filterWithName("CIRetiredFilter"), nullptr);
    EXPECT_TRUE(CompositionBaseObject::floatAttributeNamesForFilterWithName("CIRetiredFilter").empty());
    auto state = bloomKeyframe(0, 0);
    state->addEffect(effect("CIRetiredFilter"));
    state->setEmptyEffectValuesForEffectNamed("CIRetiredFilter");
    state->setFloatForEffectNamed(3, "CIRetiredFilter", "inputAmount");
    auto filled = object->createNewStateForTime(1);
    // The entry is carried into the new state although its filter is unknown, so the effect is not
    // lost from later keyframes.
    EXPECT_TRUE(filled->hasEffectNamed("CIRetiredFilter"));
    EXPECT_EQ(assertionFailureCount(), failuresBefore);
}

TEST_F(Effects, FilterAttributesAndInspectorPanes) {
    EXPECT_EQ(CompositionBaseObject::floatAttributeNamesForFilterWithName("CIColorControls"),
              (std::vector<std::string>{"inputBrightness", "inputContrast", "inputSaturation"}));
    EXPECT_EQ(CompositionBaseObject::floatAttributeNamesForFilterWithName("CIBloom",
                                                                          AttributeNaming::PreferLocalized),
              (std::vector<std::string>{"Intensity", "Radius"}));
    struct Case {
        const char* effect;
        const char* nib;
        const char* controller;
    };
    // The simple panes go by the number of float values: none, one, two or three. ChromaKey has a
    // pane of its own. The controller is the nib name plus "ViewController", except for
    // CIColorInvert, which uses the effect group's controller.
    const Case cases[] = {
        {"CIBloom", "SimpleEffectTwoValues", "SimpleEffectTwoValuesViewController"},
        {"CIColorControls", "SimpleEffectThreeValues", "SimpleEffectThreeValuesViewController"},
        {"CIColorInvert", "SimpleEffectNoValues", "EffectGroupViewController"},
        {"ChromaKey", "ChromaKeySettings", "ChromaKeySettingsViewController"},
        {"CIGaussianBlur", "SimpleEffectOneValue", "SimpleEffectOneValueViewController"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompositionBaseObject::nibNameForEffectNamed(c.effect), c.nib);
        EXPECT_EQ(CompositionBaseObject::classNameForPropertyInspectorForEffectNamed(c.effect), c.controller);
    }
}

} // namespace
} // namespace vtl
