// The transition object: times that follow the overlap of its two objects, the types with their
// filters, presets and panes, stored values, undo, archives (damaged ones included) and the
// frames it draws from the two objects' pictures.

#include "imaging/ImagingTestSupport.h"
#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionTransition.h"
#include "objects/ObjectsFixture.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/ColorTransition.h"
#include "platform/imaging/FilterRegistry.h"
#include "render/FilterCatalog.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace vtl::test {
namespace {

// Both pictures and the rendered region use this one size, so frames from different sources can be
// compared byte for byte without aligning them first.
constexpr int canvasWidth = 160, canvasHeight = 90;

// An opaque picture filling the canvas whose colours depend on the position and on `tint`, so the
// two objects of a transition never share a pixel. Archived with its tint.
class TintedPicture : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    // Has to equal the name the fixture gives to the class registry, because decoding finds the
    // factory for a TintedPicture by that name.
    std::string className() const override { return "TransitionTestPicture"; }
    Size originalSize() const override { return {canvasWidth, canvasHeight}; }
    // Moved as a whole, like the clips of a composition.
    bool alsoWantsEndSetWhenMovingInTime() const override { return true; }
    // The base part goes first and the tint after it; initWithCoder reads back under the same key.
    // Without the tint a decoded picture would come back with tint 0 and its frames would differ
    // from those of the original.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        CompositionRectangularObject::encodeWithCoder(coder);
        coder.encodeInt32("test_tint", tint);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        CompositionRectangularObject::initWithCoder(coder);
        tint = coder.decodeInt32ForKey("test_tint");
    }
    // The bitmap is sized by the request's factors and rounded up: at factors of 0.5 it is 80 by
    // 45. Colours are computed from bitmap pixels, not canvas points, so a reduced picture is not
    // a shrunken copy of the full one. The time in the request is ignored, so an object looks the
    // same at any moment.
    CIImage createImageAtTime(const ObjectImageRequest& request) override {
        const int w = int(std::ceil(canvasWidth * request.xFactor));
        const int h = int(std::ceil(canvasHeight * double(request.yFactor)));
        auto bitmap = std::make_shared<Bitmap>(w, h);
        // Red and green wrap at 256: at x = 80 with tint 40, red is (240 + 40) % 256 = 24. Blue is
        // the bare tint, so pictures tinted 40 and 200 differ in blue at any position, even where
        // red or green happen to agree. Alpha stays 255, which lets the mask test read a 0 as cut
        // away.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bitmap->setPixel(x, y,
                                 {std::uint8_t((x * 3 + tint) % 256), std::uint8_t((y * 5 + tint) % 256),
                                  std::uint8_t(tint), 255});
        return CIImage::imageWithBitmap(bitmap);
    }
    int32_t tint = 0;
};

// Writes what it is told under the transition's keys, so tests can make damaged archives that
// decode as real transitions.
class ForgedTransition : public CompositionTransition {
public:
    using CompositionTransition::CompositionTransition;
    // The base class writes its sound entries first and the forged ones follow under the same
    // keys, so the order matters: the forged value has to be the later one. What is not forged
    // keeps the base class's entry, which leaves the archive damaged in just the chosen places.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        CompositionTransition::encodeWithCoder(coder);
        if (forgeObjects) {
            coder.encodeObject("key_fromObject", ArchivedValue(forgedFrom));
            coder.encodeObject("key_toObject", ArchivedValue(forgedTo));
        }
        if (forgedValues)
            coder.encodeObject("key_renderFilterValues", ArchivedValue::fromPropertyList(*forgedValues));
        if (forgedStart) coder.encodeDouble("key_transitionStartTime", *forgedStart);
    }
    // A separate flag is needed because a null pointer is itself something to forge: with the flag
    // set and forgedTo null, the archive describes a transition without a to-object. With the flag
    // clear, the real objects are archived.
    bool forgeObjects = false;
    std::shared_ptr<CompositionBaseObject> forgedFrom, forgedTo;
    // An empty optional means the base class's entry stands. A NaN start is therefore a value to
    // write, not a sign that nothing was asked for.
    std::optional<PropertyList> forgedValues;
    std::optional<double> forgedStart;
};

// Renders the fixed canvas rectangle whatever the extent of the image, so parts the image does not
// cover still take up bytes and two results line up index by index.
Rendered pixelsOfFrame(const CIImage& image) {
    return render(image, {0, 0, canvasWidth, canvasHeight});
}

// Two empty renders do not count as equal; otherwise a pair of frames that both failed to draw
// would pass a comparison.
bool samePixels(const Rendered& a, const Rendered& b) {
    return !a.bytes.empty() && a.bytes == b.bytes;
}

// The largest difference of one channel between two renders of the same region.
int largestDifference(const Rendered& a, const Rendered& b) {
    // 256 is one more than two 8-bit channels can differ by, so empty or mismatched renders fail
    // whatever upper limit a caller sets.
    if (a.bytes.empty() || a.bytes.size() != b.bytes.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        largest = std::max(largest, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
    return largest;
}

class Transitions : public ObjectsFixture {
protected:
    // Puts one from-object, one to-object and the transition over their overlap into the
    // container. The filters, the description catalogue and the archive class are in place before
    // the objects are made, and the renderer is built once the container is filled.
    Transitions() {
        registerBuiltinFilters();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        // The factory makes a bare picture without a container; its rectangle, times and tint
        // arrive afterwards through initWithCoder. Without this entry a decoded document could not
        // produce TintedPicture objects again.
        ArchiveClassRegistry::shared().registerClass(
            "TransitionTestPicture", "CompositionRectangularObject",
            [] { return std::static_pointer_cast<Archivable>(makeModelObject<TintedPicture>(nullptr)); });
        // The sink captures this fixture and writes to its log, so it must not outlive the
        // fixture. The earlier sink is kept to be put back by the destructor.
        previousSink_ = setLogSink([this](std::string_view line) { log.emplace_back(line); });
        container()->setCanvasSize({canvasWidth, canvasHeight});
        // The from-object started at 4 s and ends at 12 s; the to-object starts at 10 s.
        from = add<TintedPicture>(4, 12);
        from->tint = 40;
        to = add<TintedPicture>(10, 20);
        to->tint = 200;
        transition = CompositionTransition::transitionWithObjects(from, to, container());
        container()->addObject(transition);
        renderer = std::make_unique<VTLObjectsContainerRenderer>(document.objectsContainer());
        settle();
        // Cleared last, so that lines logged while setting up do not enter the counts the tests
        // make.
        log.clear();
    }
    // The destructor's body runs before the members are destroyed, so the sink is detached while
    // the log still exists. Lines logged as the objects go away then reach the earlier sink
    // instead of a dead vector.
    ~Transitions() override { setLogSink(previousSink_); }

    // The request borrows the fixture's renderer by raw pointer, so it must not be kept beyond the
    // test. A test that draws objects of a decoded container has to replace the renderer with one
    // made for that container.
    ObjectImageRequest requestAt(double time) {
        ObjectImageRequest r;
        r.compositionTime = time;
        r.renderer = renderer.get();
        return r;
    }
    // Asks the transition for its image directly, without consulting needsToDrawAtTime, so a test
    // can also request frames before or after the overlap.
    Rendered frameAt(double time) { return pixelsOfFrame(transition->createImageAtTime(requestAt(time))); }
    Rendered pictureOf(CompositionRectangularObject& object, double time) {
        return pixelsOfFrame(object.createImageAtTime(requestAt(time)));
    }

    // The container decoded from its archive.
    std::shared_ptr<CompositionObjectsContainer> decodedContainer() {
        const PlistBytes bytes = archiveOf(document.objectsContainer());
        auto decoded = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes);
        // An EXPECT is used because an ASSERT returns without a value and cannot stand in a
        // function that returns one. A failed decode yields null, so callers assert the result
        // before using it. The error text is evaluated only when the expectation fails.
        EXPECT_TRUE(decoded.ok()) << decoded.error();
        return decoded.ok() ? decoded.value() : nullptr;
    }
    template <typename T>
    static std::vector<std::shared_ptr<T>> objectsOf(const CompositionObjectsContainer& c) {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& object : c.objects())
            if (auto typed = std::dynamic_pointer_cast<T>(object)) found.push_back(typed);
        return found;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one, since the comparison
    // yields 0 or 1.
    int logLinesWith(const std::string& text) const {
        int count = 0;
        for (const std::string& line : log)
            count += line.find(text) != std::string::npos;
        return count;
    }

    std::shared_ptr<TintedPicture> from, to;
    std::shared_ptr<CompositionTransition> transition;
    std::unique_ptr<VTLObjectsContainerRenderer> renderer;
    std::vector<std::string> log;

private:
    LogSink previousSink_;
};

// A manual dissolve of the two pictures followed by a blur, for the blur dissolve.
CIImage blurredMix(const CIImage& source, const CIImage& target, double time, double radius) {
    auto dissolve = CIFilter::filterWithName("CIDissolveTransition");
    dissolve->setValue("inputImage", source);
    dissolve->setValue("inputTargetImage", target);
    dissolve->setValue("inputTime", time);
    auto blur = CIFilter::filterWithName("CIGaussianBlur");
    blur->setValue("inputImage", dissolve->outputImage());
    blur->setValue("inputRadius", radius);
    return blur->outputImage();
}

TEST_F(Transitions, EdgeCasesOfTimesSettingsAndCopies) {
    struct Case {
        const char* what;
        std::function<void()> check;
    };
    // The lambdas reach `from`, `to` and `transition` through the fixture, not through copies, so
    // they see the fresh objects that the loop below assigns before it runs a case.
    const std::vector<Case> cases{
        {"an overlap from 10 s to 12 s",
         [&] {
             // The stored times are local to different objects. The start counts from the
             // from-object's start, 10 − 4 = 6, and the end counts from the to-object's start, 12
             // − 10 = 2. So an end smaller than the start is normal here.
             EXPECT_DOUBLE_EQ(transition->transitionStartTime(), 6);
             EXPECT_DOUBLE_EQ(transition->transitionEndTime(), 2);
             EXPECT_DOUBLE_EQ(transition->transitionStartTimeInGlobalTime(), 10);
             EXPECT_DOUBLE_EQ(transition->transitionEndTimeInGlobalTime(), 12);
             EXPECT_DOUBLE_EQ(transition->startTime(), 10);
             EXPECT_DOUBLE_EQ(transition->endTime(), 12);
             // Both ends of the overlap belong to the transition: it draws at exactly 10 and
             // exactly 12, but not 0.01 s outside them.
             for (double t : {10.0, 11.0, 12.0})
                 EXPECT_TRUE(transition->needsToDrawAtTime(t)) << t;
             for (double t : {9.99, 12.01})
                 EXPECT_FALSE(transition->needsToDrawAtTime(t)) << t;
             EXPECT_DOUBLE_EQ(transition->progressAtTime(11), 0.5);
             EXPECT_EQ(transition->rectForTime(11), Rect(0, 0, canvasWidth, canvasHeight));
             EXPECT_EQ(from->toTransition(), transition);
             EXPECT_EQ(to->fromTransition(), transition);
         }},
        {"a move of the to-object under 0.01 s changes nothing, a longer one is followed",
         [&] {
             // The to-object moves by 0.005 s, under the threshold, and the transition keeps its
             // old times. The next move puts it at 10.5: the local start becomes 10.5 − 4 = 6.5
             // and the local end 12 − 10.5 = 1.5, while the global end stays at 12 because the
             // from-object did not move.
             to->setStartTime(vtl::test::timeMoveKey(), 10.005);
             EXPECT_DOUBLE_EQ(transition->startTime(), 10);
             EXPECT_DOUBLE_EQ(transition->transitionEndTime(), 2);
             to->setStartTime(vtl::test::timeMoveKey(), 10.5);
             EXPECT_DOUBLE_EQ(transition->startTime(), 10.5);
             EXPECT_DOUBLE_EQ(transition->transitionStartTime(), 6.5);
             EXPECT_DOUBLE_EQ(transition->transitionEndTime(), 1.5);
             EXPECT_DOUBLE_EQ(transition->transitionEndTimeInGlobalTime(), 12);
         }},
        {"a blur dissolve blurs by its radius halfway and not at all at its ends",
         [&] {
             transition->setTransitionType(int32_t(TransitionType::BlurDissolve));
             EXPECT_EQ(transition->helperFilterValueForKey("inputRadius").numberValue(), 20.0);
             const CIImage a = from->createImageAtTime(requestAt(11)),
                           b = to->createImageAtTime(requestAt(11));
             // The wide blur of a whole frame runs on a reduced copy, within a level or two.
             EXPECT_LE(largestDifference(frameAt(11), pixelsOfFrame(blurredMix(a, b, 0.5, 20))), 2);
             // The same tolerance has to fail against the unblurred mix. Without this check, a
             // frame with no blur at all could slip through the comparison above if the blur
             // changed little.
             EXPECT_GT(largestDifference(frameAt(11), pixelsOfFrame(blurredMix(a, b, 0.5, 0))), 2);
             // The ends are compared exactly, without a tolerance, so neither a trace of blur nor
             // of the other picture may remain there.
             EXPECT_TRUE(samePixels(frameAt(10), pictureOf(*from, 10)));
             EXPECT_TRUE(samePixels(frameAt(12), pictureOf(*to, 12)));
         }},
        {"pasted settings change the type and values in one undoable step",
         [&] {
             // The source of the settings has no from- or to-object and is not added to the
             // container; the settings describe the look alone and can be taken from such a
             // transition.
             auto other = makeModelObject<CompositionTransition>(container());
             other->setTransitionType(int32_t(TransitionType::CopyMachine));
             other->setFilterValue(PropertyList(120.0), "inputWidth");
             other->setFilterValue(PropertyList("1 0 0 1"), "inputColor");
             const PlistDictionary settings = other->serializedSettings();
             // The expectations that follow read the pasted state, so they depend on the check
             // leaving the operation applied when it has finished.
             roundTrip().check("paste", [&] { transition->configureFromSerializedSettings(settings); });
             EXPECT_EQ(transition->transitionType(), int32_t(TransitionType::CopyMachine));
             EXPECT_EQ(transition->filterValueForKey("inputWidth").numberValue(), 120.0);
             EXPECT_EQ(transition->filterValues(), other->filterValues());
         }},
        {"a copy carries the look but no objects",
         [&] {
             transition->setTransitionType(int32_t(TransitionType::Ripple));
             transition->setFilterValue(PropertyList(30.0), "inputWidth");
             // The mode is a state of the transition itself, not an argument of the archiving, so
             // it has to go back to Full straight after. Left on Copy, later archives of this
             // transition would lack its two objects.
             transition->setSerializationMode(SerializationMode::Copy);
             const PlistBytes bytes = archiveOf(transition);
             transition->setSerializationMode(SerializationMode::Full);
             EXPECT_EQ(describeArchive(bytes).find("key_fromObject"), std::string::npos);
             auto decoded = KeyedUnarchiver::unarchive<CompositionTransition>(bytes);
             ASSERT_TRUE(decoded.ok()) << decoded.error();
             EXPECT_FALSE(decoded.value()->fromObject());
             EXPECT_FALSE(decoded.value()->toObject());
             EXPECT_EQ(decoded.value()->transitionType(), int32_t(TransitionType::Ripple));
             // By now the mode is Full again, and copy() still yields a transition without
             // objects. The caller does not have to set the mode before copying.
             auto copy = std::dynamic_pointer_cast<CompositionTransition>(transition->copy());
             ASSERT_TRUE(copy);
             EXPECT_FALSE(copy->fromObject());
             EXPECT_EQ(copy->filterValues(), transition->filterValues());
             EXPECT_EQ(from->toTransition(), transition) << "copying leaves the original's links";
         }},
        {"objects that no longer overlap lose their transition",
         [&] {
             transition->removeIfNecessary();
             EXPECT_TRUE(container()->containsObject(transition.get())) << "they still overlap";
             // The from-object now ends at 9 and the to-object starts at 10, a gap of 1 s. Removal
             // has to clear both objects' links as well, or they would go on leaving time for a
             // transition that is gone.
             from->setEndTime(vtl::test::timeMoveKey(), 9);
             transition->removeIfNecessary();
             EXPECT_FALSE(container()->containsObject(transition.get()));
             EXPECT_FALSE(from->toTransition());
             EXPECT_FALSE(to->fromTransition());
             EXPECT_TRUE(transition->isInvalidated());
         }},
        {"a transition without length has happened; progress stays within 0 … 1",
         [&] {
             // Unclamped, the progress at 3 s would be (3 − 10) / 2 = −3.5 and at 30 s it would be
             // 10; the results are held to 0 and 1.
             EXPECT_EQ(transition->progressAtTime(3), 0);
             EXPECT_EQ(transition->progressAtTime(30), 1);
             // The to-object now starts exactly where the from-object ends, so the duration is 0
             // and the usual division has no meaning. Progress is then 1 at any of the times
             // tried, even at 11 s, before the two meet.
             to->setStartTime(vtl::test::timeMoveKey(), 12);
             EXPECT_DOUBLE_EQ(transition->transitionDuration(), 0);
             for (double t : {11.0, 12.0, 13.0})
                 EXPECT_EQ(transition->progressAtTime(t), 1) << t;
             EXPECT_TRUE(samePixels(frameAt(12), pictureOf(*to, 12)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new trio is made for each case, so no case depends on what an earlier one did to
        // times, type or links. An earlier case may already have removed the transition, so this
        // call also meets one that the container no longer holds. The old pictures stay in the
        // container.
        container()->removeObject(transition.get());
        from = add<TintedPicture>(4, 12);
        from->tint = 40;
        to = add<TintedPicture>(10, 20);
        to->tint = 200;
        transition = CompositionTransition::transitionWithObjects(from, to, container());
        container()->addObject(transition);
        settle();
        c.check();
    }
}

TEST_F(Transitions, GlobalSettersKeepToTheirLimitsAndValidationClamps) {
    struct Setter {
        bool start;
        double time;
        double expectedStart, expectedEnd;
    };
    // A time outside the overlap of 10 to 12 s, or one that is not finite, is refused and the
    // stored value stays; it is not moved to the nearest limit. Start 10.5 becomes 10.5 − 4 = 6.5
    // and end 11.5 becomes 11.5 − 10 = 1.5, while 9.9 and 12.5 leave 6 and 2 as they were.
    const Setter setters[] = {
        {true, 10.5, 6.5, 2},  {true, 9.9, 6, 2},  {true, 12.5, 6, 2},  {true, NAN, 6, 2},
        {false, 11.5, 6, 1.5}, {false, 9.5, 6, 2}, {false, 12.5, 6, 2}, {false, INFINITY, 6, 2},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(testing::Message() << (s.start ? "start " : "end ") << s.time);
        // Both values are put back before a setter runs, so that a refused time shows as exactly 6
        // and 2 and not as what the previous row left behind.
        transition->setTransitionStartTime(6);
        transition->setTransitionEndTime(2);
        if (s.start)
            transition->setTransitionStartTimeInGlobalTime(s.time);
        else
            transition->setTransitionEndTimeInGlobalTime(s.time);
        EXPECT_DOUBLE_EQ(transition->transitionStartTime(), s.expectedStart);
        EXPECT_DOUBLE_EQ(transition->transitionEndTime(), s.expectedEnd);
    }
    // The limits come from the objects and not from the transition's present times: the start may
    // go up to the from-object's end, the end down to the to-object's start.
    EXPECT_DOUBLE_EQ(transition->latestGlobalStartTime(), 12);
    EXPECT_DOUBLE_EQ(transition->earliestGlobalEndTime(), 10);

    // From-object 4 … 12 (8 s), to-object 10 … 20 (10 s).
    struct Validation {
        double start, end, validStart, validEnd;
    };
    // Unlike the global setters, validation clamps. 9 and 11 come down to the objects' lengths, 8
    // and 10, and negative or NaN values become 0. For {7, 0} the start is 4 + 7 = 11 in global
    // time and the end 10 + 0 = 10, before it, so the end is raised to 1, which is 11 as well.
    const Validation validations[] = {
        {6, 2, 6, 2}, {-1, -1, 0, 0}, {9, 11, 8, 10}, {7, 0, 7, 1}, {NAN, NAN, 0, 0},
    };
    for (const Validation& v : validations) {
        // The function corrects its arguments in place, so it works on copies and the table keeps
        // the inputs for the failure messages.
        double start = v.start, end = v.end;
        transition->validateTransitionStartEnd(start, end);
        EXPECT_DOUBLE_EQ(start, v.validStart) << v.start << " " << v.end;
        EXPECT_DOUBLE_EQ(end, v.validEnd) << v.start << " " << v.end;
    }
}

TEST_F(Transitions, EachTypeHasItsFiltersPresetsAndPanes) {
    struct Case {
        int32_t type;
        const char* render;
        const char* helper;
        const char* pane; // after the general pane
    };
    // The last two rows lie just outside the known types 0 to 7, one on either side. Such a type
    // is kept as set: it has the general pane but no filters, so its image is null.
    const Case cases[] = {
        {0, "CIDissolveTransition", nullptr, nullptr},
        {1, "CICopyMachineTransition", nullptr, "CopyMachineTransition.nib"},
        {2, "CIPageCurlTransition", "CIColorControls", "CurlTransition.nib"},
        {3, "CIRippleTransition", nullptr, "RippleTransition.nib"},
        {4, "ColorTransition", nullptr, "ColorTransitionSettings.nib"},
        {5, "CIBarsSwipeTransition", nullptr, "BarSwipeTransition.nib"},
        {6, "CIDissolveTransition", "CIGaussianBlur", "BlurDissolveTransition.nib"},
        {7, "CIPageCurlWithShadowTransition", "CIColorControls", "CurlWithShadowTransition.nib"},
        {8, nullptr, nullptr, nullptr},
        {-1, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        transition->setTransitionType(c.type);
        std::vector<std::string> panes{"TransitionProperties.nib"};
        if (c.pane) panes.push_back(c.pane);
        EXPECT_EQ(transition->propertyNames(), panes);
        CompositionTransition::Filters filters = transition->filtersForRendering();
        if (!c.render) {
            EXPECT_FALSE(filters.render);
            EXPECT_TRUE(transition->createImageAtTime(requestAt(11)).isNull())
                << "unknown types draw nothing";
            continue;
        }
        ASSERT_TRUE(filters.render);
        EXPECT_EQ(filters.render->name(), c.render);
        // A missing helper is compared as an empty name, so a helper that should not exist fails
        // here as surely as one with the wrong name.
        EXPECT_EQ(filters.helper ? filters.helper->name() : std::string(), c.helper ? c.helper : "");
        // std::get throws if the filter holds another kind of value, so a preset stored as text
        // fails the test too.
        auto number = [](const CIFilter& f, const char* key) { return std::get<double>(f.value(key)); };
        if (c.type == 2 || c.type == 7) {
            EXPECT_NEAR(number(*filters.render, "inputAngle"), 1.0471976, 1e-7);
            EXPECT_EQ(number(*filters.render, "inputRadius"), 100);
            EXPECT_EQ(number(*filters.helper, "inputSaturation"), 0.22);
            EXPECT_EQ(number(*filters.helper, "inputBrightness"), -0.35);
            EXPECT_EQ(number(*filters.helper, "inputContrast"), 0.25);
        }
        if (c.type == 2 || c.type == 3) {
            EXPECT_FALSE(std::get<CIImage>(filters.render->value("inputShadingImage")).isEmpty())
                << "lit by the shine";
        }
        if (c.type == 6) {
            EXPECT_EQ(transition->helperFilterValueForKey("inputRadius").numberValue(), 20.0);
        }
        EXPECT_FALSE(transition->createImageAtTime(requestAt(11)).isNull());
    }
}

// Each type shows exactly the from-object's picture at its start and the to-object's at its end.
TEST_F(Transitions, FramesRunFromTheFromObjectToTheToObject) {
    // The references are drawn by the objects themselves, so the comparisons below do not rest on
    // the transition's own drawing.
    const Rendered first = pictureOf(*from, 10), last = pictureOf(*to, 12);
    for (int32_t type = 0; type < 8; ++type) {
        SCOPED_TRACE(type);
        transition->setTransitionType(type);
        EXPECT_TRUE(samePixels(frameAt(10), first));
        EXPECT_TRUE(samePixels(frameAt(12), last));
        EXPECT_FALSE(samePixels(frameAt(11), first));
    }
    // The dissolve halfway is the mix of the two.
    transition->setTransitionType(int32_t(TransitionType::Dissolve));
    const Rendered half = frameAt(11);
    ASSERT_FALSE(half.bytes.empty());
    int worst = 0;
    // Comparing twice the frame with the sum of the pictures avoids rounding a halved value. In
    // blue, 40 and 200 mix to 120, and 240 − 40 − 200 = 0; a frame of 121 gives 2, which is why
    // the limit of 2 stands for one level.
    for (std::size_t i = 0; i < half.bytes.size(); ++i)
        worst = std::max(worst, std::abs(2 * half.bytes[i] - first.bytes[i] - last.bytes[i]));
    EXPECT_LE(worst, 2) << "within one level of the mix";
}

// A masked object takes part cut by its mask, placed on the canvas as the object itself is.
TEST_F(Transitions, AMaskedObjectIsCutByItsMask) {
    // The mask lasts from 0 to 30 s, beyond the whole overlap, so its own times play no part in
    // the result. Its rectangle covers 10 to 50 across and 10 to 40 down.
    auto mask = add<TintedPicture>(0, 30);
    mask->setRect(Rect(10, 10, 40, 30), 0);
    container()->establishMaskRelation(mask, from);
    // The object's own image comes back uncut even though it has a mask; the cutting happens when
    // the transition takes the object in. That makes the plain picture a fair reference for the
    // pixels inside the mask.
    const Rendered start = frameAt(10), picture = pictureOf(*from, 10);
    ASSERT_FALSE(start.bytes.empty());
    EXPECT_EQ(start.at(20, 20), picture.at(20, 20)) << "inside the mask";
    // (49, 39) is the last pixel inside the mask and (9, 9) the nearest one outside its first
    // corner, so together they catch a shift by a single pixel.
    EXPECT_EQ(start.at(49, 39), picture.at(49, 39));
    EXPECT_EQ(start.alpha(100, 60), 0) << "outside the mask";
    EXPECT_EQ(start.alpha(9, 9), 0);
    EXPECT_TRUE(samePixels(frameAt(12), pictureOf(*to, 12))) << "the to-object has no mask";
}

// The curl's back is the from-object's picture through the colour controls of the type's helper.
TEST_F(Transitions, CurlBackIsTheColourControlledFromPicture) {
    transition->setTransitionType(int32_t(TransitionType::PageCurl));
    // A roll small enough to show its back on this small canvas halfway.
    transition->setFilterValue(PropertyList(12.0), "inputRadius");
    const CIImage a = from->createImageAtTime(requestAt(11)), b = to->createImageAtTime(requestAt(11));
    // The expected frame is built by hand from the same two images. The pixels must match exactly,
    // so the presets set here have to keep the values that the transition gives its filters for
    // this type.
    auto controls = CIFilter::filterWithName("CIColorControls");
    controls->setValue("inputImage", a);
    controls->setValue("inputSaturation", 0.22);
    controls->setValue("inputBrightness", -0.35);
    controls->setValue("inputContrast", 0.25);
    auto curl = CIFilter::filterWithName("CIPageCurlTransition");
    curl->setValue("inputImage", a);
    curl->setValue("inputTargetImage", b);
    curl->setValue("inputBacksideImage", controls->outputImage());
    // The shading image is taken from the transition itself, so the two frames share the same
    // shine and the comparison turns on the back of the page.
    curl->setValue("inputShadingImage", transition->filtersForRendering().render->value("inputShadingImage"));
    curl->setValue("inputAngle", 1.0471976);
    curl->setValue("inputRadius", 12.0);
    curl->setValue("inputExtent", CIVector{0, 0, canvasWidth, canvasHeight});
    // The progress at 11 s in an overlap from 10 to 12 s.
    curl->setValue("inputTime", 0.5);
    EXPECT_TRUE(samePixels(frameAt(11), pixelsOfFrame(curl->outputImage())));
    // Swapping in the untreated picture must change the frame. This shows that the back is visible
    // at this moment; if it were hidden, the equality above would hold for any back.
    curl->setValue("inputBacksideImage", a);
    EXPECT_FALSE(samePixels(frameAt(11), pixelsOfFrame(curl->outputImage())))
        << "the back is not the plain picture";
}

TEST_F(Transitions, ValuesStayAcrossTypesAndUnsoundValuesKeepTheDefault) {
    transition->setTransitionType(int32_t(TransitionType::CopyMachine));
    EXPECT_EQ(transition->filterValueForKey("inputWidth").numberValue(), 200.0) << "the default";
    EXPECT_EQ(*transition->filterValueForKey("inputColor").stringValue(),
              effectColorText(RGBAColor::device(0.6, 1, 1, 1)));
    transition->setFilterValue(PropertyList(120.0), "inputWidth");
    transition->setFilterValue(PropertyList("[0 0 50 40]"), "inputExtent");
    EXPECT_EQ(*transition->filterValueForKey("inputExtent").stringValue(), "[0 0 50 40]");

    transition->setTransitionType(int32_t(TransitionType::Dissolve));
    // Stored values and values in force are two things. The dictionary keeps entries from earlier
    // types, while filterValueForKey answers only for inputs the present type's filter has.
    // Switching back therefore brings the 120 into force again, as the rendering filter shows.
    EXPECT_TRUE(transition->filterValues().contains("inputWidth")) << "kept under the earlier type";
    EXPECT_TRUE(transition->filterValueForKey("inputWidth").isNone()) << "the dissolve has no width";
    EXPECT_FALSE(transition->createImageAtTime(requestAt(11)).isNull());
    transition->setTransitionType(int32_t(TransitionType::CopyMachine));
    EXPECT_EQ(std::get<double>(transition->filtersForRendering().render->value("inputWidth")), 120);

    // From the inspector, an archive or the pasteboard alike: the value is refused, the default stays.
    transition->setFilterValue(PropertyList(200.0), "inputWidth");
    // The width was just set to 200, the same number as its default, so reading the width alone
    // cannot tell a kept value from a reset one. Comparing the whole dictionary with this snapshot
    // shows that the stored entries were left as they were.
    const PlistDictionary before = transition->filterValues();
    PlistDictionary unsound;
    // Five entries, each unsound in its own way: NaN, infinity, a NaN inside a colour, text where
    // a number belongs and an infinite extent. One log line is expected for each, hence the count
    // of 5 below.
    unsound.set("inputWidth", PropertyList(NAN));
    unsound.set("inputOpacity", PropertyList(INFINITY));
    unsound.set("inputColor", PropertyList("1 nan 0 1"));
    unsound.set("inputAngle", PropertyList("wide"));
    unsound.set("inputExtent", PropertyList("[0 0 inf 4]"));
    PlistDictionary settings;
    settings.set("transitionType", PropertyList(std::int64_t(1)));
    settings.set("filterValues", PropertyList(unsound));
    transition->configureFromSerializedSettings(settings);
    EXPECT_EQ(transition->filterValues(), before);
    EXPECT_EQ(transition->filterValueForKey("inputWidth").numberValue(), 200.0);
    EXPECT_EQ(logLinesWith("Refused the transition value"), 5);
    // Comes after the log count so that it cannot affect the five. A refused helper value leaves
    // nothing to read for its key.
    transition->setHelperFilterValue(PropertyList(NAN), "inputRadius");
    EXPECT_TRUE(transition->helperFilterValueForKey("inputRadius").isNone());
}

TEST_F(Transitions, TheColourOfColourTransitionsIsOneForTheProgram) {
    transition->setTransitionType(int32_t(TransitionType::Color));
    transition->setFilterValue(PropertyList("1 0 0 1"), "transitionColor");
    EXPECT_EQ(ColorTransition::transitionColor(), CIColor(1, 0, 0, 1));
    // The program's colour is changed behind the transition's back, while the transition still
    // stores red. Drawing leaves the green in place, but decoding an archive of this document
    // applies the stored red.
    ColorTransition::setTransitionColor(CIColor(0, 1, 0, 1));
    EXPECT_FALSE(frameAt(11).bytes.empty());
    EXPECT_EQ(ColorTransition::transitionColor(), CIColor(0, 1, 0, 1)) << "drawing a frame never sets it";
    ASSERT_TRUE(decodedContainer());
    EXPECT_EQ(ColorTransition::transitionColor(), CIColor(1, 0, 0, 1)) << "decoding sets it";
    // The colour is static and outlives the fixture, so it is put back to white; otherwise the
    // result of later tests in the same program would depend on the order they run in.
    ColorTransition::setTransitionColor(CIColor(1, 1, 1, 1));
}

TEST_F(Transitions, DrawingWritesNothingOfTheModel) {
    transition->setTransitionType(int32_t(TransitionType::PageCurl));
    // Closes the step begun by the type change before the archive and the step count are taken, so
    // that change cannot be mistaken for something drawing did.
    endPass();
    const PlistBytes before = archiveOf(document.objectsContainer());
    const std::size_t steps = undoManager().undoStepCount();
    // 9 and 13 lie outside the overlap: drawing out of range must leave the model alone as well.
    for (double t : {9.0, 10.0, 10.5, 11.0, 12.0, 13.0})
        EXPECT_FALSE(frameAt(t).bytes.empty());
    // Anything that drawing had left pending gets its chance to land in the model or the undo
    // stack before the two are compared.
    endPass();
    EXPECT_EQ(archiveOf(document.objectsContainer()), before);
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

TEST_F(Transitions, EachTypeRoundTripsThroughTheArchive) {
    struct Case {
        int32_t type;
        const char* key;
        PropertyList value;
    };
    // Types 0 and 6 have no key of their own here; type 6 stores its value in the helper filter
    // and is handled inside the loop.
    const Case cases[] = {
        {0, nullptr, {}},
        {1, "inputColor", PropertyList("0.25 0.5 1 1")},
        {2, "inputRadius", PropertyList(40.0)},
        {3, "inputScale", PropertyList(-20.0)},
        {4, "transitionColor", PropertyList("0 0 1 1")},
        {5, "inputBarOffset", PropertyList(25.0)},
        {6, nullptr, {}},
        {7, "inputShadowAmount", PropertyList(0.3)},
    };
    // One transition goes through all the types, and stored values outlive a change of type. The
    // later archives therefore also carry the entries of earlier rows, and the dictionaries
    // compared below grow as the loop runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        transition->setTransitionType(c.type);
        if (c.key) transition->setFilterValue(c.value, c.key);
        if (c.type == 6) transition->setHelperFilterValue(PropertyList(35.0), "inputRadius");
        const Rendered quarter = frameAt(10.5), half = frameAt(11);
        const PlistBytes bytes = archiveOf(document.objectsContainer());
        auto decoded = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        // Equal bytes mean that decoding neither lost nor added anything and that the order of
        // writing is stable, which field-by-field checks could not show.
        EXPECT_EQ(archiveOf(decoded.value()), bytes) << "re-archived byte for byte";
        auto transitions = objectsOf<CompositionTransition>(*decoded.value());
        ASSERT_EQ(transitions.size(), 1u);
        const auto& copy = transitions.front();
        EXPECT_EQ(copy->transitionType(), c.type);
        EXPECT_EQ(copy->filterValues(), transition->filterValues());
        EXPECT_EQ(copy->helperFilterValues(), transition->helperFilterValues());
        if (c.key) {
            EXPECT_EQ(copy->filterValueForKey(c.key), transition->filterValueForKey(c.key));
        }
        ASSERT_TRUE(copy->fromObject() && copy->toObject());
        EXPECT_EQ(std::dynamic_pointer_cast<CompositionRectangularObject>(copy->fromObject())->toTransition(),
                  copy);
        VTLObjectsContainerRenderer decodedRenderer(decoded.value());
        // The pairs hold pointers to the two renders, which saves copying their pixels into the
        // list.
        for (const auto& [time, expected] : {std::pair{10.5, &quarter}, std::pair{11.0, &half}}) {
            ObjectImageRequest request = requestAt(time);
            // The decoded objects belong to another container, so they have to be drawn with the
            // renderer made for it and not with the fixture's.
            request.renderer = &decodedRenderer;
            EXPECT_TRUE(samePixels(pixelsOfFrame(copy->createImageAtTime(request)), *expected)) << time;
        }
    }
    // The type 4 row changed the colour shared by the whole program, so it is returned to white.
    ColorTransition::setTransitionColor(CIColor(1, 1, 1, 1));
}

// Damaged documents: the transition goes (one log line), the rest opens, nothing keeps a link to
// it; links that the transition does not return are cleared.
TEST_F(Transitions, DecodingDropsTransitionsWithBrokenLinks) {
    // Built with the container but not added to it, so an archive can name this object although it
    // is not among the composition's objects.
    auto outside = makeModelObject<TintedPicture>(container());
    auto forged = makeModelObject<ForgedTransition>(container());
    container()->addObject(forged);
    // Lies at 30 to 40 s, far from the overlap at 10 to 12 s, so it does not disturb the sound
    // transition beside it.
    auto spare = add<TintedPicture>(30, 40);
    struct Case {
        const char* what;
        std::function<void()> forge;
    };
    const std::vector<Case> cases{
        {"missing its to-object", [&] { forged->forgedFrom = spare; }},
        {"joining an object to itself", [&] { forged->forgedFrom = forged->forgedTo = spare; }},
        {"joining an object to a transition",
         [&] { forged->forgedFrom = spare, forged->forgedTo = transition; }},
        {"naming an object outside the composition",
         [&] { forged->forgedFrom = spare, forged->forgedTo = outside; }},
        {"joining an object another transition joins",
         [&] { forged->forgedFrom = from, forged->forgedTo = spare; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forged->forgeObjects = true;
        // Both pointers are cleared first, so the one that a case leaves unset is truly missing
        // and not left over from the case before.
        forged->forgedFrom = forged->forgedTo = nullptr;
        c.forge();
        // The objects named point at the forged transition, as a consistent archive would have them.
        spare->setToTransition(forged);
        log.clear();
        auto decoded = decodedContainer();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(logLinesWith("A transition of the document"), 1);
        auto transitions = objectsOf<CompositionTransition>(*decoded);
        ASSERT_EQ(transitions.size(), 1u) << "only the sound transition stays";
        const auto& kept = transitions.front();
        EXPECT_EQ(std::dynamic_pointer_cast<CompositionRectangularObject>(kept->fromObject())->toTransition(),
                  kept);
        EXPECT_EQ(std::dynamic_pointer_cast<CompositionRectangularObject>(kept->toObject())->fromTransition(),
                  kept);
        // Checks the links in both directions on the decoded objects, including the one from
        // `spare` to the forged transition that was archived with it.
        for (const auto& object : objectsOf<CompositionRectangularObject>(*decoded)) {
            for (const auto& link : {object->toTransition(), object->fromTransition()})
                EXPECT_TRUE(!link || link == kept) << "no link to the dropped transition";
        }
        // A track lists transitions among its clips, so a dropped transition has to leave the
        // tracks as well as the list of objects.
        for (const auto& track : decoded->tracks())
            for (const auto& clip : track->clips())
                EXPECT_TRUE(!clip->isTransition() || clip == kept);
        spare->setToTransition(nullptr);
    }

    // A sound transition makes its objects' links point back and clears those of others.
    container()->removeObject(forged.get());
    // Sets up links that contradict a sound transition: the from-object no longer points to it,
    // and `spare` claims it without being one of its objects. Decoding trusts the transition's own
    // two objects and corrects the links to suit.
    from->setToTransition(nullptr);
    spare->setFromTransition(transition);
    auto decoded = decodedContainer();
    ASSERT_TRUE(decoded);
    auto kept = objectsOf<CompositionTransition>(*decoded).at(0);
    auto decodedFrom = std::dynamic_pointer_cast<CompositionRectangularObject>(kept->fromObject());
    EXPECT_EQ(decodedFrom->toTransition(), kept);
    // After decoding, the to-object is the one picture that may have a transition leading into it,
    // so the claim made by `spare` must be gone.
    for (const auto& object : objectsOf<TintedPicture>(*decoded))
        if (object != kept->toObject()) {
            EXPECT_FALSE(object->fromTransition());
        }
}

TEST_F(Transitions, DecodedValuesThatAreNotFiniteKeepTheDefaults) {
    auto forged = makeModelObject<ForgedTransition>(container());
    auto a = add<TintedPicture>(30, 38), b = add<TintedPicture>(36, 44);
    // The objects are set properly and forgeObjects stays false, so the links in the archive are
    // sound and the transition survives decoding. Only the filter values and the start time are
    // damaged. The objects overlap from 36 to 38 s.
    forged->setFromObject(a);
    forged->setToObject(b);
    forged->setTransitionType(int32_t(TransitionType::BarsSwipe));
    container()->addObject(forged);
    forged->forgedValues = PropertyList(
        PlistDictionary{{"inputWidth", PropertyList(NAN)}, {"inputBarOffset", PropertyList(12.0)}});
    forged->forgedStart = NAN;
    auto decoded = decodedContainer();
    ASSERT_TRUE(decoded);
    for (const auto& t : objectsOf<CompositionTransition>(*decoded)) {
        // Decoding turns the forged transition into an ordinary one, so it is told from the
        // fixture's by its type.
        if (t->transitionType() != int32_t(TransitionType::BarsSwipe)) continue;
        // Unsound entries are dropped one at a time: the width falls back to its default of 30,
        // while the 12 stored beside it is kept.
        EXPECT_EQ(t->filterValueForKey("inputWidth").numberValue(), 30.0);
        EXPECT_EQ(t->filterValueForKey("inputBarOffset").numberValue(), 12.0);
        EXPECT_TRUE(std::isfinite(t->transitionStartTime()));
    }
}

TEST_F(Transitions, EveryModelMoveOfEitherObjectKeepsTheTransitionOnTheOverlap) {
    struct Case {
        const char* what;
        std::function<void()> move;
        double start, end; // the overlap afterwards
    };
    // The expected range runs from the to-object's start to the from-object's end. Moving the
    // to-object by −1 gives 9 to 12. Moving everything that begins after 9.5 s by 1 shifts only
    // the to-object, to 11; from 3 s by 2, both objects move, giving 12 to 14.
    const std::vector<Case> cases{
        {"the to-object moved earlier as a whole",
         [&] { to->moveSnapStartTimeByTimeValue(vtl::test::timeMoveKey(), -1); }, 9, 12},
        {"the to-object moved later as a whole",
         [&] { to->moveSnapStartTimeByTimeValue(vtl::test::timeMoveKey(), 1.5); }, 11.5, 12},
        {"the from-object moved later as a whole",
         [&] { from->moveSnapStartTimeByTimeValue(vtl::test::timeMoveKey(), 1); }, 10, 13},
        {"the to-object placed by its start", [&] { to->moveSnapStartTimeTo(vtl::test::timeMoveKey(), 11); },
         11, 12},
        {"both times of the from-object set together",
         [&] { from->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 11); }, 10, 11},
        {"the container moving everything from 9.5 s",
         [&] { container()->moveAllObjectsBeginningAfter(vtl::test::timeMoveKey(), 9.5, 1); }, 11, 12},
        {"the container moving everything from 3 s",
         [&] { container()->moveAllObjectsBeginningAfter(vtl::test::timeMoveKey(), 3, 2); }, 12, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roundTrip().check(c.what, c.move);
        EXPECT_DOUBLE_EQ(transition->startTime(), c.start);
        EXPECT_DOUBLE_EQ(transition->endTime(), c.end);
        EXPECT_DOUBLE_EQ(transition->transitionStartTimeInGlobalTime(), c.start);
        EXPECT_DOUBLE_EQ(transition->transitionEndTimeInGlobalTime(), c.end);
        // The objects draw up to the transition and the transition across the whole overlap.
        EXPECT_TRUE(from->needsToDrawAtTime(c.start - 0.05));
        EXPECT_FALSE(from->needsToDrawAtTime(c.start + 0.05));
        EXPECT_TRUE(to->needsToDrawAtTime(c.end + 0.05));
        EXPECT_FALSE(to->needsToDrawAtTime(c.end - 0.05));
        EXPECT_TRUE(transition->needsToDrawAtTime((c.start + c.end) / 2));
        // A single undo has to restore the object and the transition together, as both changed in
        // one step. It also returns the overlap to 10 to 12 s, which the next case's expected
        // times assume.
        undoManager().undo();
        EXPECT_DOUBLE_EQ(transition->transitionStartTimeInGlobalTime(), 10) << "undone";
        EXPECT_DOUBLE_EQ(transition->transitionEndTimeInGlobalTime(), 12) << "undone";
        settle();
    }
}

TEST_F(Transitions, ATransitionWhoseObjectsComeApartIsRemovedInTheSameStep) {
    struct Case {
        const char* what;
        std::function<void()> move;
    };
    // Each move leaves a gap: the to-object starts at 13 or 15 s after the first two, against an
    // end at 12, and in the last the from-object ends at 9, against a start at 10.
    const std::vector<Case> cases{
        {"the to-object moved past the from-object's end",
         [&] { to->moveSnapStartTimeByTimeValue(vtl::test::timeMoveKey(), 3); }},
        {"the container moving the to-object away",
         [&] { container()->moveAllObjectsBeginningAfter(vtl::test::timeMoveKey(), 9.5, 5); }},
        {"the from-object ending early", [&] { from->setEndTime(vtl::test::timeMoveKey(), 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roundTrip().check(c.what, c.move);
        EXPECT_FALSE(container()->containsObject(transition.get()));
        EXPECT_EQ(from->toTransition(), nullptr);
        EXPECT_EQ(to->fromTransition(), nullptr);
        // Each object draws exactly its own time again; nothing blends across the gap.
        EXPECT_TRUE(from->needsToDrawAtTime(from->snapEndTime() - 0.05));
        EXPECT_FALSE(from->needsToDrawAtTime(from->snapEndTime() + 0.05));
        EXPECT_TRUE(to->needsToDrawAtTime(to->snapStartTime() + 0.05));
        EXPECT_FALSE(to->needsToDrawAtTime(to->snapStartTime() - 0.05));
        // One undo must bring back the moved object, the transition in the container and the links
        // on both sides; a transition restored without its links would leave the objects drawing
        // through the overlap.
        undoManager().undo();
        EXPECT_TRUE(container()->containsObject(transition.get())) << "undone";
        EXPECT_EQ(from->toTransition(), transition);
        EXPECT_EQ(to->fromTransition(), transition);
        EXPECT_DOUBLE_EQ(transition->transitionStartTimeInGlobalTime(), 10);
        EXPECT_DOUBLE_EQ(transition->transitionEndTimeInGlobalTime(), 12);
        settle();
    }
}

TEST_F(Transitions, SplittingTheFromObjectHandsTheTransitionToTheLaterPieceInOneStep) {
    transition->setTransitionType(int32_t(TransitionType::BlurDissolve));
    transition->setHelperFilterValue(PropertyList(12.0), "inputRadius");
    // Moved off the overlap's own start of 10 s on purpose: a transition merely rebuilt from the
    // overlap would start at 10, so 10.5 proves that the chosen start was carried over.
    transition->setTransitionStartTimeInGlobalTime(10.5);
    settle();
    // Taken before the split, because afterwards another transition object stands in for this one.
    const PropertyList settings(transition->serializedSettings());
    ObjectList pieces;
    roundTrip().check("split before the transition",
                      [&] { pieces = container()->splitObjects(vtl::test::timeMoveKey(), {from}, 7); });
    ASSERT_EQ(pieces.size(), 2u);
    auto* later = dynamic_cast<CompositionRectangularObject*>(pieces[1].get());
    ASSERT_NE(later, nullptr);
    EXPECT_DOUBLE_EQ(from->endTime(), 7);
    EXPECT_DOUBLE_EQ(later->startTime(), 7);
    EXPECT_DOUBLE_EQ(later->endTime(), 12);
    EXPECT_EQ(from->toTransition(), nullptr);
    EXPECT_FALSE(container()->containsObject(transition.get()));
    // A different object from the old transition, which has just been found missing from the
    // container. Its local start has to be worked out anew: 10.5 s was 6.5 into the old
    // from-object but is 3.5 into the piece that starts at 7 s.
    auto moved = std::dynamic_pointer_cast<CompositionTransition>(later->toTransition());
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(container()->containsObject(moved.get()));
    EXPECT_EQ(moved->toObject(), to);
    EXPECT_EQ(to->fromTransition(), moved);
    EXPECT_DOUBLE_EQ(moved->transitionStartTimeInGlobalTime(), 10.5) << "the user's start stays";
    EXPECT_DOUBLE_EQ(moved->transitionEndTimeInGlobalTime(), 12);
    EXPECT_EQ(PropertyList(moved->serializedSettings()), settings);

    undoManager().undo();
    EXPECT_TRUE(container()->containsObject(transition.get()));
    EXPECT_EQ(from->toTransition(), transition);
    EXPECT_EQ(to->fromTransition(), transition);
    EXPECT_DOUBLE_EQ(from->endTime(), 12);
    EXPECT_DOUBLE_EQ(transition->transitionStartTimeInGlobalTime(), 10.5);
    EXPECT_DOUBLE_EQ(transition->transitionEndTimeInGlobalTime(), 12);
}

TEST_F(Transitions, EveryUndoableChangeUndoesAndRedoes) {
    auto third = add<TintedPicture>(3, 11);
    auto fourth = add<TintedPicture>(10.5, 18);
    settle();
    struct Case {
        const char* what;
        std::function<void()> operation;
    };
    // There is no reset between the cases, so they build on one another and their order counts.
    // Each time set differs from the one before, such as 10.25 after 6.5 + 4 = 10.5, so there is a
    // real change to undo. Removing the transition comes last, as the other operations need it.
    const std::vector<Case> cases{
        {"transitionStartTime", [&] { transition->setTransitionStartTime(6.5); }},
        {"transitionEndTime", [&] { transition->setTransitionEndTime(1.5); }},
        {"start in global time", [&] { transition->setTransitionStartTimeInGlobalTime(10.25); }},
        {"end in global time", [&] { transition->setTransitionEndTimeInGlobalTime(11.75); }},
        {"fromObject", [&] { transition->setFromObject(third); }},
        {"toObject", [&] { transition->setToObject(fourth); }},
        {"transitionType", [&] { transition->setTransitionType(int32_t(TransitionType::Ripple)); }},
        {"blur dissolve type with its stored radius",
         [&] { transition->setTransitionType(int32_t(TransitionType::BlurDissolve)); }},
        {"a new filter value", [&] { transition->setFilterValue(PropertyList(0.25), "inputTime"); }},
        {"a helper value", [&] { transition->setHelperFilterValue(PropertyList(12.0), "inputRadius"); }},
        {"removing the transition", [&] { transition->remove(); }},
    };
    for (const Case& c : cases)
        roundTrip().check(c.what, c.operation);
}

} // namespace
} // namespace vtl::test
