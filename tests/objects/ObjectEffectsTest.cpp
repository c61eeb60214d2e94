// Object effects: masks confining a filter, active effects and end markers, centre and mask
// conversions, the effect order, unknown filters and the removal of an effect.

#include "objects/PictureObjectFixture.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/imaging/FilterRegistry.h"

#include <functional>
#include <limits>

namespace vtl::test {
namespace {

// The entry holds only the filter's name. ChromaKey further down is added this way too and ends up
// with its default values stored, so addEffectAtTime fills in the inputs.
EffectEntry effectNamed(const std::string& name) {
    return EffectEntry{{"name", PropertyList(name)}};
}

class ObjectEffects : public PictureObjectFixture {
protected:
    // Draws whatever `object` points to at the time of the call, without its effects. Tests that
    // replace `object` in a loop therefore get the picture of the new one.
    CIImage picture() { return object->createImageAtTime(request()); }
};

// The picture is read once before any effect is added and then serves as the reference for both
// filters. This works because each new object gets the same 200 × 100 rectangle.
TEST_F(ObjectEffects, AMaskConfinesTheFilterAndLeavesTheRestBitIdentical) {
    const PixelRegion whole{0, 0, 200, 100};
    const Rendered original = pixelsOf(picture(), whole);
    for (const char* name : {"CIColorInvert", "CIGaussianBlur"}) {
        SCOPED_TRACE(name);
        // A new object for each filter, since a second effect on the same object would be drawn
        // together with the first.
        object = add<PictureObject>(0, 10);
        object->setRect(Rect(0, 0, 200, 100), 0);
        object->addEffectAtTime(effectNamed(name), 1);
        // The mask is stored as fractions of the object's size: x 0.25 × 200 = 50, y 0.25 × 100 =
        // 25, width 0.5 × 200 = 100, height 0.5 × 100 = 50.
        object->setMaskForEffectNamed(Rect(0.25, 0.25, 0.5, 0.5), name, 1);
        // Both flags start opposite to the expected answer, so a call that fails to write them is
        // noticed.
        bool valid = false, covers = true;
        EXPECT_EQ(object->normalizedMaskEffect(name, 1, &valid, &covers), Rect(50, 25, 100, 50));
        EXPECT_TRUE(valid);
        EXPECT_FALSE(covers);

        const Rendered out = pixelsOf(object->imageWithFiltersAppliedAtTime(1, picture()), whole);
        int changedInside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                // Half-open bounds: the mask from (50, 25) with size 100 × 50 ends before column
                // 150 and row 75.
                const bool inside = x >= 50 && x < 150 && y >= 25 && y < 75;
                if (!inside) {
                    // Exact equality, without tolerance: compositing the filtered part must not
                    // round the pixels around it. ASSERT stops at the first difference instead of
                    // reporting thousands.
                    ASSERT_EQ(out.at(x, y), original.at(x, y)) << x << ", " << y;
                } else if (out.at(x, y) != original.at(x, y)) {
                    ++changedInside;
                }
            }
        // More than half of the 5000 masked pixels must differ. Not all of them can be required,
        // as a blur leaves evenly coloured areas as they were.
        EXPECT_GT(changedInside, 100 * 50 / 2);
        if (std::string(name) == "CIColorInvert") {
            // (60, 30) lies inside the mask. The colour channel is inverted while alpha stays at
            // 255; an inverted alpha would make the opaque picture transparent.
            const auto p = original.at(60, 30), q = out.at(60, 30);
            EXPECT_EQ(q[0], 255 - p[0]);
            EXPECT_EQ(q[3], 255);
        }
    }
}

TEST_F(ObjectEffects, MasksNearlySpanningTheObjectSpanItAndTheWholeMaskNeedsNoCompositing) {
    object->addEffectAtTime(effectNamed("CIColorInvert"), 1);
    struct Case {
        Rect stored;
        Rect objectSpace;
        bool covers;
    };
    // On the 200 × 100 object, the first mask runs from x = 2 to 198 and is widened to 0 to 200,
    // while y stays at 50 to 100. The second starts at y = 2 and is widened to 0 to 100, with x
    // kept at 40 to 140. Spanning one axis is not covering: `covers` is true only for the mask
    // that fills both.
    for (const Case& c : {Case{Rect(0.01, 0.5, 0.98, 0.5), Rect(0, 50, 200, 50), false},
                          Case{Rect(0.2, 0.02, 0.5, 0.98), Rect(40, 0, 100, 100), false},
                          Case{Rect(0, 0, 1, 1), Rect(0, 0, 200, 100), true}}) {
        object->setMaskForEffectNamed(c.stored, "CIColorInvert", 1);
        // Starts as the wrong answer, so the check fails if the call leaves it untouched. The
        // validity pointer is null here, which the call has to accept.
        bool covers = !c.covers;
        EXPECT_EQ(object->normalizedMaskEffect("CIColorInvert", 1, nullptr, &covers), c.objectSpace);
        EXPECT_EQ(covers, c.covers);
    }
    // The whole mask of the last case is still set, so even the corner pixel must come out
    // inverted.
    const Rendered whole = pixelsOf(object->imageWithFiltersAppliedAtTime(1, picture()));
    EXPECT_EQ(whole.at(0, 0)[0], 255 - pixelsOf(picture()).at(0, 0)[0]);
}

TEST_F(ObjectEffects, EndMarkersSwitchAnEffectOffUntilAKeyframeCarriesItAgain) {
    // With animations on, values set at different times go to keyframes of their own, which the
    // marker needs in order to split the time line.
    object->enableAnimations();
    object->addEffectAtTime(effectNamed("CIBloom"), 0);
    object->setFloatForEffectNamed(0.2f, "CIBloom", "inputIntensity", 0);
    object->setEndMarker(true, "CIBloom", 2);
    EXPECT_TRUE(object->endMarkerForEffectNamed("CIBloom", 2));
    struct Case {
        double time;
        bool active;
    };
    // The marker counts from its own time on: at 1.999 the effect still draws, at 2.0 it is off,
    // and it stays off with no later keyframe to bring it back.
    for (const Case& c : {Case{0.5, true}, Case{1.999, true}, Case{2.0, false}, Case{2.9, false}}) {
        EXPECT_EQ(object->namesOfActiveEffectsAtTime(c.time).size(), c.active ? 1u : 0u) << c.time;
    }
    // A keyframe at 3 that carries the effect ends the gap from there on. At 2.5 the marker at 2
    // is still the one in force.
    object->addEffectAtTime(effectNamed("CIBloom"), 3);
    object->setFloatForEffectNamed(0.9f, "CIBloom", "inputIntensity", 3);
    EXPECT_EQ(object->namesOfActiveEffectsAtTime(2.5).size(), 0u);
    EXPECT_EQ(object->namesOfActiveEffectsAtTime(3).size(), 1u);
    // 2.5 lies between the marked keyframe at 2 and the one at 3. The answer is the later
    // keyframe's 0.9 as it stands, not a mix with the earlier 0.2.
    EXPECT_FLOAT_EQ(object->floatForEffectNamed("CIBloom", "inputIntensity", 2.5), 0.9f)
        << "no blending out of the marked keyframe";

    // This effect starts at 1, between the first bloom keyframe and its marker. So 0.5 has the
    // bloom alone, and 1 has both.
    object->addEffectAtTime(effectNamed("CIColorInvert"), 1);
    EXPECT_EQ(object->namesOfActiveEffectsAtTime(0.5), std::vector<std::string>{"CIBloom"})
        << "an effect whose first keyframe is later starts there";
    EXPECT_EQ(object->namesOfActiveEffectsAtTime(1).size(), 2u);
}

// Each setter takes object space and stores fractions; the getters named "normalized" give object
// space back. The numbers imply a space of 200 × 100: the centre (50, 25) is stored as (0.25,
// 0.25), and the mask (20, 10, 100, 50) as (0.1, 0.1, 0.5, 0.5).
TEST_F(ObjectEffects, CentresAndMasksConvertBetweenStoredAndObjectSpace) {
    object->rectInsteadOfScaling = true;
    object->natural = Size{50, 25};
    object->setRect(Rect(0, 0, 100, 50), 0);
    object->addEffectAtTime(effectNamed("CITwirlDistortion"), 1);
    // No centre has been set yet, so this is the default one, the middle of the 200 × 100 space.
    EXPECT_EQ(object->normalizedCenterForEffect("CITwirlDistortion", 1), (Point{100, 50}));
    EXPECT_TRUE(object->setNormalizedEffectCenter(Point{50, 25}, "CITwirlDistortion", 1));
    EXPECT_EQ(object->centerForEffectAtTime("CITwirlDistortion", 1), (Point{0.25, 0.25}));
    EXPECT_TRUE(object->setNormalizedMask(Rect(20, 10, 100, 50), "CITwirlDistortion", 1));
    EXPECT_EQ(object->maskForEffectAtTime("CITwirlDistortion", 1), Rect(0.1, 0.1, 0.5, 0.5));
    // Here the caller supplies the rectangle. The expected origin is 10 + 0.1 × 100 = 20 and 10 +
    // 0.1 × 50 = 15, offset by the rectangle's own origin.
    EXPECT_EQ(object->normalizedMaskEffectFromRect("CITwirlDistortion", Rect(10, 10, 100, 50), 1),
              Rect(20, 15, 100, 50));

    // An object without a size has nothing to divide by when object space is turned into
    // fractions. The setters must refuse with false and leave the stored centre alone, rather than
    // store an infinity or NaN.
    class ZeroSized : public PictureObject {
    public:
        using PictureObject::PictureObject;
        Rect rectForTime(double) const override { return Rect(); }
    };
    auto zero = add<ZeroSized>(0, 10);
    zero->addEffectAtTime(effectNamed("CITwirlDistortion"), 1);
    const Point before = zero->centerForEffectAtTime("CITwirlDistortion", 1);
    EXPECT_FALSE(zero->setNormalizedEffectCenter(Point{10, 10}, "CITwirlDistortion", 1));
    EXPECT_FALSE(zero->setNormalizedMask(Rect(0, 0, 10, 10), "CITwirlDistortion", 1));
    EXPECT_EQ(zero->centerForEffectAtTime("CITwirlDistortion", 1), before);
}

TEST_F(ObjectEffects, CentreFiltersFollowTheObjectSpaceCentre) {
    object->addEffectAtTime(effectNamed("CITwirlDistortion"), 1);
    object->setFloatForEffectNamed(30, "CITwirlDistortion", "inputRadius", 1);
    auto filter = object->filterWithNameForTime("CITwirlDistortion", 1);
    ASSERT_TRUE(filter);
    EXPECT_EQ(std::get<double>(filter->value("inputRadius")), 30);
    // 0.25 × 200 and 0.5 × 100 put the centre at (50, 50). With radius 30 the twist reaches x = 80
    // at most, so (150, 50) must keep its exact pixel. The changed pixel is taken at (52, 52), a
    // little off the centre, because a rotation leaves the centre itself in place.
    object->setCenterForEffectNamed(Point{0.25, 0.5}, "CITwirlDistortion", 1);
    const Rendered out = pixelsOf(object->imageWithFiltersAppliedAtTime(1, picture()));
    const Rendered in = pixelsOf(picture());
    EXPECT_NE(out.at(52, 52), in.at(52, 52)) << "twisted about (50, 50)";
    EXPECT_EQ(out.at(150, 50), in.at(150, 50)) << "beyond the radius";
}

// Every filter with a centre gets the object's centre in object space, as if set by hand.
TEST_F(ObjectEffects, EveryCentreFilterFollowsTheObjectSpaceCentre) {
    // Counted so that the test cannot pass by skipping every filter, as it would if
    // effectWithNameHasCenter answered false throughout.
    int centreFilters = 0;
    for (const std::string& name : FilterCatalog::standard()->filterNames()) {
        if (!CompositionRectangularObject::effectWithNameHasCenter(name)) continue;
        SCOPED_TRACE(name);
        ++centreFilters;
        object = add<PictureObject>(0, 10);
        object->setRect(Rect(0, 0, 200, 100), 0);
        object->addEffectAtTime(effectNamed(name), 1);
        object->setCenterForEffectNamed(Point{0.25, 0.5}, name, 1);
        // The reference is a filter straight from the registry, given the same picture, defaults
        // and centre as the object's own. The two results are compared byte for byte, so each
        // number must be rounded in the same way first.
        std::unique_ptr<CIFilter> byHand = FilterRegistry::shared().filterWithName(name);
        // Objects keep numbers in single precision.
        for (const FilterAttribute& input : byHand->attributes().inputs)
            if (const double* number = std::get_if<double>(&input.defaultValue))
                byHand->setValue(input.name, double(float(*number)));
        byHand->setValue("inputImage", picture());
        // The stored (0.25, 0.5) on a 200 × 100 object.
        byHand->setValue("inputCenter", CIVector{50, 50});
        // Twenty pixels of margin on every side, so that anything drawn beyond the object shows up
        // in the comparison.
        const PixelRegion region{-20, -20, 240, 140};
        // What the filter spreads beyond the object is cut off at the object's picture.
        EXPECT_EQ(pixelsOf(object->imageWithFiltersAppliedAtTime(1, picture()), region).bytes,
                  pixelsOf(byHand->outputImage().imageByCroppingToRect(picture().extent()), region).bytes);
    }
    EXPECT_GE(centreFilters, 10);
}

// Values a document may hold beyond a filter's range are clamped at render; NaN takes the default.
TEST_F(ObjectEffects, StoredValuesOutsideTheRangeAreClampedAtRender) {
    object->addEffectAtTime(effectNamed("CIPixellate"), 1);
    const FilterAttribute* scale =
        FilterRegistry::shared().attributesOfFilter("CIPixellate")->input("inputScale");
    ASSERT_TRUE(scale && scale->maximum);
    // Draws the same picture with a scale set directly on the filter. It gives the reference for
    // both checks: the maximum for 1e9, the default for NaN.
    auto drawnWithScale = [&](double value) {
        std::unique_ptr<CIFilter> f = FilterRegistry::shared().filterWithName("CIPixellate");
        f->setValue("inputImage", picture());
        f->setValue("inputScale", value);
        f->setValue("inputCenter", CIVector{100, 50}); // the object's default centre
        return pixelsOf(f->outputImage()).bytes;
    };
    // Written straight into the state that holds the values while animations are off, as a loaded
    // document might hold it. The limit then has to come from the render.
    object->noneAnimationState()->replaceEffectValue("CIPixellate", "inputScale", PropertyList(1e9));
    EXPECT_EQ(pixelsOf(object->imageWithFiltersAppliedAtTime(1, picture())).bytes,
              drawnWithScale(*scale->maximum));
    // NaN needs a case of its own, since it compares false with both limits and an ordinary clamp
    // would let it through.
    object->noneAnimationState()->replaceEffectValue("CIPixellate", "inputScale",
                                                     PropertyList(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(pixelsOf(object->imageWithFiltersAppliedAtTime(1, picture())).bytes,
              drawnWithScale(std::get<double>(scale->defaultValue)));
}

// Adding an effect by name alone writes its defaults into the state: a number as a number, a
// colour as a string of four components. The input image is left out, as it is supplied when
// drawing.
TEST_F(ObjectEffects, DefaultsAreStoredAsTheModelStoresValues) {
    object->addEffectAtTime(effectNamed("ChromaKey"), 1);
    const PlistDictionary* values = object->noneAnimationState()->effectValuesForEffectNamed("ChromaKey");
    ASSERT_TRUE(values);
    EXPECT_EQ(values->find("inputThreshold")->numberValue(), 0.1);
    EXPECT_EQ(*values->find("inputColor")->stringValue(), "0 1 0 1");
    EXPECT_FALSE(values->contains("inputImage"));
    EXPECT_EQ(object->localizedNameForEffect("CIGaussianBlur"), "Gaussian Blur");
    EXPECT_TRUE(CompositionRectangularObject::effectWithNameHasCenter("CIZoomBlur"));
    EXPECT_FALSE(CompositionRectangularObject::effectWithNameHasCenter("CIColorInvert"));
}

TEST_F(ObjectEffects, AnUnknownFilterIsSkippedAndTheObjectStillDraws) {
    // The effects go directly into the state, so the list of used effects has to be rebuilt by
    // hand before it knows of them.
    object->noneAnimationState()->addEffect(effectNamed("CINotAFilter"));
    object->noneAnimationState()->addEffect(effectNamed("CIColorInvert"));
    object->recacheNamesOfAllUsedEffects();
    // The list prefixes each filter name with "effect_", and the move and remove calls take that
    // form; calls about one effect's values take the bare name. The unknown filter stays listed
    // although it draws nothing.
    EXPECT_EQ(object->namesOfAllUsedEffects(),
              (std::vector<std::string>{"effect_CINotAFilter", "effect_CIColorInvert"}));
    const std::vector<CIImage> list =
        object->createScaledImagesForTime(request(), BackAndFrontImages::Include);
    ASSERT_EQ(list.size(), 1u);
    // A channel inverted exactly once shows that the chain went on past the unknown filter to the
    // next one.
    EXPECT_EQ(pixelsOf(list[0]).at(10, 10)[1], 255 - pixelsOf(picture()).at(10, 10)[1]);
}

TEST_F(ObjectEffects, TheOrderMovesWithinTheListOnly) {
    for (const char* name : {"CIBloom", "CIGloom", "CIColorInvert"})
        object->addEffectAtTime(effectNamed(name), 1);
    // Closes the set-up, so that the undo below takes back the move and not the adding of the
    // effects.
    settle();
    const std::vector<std::string> start = object->namesOfAllUsedEffects();
    // The first effect cannot go further forward, nor the last further back, and a name not in the
    // list is ignored. None of the three calls may change the order.
    object->moveEffectBy("effect_CIBloom", -1);
    object->moveEffectBy("effect_CIColorInvert", 1);
    object->moveEffectToIndex("effect_CINotThere", 0);
    EXPECT_EQ(object->namesOfAllUsedEffects(), start);
    // The list is derived when a document loads, so undo is checked on the list itself.
    const std::vector<std::string> moved{"effect_CIGloom", "effect_CIColorInvert", "effect_CIBloom"};
    // Two places on from index 0 puts the bloom at the end, and the other two close up.
    object->moveEffectBy("effect_CIBloom", 2);
    endPass();
    EXPECT_EQ(object->namesOfAllUsedEffects(), moved);
    undoManager().undo();
    EXPECT_EQ(object->namesOfAllUsedEffects(), start);
    undoManager().redo();
    EXPECT_EQ(object->namesOfAllUsedEffects(), moved);
    // Moving by index takes the bloom from the last place back to the first, which restores the
    // starting order.
    object->moveEffectToIndex("effect_CIBloom", 0);
    EXPECT_EQ(object->namesOfAllUsedEffects(), start);
}

TEST_F(ObjectEffects, TheUserOrderSurvivesSavingReopeningAndRebuildingTheList) {
    for (const char* name : {"CIBloom", "CIGloom", "CIColorInvert"})
        object->addEffectAtTime(effectNamed(name), 1);
    settle();
    const std::vector<std::string> keyframeOrder = object->namesOfAllUsedEffects();
    // Saves and reads back through the archive. A failed read is reported here and returned as
    // null, which is why the callers assert the result before using it.
    auto reopened = [](const std::shared_ptr<PictureObject>& original) {
        auto decoded = KeyedUnarchiver::unarchive<CompositionRectangularObject>(archiveOf(original));
        EXPECT_TRUE(decoded.ok()) << decoded.error();
        return decoded.ok() ? decoded.value() : nullptr;
    };
    // Never reordered: nothing is stored and the keyframes decide, as in older documents.
    auto plain = reopened(object);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->namesOfAllUsedEffects(), keyframeOrder);

    object->moveEffectToIndex("effect_CIColorInvert", 0);
    const std::vector<std::string> userOrder{"effect_CIColorInvert", "effect_CIBloom", "effect_CIGloom"};
    ASSERT_EQ(object->namesOfAllUsedEffects(), userOrder);
    // The rebuild collects names from the keyframes, which know only the order of adding. The
    // user's order has to be applied on top, or each rebuild would lose it.
    object->recacheNamesOfAllUsedEffects();
    EXPECT_EQ(object->namesOfAllUsedEffects(), userOrder) << "rebuilt from the keyframes";
    auto decoded = reopened(object);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->namesOfAllUsedEffects(), userOrder);
    decoded->recacheNamesOfAllUsedEffects();
    EXPECT_EQ(decoded->namesOfAllUsedEffects(), userOrder) << "as a document does after loading";
    // Saving what was read, reading it again and saving once more must give the same bytes, so the
    // stored order neither grows nor shifts from save to save.
    const PlistBytes saved = archiveOf(decoded);
    auto again = KeyedUnarchiver::unarchive<CompositionRectangularObject>(saved);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(archiveOf(again.value()), saved) << "a re-save is byte-equal";

    // A later effect goes after those the user placed.
    object->addEffectAtTime(effectNamed("CISepiaTone"), 1);
    EXPECT_EQ(object->namesOfAllUsedEffects().back(), "effect_CISepiaTone");
    EXPECT_EQ(object->namesOfAllUsedEffects().front(), "effect_CIColorInvert");
}

// Three keyframes cover the outcomes: the one at 1 holds only the bloom and goes, the one at 3
// stays for its opacity, and the one at 5 stays for the other effect.
TEST_F(ObjectEffects, RemovalKeepsOtherGroupsAndEffectsAndUndoes) {
    object->enableAnimations();
    object->addEffectAtTime(effectNamed("CIBloom"), 1); // a keyframe of its own
    object->addEffectAtTime(effectNamed("CIBloom"), 3);
    keyframeAt(*object, 3)->setOpacity(0.5f); // the same keyframe carries opacity
    object->addEffectAtTime(effectNamed("CIBloom"), 5);
    object->addEffectAtTime(effectNamed("CIGloom"), 5); // and this one another effect
    settle();
    // The count is compared with itself rather than with a fixed number, so keyframes made by
    // switching animations on do not matter.
    const std::size_t keyframes = object->countOfStates();
    // The check leaves the removal applied when it returns; the expectations that follow and the
    // later undo rely on that.
    roundTrip().check("remove", [&] { object->removeEffect("effect_CIBloom"); });
    EXPECT_EQ(object->namesOfAllUsedEffects(), std::vector<std::string>{"effect_CIGloom"});
    ASSERT_EQ(object->countOfStates(), keyframes - 1) << "only the keyframe left with nothing goes";
    for (const auto& state : object->states()) {
        // Both the effect and its values must be gone, as values left without their effect would
        // still be kept in the keyframe.
        EXPECT_FALSE(state->hasEffectNamed("CIBloom"));
        EXPECT_FALSE(state->effectValuesForEffectNamed("CIBloom"));
    }
    EXPECT_FLOAT_EQ(object->opacityForTime(3), 0.5f);
    EXPECT_TRUE(object->states().back()->hasEffectNamed("CIGloom"));
    undoManager().undo();
    EXPECT_EQ(object->namesOfAllUsedEffects(),
              (std::vector<std::string>{"effect_CIBloom", "effect_CIGloom"}));
    EXPECT_EQ(object->namesOfActiveEffectsAtTime(5).size(), 2u);
}

// The list of used effects decides what draws; undo and redo take it along with the keyframes,
// and the user's order with it.
TEST_F(ObjectEffects, UndoAndRedoTakeTheListOfUsedEffectsAlong) {
    struct Case {
        const char* name;
        // May be empty, for cases that start from the bare object; it is tested before the call.
        // Whatever it does is settled first and stays out of the undo step.
        std::function<void(PictureObject&)> prepare;
        std::function<void(PictureObject&)> change;
        // Whether the archive comes back whole (an added effect leaves its default values behind
        // in the keyframe, as a removed one does, which draws nothing).
        bool wholeArchive;
    };
    const Case cases[] = {
        {"added", {}, [](PictureObject& o) { o.addEffectAtTime(effectNamed("CIGaussianBlur"), 1); }, false},
        {"added at a keyframe of its own", [](PictureObject& o) { o.enableAnimations(); },
         [](PictureObject& o) { o.addEffectAtTime(effectNamed("CIGaussianBlur"), 3); }, true},
        {"dropped at a time",
         {},
         [](PictureObject& o) { o.addEffectAtPreciseTime(effectNamed("CIGaussianBlur"), 2, 0.1); },
         false},
        {"reordered",
         [](PictureObject& o) {
             o.addEffectAtTime(effectNamed("CIBloom"), 1);
             o.addEffectAtTime(effectNamed("CIGloom"), 1);
         },
         [](PictureObject& o) { o.moveEffectToIndex("effect_CIGloom", 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object = add<PictureObject>(0, 10);
        if (c.prepare) c.prepare(*object);
        settle();
        const std::vector<std::string> before = object->namesOfAllUsedEffects();
        if (c.wholeArchive) {
            // The archive holds the user's order; undo and redo are checked against it twice over.
            roundTrip().check(c.name, [&] { c.change(*object); });
            // The check leaves the change applied, so it is undone here for the redo that follows
            // the branches.
            undoManager().undo();
        } else {
            c.change(*object);
            endPass();
            // One change has to make exactly one step. If the list were recorded apart from the
            // keyframes, one undo would bring back only half.
            ASSERT_EQ(undoManager().undoStepCount(), 1u);
        }
        // After the first branch this brings the change back. After the second nothing has been
        // undone and the change still stands, so both go on from the changed state.
        undoManager().redo();
        const std::vector<std::string> after = object->namesOfAllUsedEffects();
        // Without a difference between the two lists the rounds below would prove nothing.
        ASSERT_NE(after, before);
        // The second round undoes what a redo has restored, which shows that redo leaves a
        // complete step behind.
        for (int round = 0; round < 2; ++round) {
            undoManager().undo();
            EXPECT_EQ(object->namesOfAllUsedEffects(), before);
            // Comparing only the list would miss a list that no longer matches the keyframes. The
            // number of effects active at 3 must agree with it, 0 or 2 depending on the case.
            EXPECT_EQ(object->namesOfActiveEffectsAtTime(3).size(), before.size());
            undoManager().redo();
            EXPECT_EQ(object->namesOfAllUsedEffects(), after);
        }
    }
}

TEST_F(ObjectEffects, StateAtTimeFindsTheKeyframeInEffect) {
    // Without keyframes there is no state to find, and the result is null.
    EXPECT_EQ(object->stateAtTime(1), nullptr);
    object->enableAnimations();
    auto a = addKeyframe(*object, 1), b = addKeyframe(*object, 2), c = addKeyframe(*object, 4);
    struct Case {
        double time;
        std::shared_ptr<CompositionRectangularState> expected;
    };
    // The keyframe in effect is the last one at or before the time: 1.5 still gives the one at 1,
    // 2 already gives the one at 2, and 9 keeps the one at 4. The same keyframe object is
    // expected, not an equal copy.
    for (const Case& k : {Case{1, a}, Case{1.5, a}, Case{2, b}, Case{3.9, b}, Case{4, c}, Case{9, c}})
        EXPECT_EQ(object->stateAtTime(k.time), k.expected) << k.time;
}

} // namespace
} // namespace vtl::test
