// The configuration sheet's logic: the inspectors it builds and their rules, presets through the
// inspectors, the preview loop, on-canvas choices, the hot key's redo, the bubble callbacks, OK and
// Cancel, and the preview processor.

#include "SnippetBuilderTestSupport.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetAttributeInspectorAngle.h"
#include "snippets/SnippetAttributeInspectorBackgroundColor.h"
#include "snippets/SnippetAttributeInspectorColor.h"
#include "snippets/SnippetAttributeInspectorFrame.h"
#include "snippets/SnippetAttributeInspectorHotkey.h"
#include "snippets/SnippetAttributeInspectorNumber.h"
#include "snippets/SnippetAttributeInspectorPoint.h"
#include "snippets/SnippetAttributeInspectorText.h"
#include "snippets/SnippetAttributeInspectorTiming.h"
#include "snippets/SnippetAttributeInspectorTitle.h"
#include "snippets/SnippetAttributeInspectorTrack.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetPointDragGeometry.h"
#include "snippets/SnippetPresets.h"
#include "snippets/SnippetPreviewLoop.h"
#include "snippets/VTLSnippetsProcessor.h"
#include "support/TimeMoveKeyForTests.h"

#include <cmath>
#include <limits>

namespace vtl::test {
namespace {

// A host that records what inspectors report, for inspectors tested alone.
class RecordingInspectorHost final : public SnippetInspectorHost {
public:
    // The angle inspector takes its distance from this size, so the positions expected in its test
    // depend on the 1280 × 720 below.
    Size snippetCanvasSize() const override { return canvas; }
    void inspectorChangedValue(SnippetAttributeInspector&, const std::string& keyPath) override {
        changes.push_back(keyPath);
    }
    void inspectorWillStartConfiguringKey(SnippetAttributeInspector&, const std::string&) override {}
    void inspectorDoneConfiguringKey(SnippetAttributeInspector&, const std::string&) override {}
    void performInspectorAction(SnippetSheetAction action, SnippetAttributeInspector&) override {
        actions.push_back(action);
    }
    bool beginChoiceForInspector(SnippetAttributeInspector&, const std::string&) override {
        return grantsChoice;
    }
    void setSnippetDuration(double seconds) override { durations.push_back(seconds); }
    void numberChanged(SnippetAttributeInspector&) override { ++numberChanges; }

    Size canvas{1280, 720};
    std::vector<std::string> changes;
    std::vector<SnippetSheetAction> actions;
    std::vector<double> durations;
    int numberChanges = 0;
    bool grantsChoice = true;
};

// The state has no owning object, which is enough for an inspector tested alone. The cast gives
// the null owner its pointer type.
std::shared_ptr<CompositionRectangularState> looseState(const Rect& rect) {
    auto state = makeModelObject<CompositionRectangularState>(static_cast<CompositionBaseObject*>(nullptr));
    state->setRect(rect);
    return state;
}

// Adds nothing to the shared fixture; it gives the sheet's tests a suite of their own.
class SnippetSheetLogic : public SnippetBuilderFixture {};

TEST_F(SnippetSheetLogic, InspectorsFollowTheAttributeOrderWithTheTitleFirst) {
    build("bubbles_0", snippetSmallCanvas);
    std::vector<std::string> keys;
    for (const auto& inspector : controller->inspectors())
        keys.push_back(inspector->serializationKey());
    // The same strings serve as keys in a preset's dictionary and for
    // inspectorWithSerializationKey(), so a change to a name or its number affects presets and the
    // lookups in the tests below too.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "SnippetAttributeInspectorTitle_1", "SnippetAttributeInspectorNumber_1",
                        "SnippetAttributeInspectorText_1", "SnippetAttributeInspectorFont_1",
                        "SnippetAttributeInspectorFrame_1", "SnippetAttributeInspectorPoint_1",
                        "SnippetAttributeInspectorTiming_1"}));
    // The list holds base pointers, so the cast checks that the first inspector really is a title
    // and does not merely carry a title's key.
    const auto* title =
        dynamic_cast<const SnippetAttributeInspectorTitle*>(controller->inspectors()[0].get());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->title(), "bubbles_0");
    // This is the value of the snippet's number attribute; setting the number inspector to 3 turns
    // it into 3, as the bubble test below shows.
    EXPECT_EQ(controller->temporarySnippetInt(), 6);
}

TEST_F(SnippetSheetLogic, TheExclusiveSnippetHidesTheDocumentInThePreview) {
    auto existing = makeObject(0, 10);
    container()->addObject(existing);
    // Each round has a new sheet over the same document, so the flag is the one thing that differs
    // between them.
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        VTLSnippetController sheet;
        sheet.setDocument(&document);
        sheet.setInsertTime(0);
        SnippetConfiguration configuration;
        configuration.object =
            makeModelObject<CompositionRectangularObject>(static_cast<CompositionObjectsContainer*>(nullptr));
        // The object runs from 0 to 4 and the existing one from 0 to 10. They overlap, so when the
        // existing one is absent from the preview the flag is the reason and not the time.
        configuration.object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        configuration.objectsAreExclusive = exclusive;
        sheet.configureWithDictionaries({configuration});
        // The document's objects come first and the snippet's after them, and the comparison
        // includes that order.
        const ObjectList expected =
            exclusive ? ObjectList{configuration.object} : ObjectList{existing, configuration.object};
        EXPECT_EQ(sheet.previewObjects(), expected);
        // Ends the sheet before the next round, which again expects to find only the existing
        // object in the document.
        sheet.cancel();
    }
}

TEST(SnippetPreviewLoopTiming, WrapsExactlyAtTheEndAndRestartsFromTheStart) {
    double now = 100;
    // The loop reads its time from this function, which returns the local variable, so the test
    // moves the clock by assigning to it and never has to wait.
    SnippetPreviewLoop loop([&now] { return now; });
    loop.setMaxTime(14);
    loop.start(10);
    struct Step {
        double now;
        double shown;
        bool wrapped;
    };
    // The loop runs from 10 to 14, four seconds, and started when the clock stood at 100. At 101
    // it shows 10 + 1 = 11. At 104 it would reach 14, so it shows 10 instead: the end itself is
    // never shown. From there it counts anew, so 104.5 gives 10.5 and 108 wraps again.
    for (const Step step : {Step{101, 11, false}, Step{103.98, 13.98, false}, Step{104, 10, true},
                            Step{104.5, 10.5, false}, Step{108, 10, true}, Step{108.02, 10.02, false}}) {
        SCOPED_TRACE(step.now);
        now = step.now;
        // tick() has to come before lastTickWrapped(), which speaks of the latest tick. The
        // tolerance takes up rounding in sums such as 103.98 - 100 + 10.
        EXPECT_NEAR(loop.tick(), step.shown, 1e-9);
        EXPECT_EQ(loop.lastTickWrapped(), step.wrapped);
    }
}

// The previous state's origin is the state's own origin, (100, 50), moved by d against the angle:
// x = 100 - d × cos and y = 50 + d × sin. With d = 720 that gives (-620, 50) at 0°, (100, 770) at
// 90° and (820, 50) at 180°.
TEST(SnippetAngleInspector, ThePreviousStateStandsTheSmallerCanvasSideAwayAlongTheAngle) {
    struct Case {
        float degrees;
        Point previous;
    };
    // 1280 × 720: d = 720. 0° puts it to the left, 90° above (y grows).
    for (const Case c : {Case{0, {100 - 720, 50}}, Case{90, {100, 50 + 720}}, Case{180, {100 + 720, 50}}}) {
        SCOPED_TRACE(c.degrees);
        RecordingInspectorHost host;
        auto state = looseState(Rect{{100, 50}, {40, 30}});
        auto previous = looseState(Rect{{0, 0}, {40, 30}});
        SnippetAttributeInspectorAngle angle(state, &host);
        angle.setPreviousState(previous);
        // A change is what moves the neighbour; start from another angle.
        angle.setRotation(c.degrees + 10);
        // The step to the other angle was reported as well. Clearing it leaves exactly one report,
        // that of the change under test.
        host.changes.clear();
        angle.setRotation(c.degrees);
        // The sine and cosine of such angles are not exact, for instance the cosine at 90° is not
        // quite 0, and it is multiplied by 720; hence the wide tolerance.
        EXPECT_NEAR(previous->rect().origin.x, c.previous.x, 1e-3);
        EXPECT_NEAR(previous->rect().origin.y, c.previous.y, 1e-3);
        EXPECT_EQ(previous->rect().size, (Size{40, 30})) << "only the position follows";
        EXPECT_EQ(host.changes.size(), 1u);
    }
}

TEST(SnippetColorInspector, EachChangeReachesThePreviousStateAndEveryTwin) {
    RecordingInspectorHost host;
    auto state = looseState(Rect{});
    auto previous = looseState(Rect{});
    // The twins are held as plain observable objects, so the inspector must reach them through the
    // key path. The test casts them back to read the colour.
    std::vector<std::shared_ptr<ObservableObject>> twins;
    for (int i = 0; i < 3; ++i)
        twins.push_back(looseState(Rect{}));
    SnippetAttributeInspectorColor color(state, &host);
    // Names the property that a change is written to, in the state as well as in the previous
    // state and the twins, so it is set before the first colour.
    color.setObserveKeyPath("backgroundColor");
    color.setPreviousState(previous);
    color.setStatesToSetKeyPathIn(twins);
    // Two colours in a row show that the others keep following after the first change. The second
    // has an alpha of 0.5, so a copy that dropped the alpha would be noticed.
    for (const RGBAColor wanted : {RGBAColor::device(1, 0, 0), RGBAColor::device(0.2, 0.4, 0.6, 0.5)}) {
        color.setColor(wanted);
        EXPECT_EQ(previous->backgroundColor(), wanted);
        for (const auto& twin : twins)
            EXPECT_EQ(std::static_pointer_cast<CompositionRectangularState>(twin)->backgroundColor(), wanted);
    }
}

TEST_F(SnippetSheetLogic, TimingMovesTheEndAndTheLoopTogetherAndRefusesBadDurations) {
    // The snippet is inserted at 2, not at 0, so that a duration taken for an end time shows up: 6
    // seconds must end at 2 + 6 = 8.
    build("ticker_0", snippetSmallCanvas, 2);
    SnippetAttributeInspectorTiming* timing = nullptr;
    for (const auto& inspector : controller->inspectors())
        if (auto* found = dynamic_cast<SnippetAttributeInspectorTiming*>(inspector.get())) timing = found;
    ASSERT_TRUE(timing);
    const auto& text = controller->temporaryObject1();
    ASSERT_TRUE(timing->setDuration(6));
    EXPECT_DOUBLE_EQ(text->endTime(), 8);
    EXPECT_DOUBLE_EQ(controller->maxTime(), 8);
    // The object's end, the sheet's maximum and the loop's maximum are three separate values. If
    // one stayed behind, the preview would wrap too early or run past the snippet.
    EXPECT_DOUBLE_EQ(controller->previewLoop().maxTime(), 8);
    // NaN is listed because any comparison with it is false, so a bare test for "too short" would
    // let it through. A refusal must leave both the end and the maximum at 8.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.1, -1.0}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(timing->setDuration(bad));
        EXPECT_DOUBLE_EQ(text->endTime(), 8);
        EXPECT_DOUBLE_EQ(controller->maxTime(), 8);
    }
    // The limit itself is allowed: 0.25 is accepted, while the 0.1 above was refused.
    EXPECT_TRUE(timing->setDuration(0.25)) << "the shortest a snippet may be";
}

TEST(SnippetPointDragGeometryTest, ThePointStopsAtTheCompositionsEdgeInTheViewer) {
    // The rectangle covers x from 40 to 680 and y from 20 to 380.
    const Rect shown{{40, 20}, {640, 360}};
    struct Case {
        Point dragged;
        Point kept;
    };
    // Each axis is limited by itself: (-50, 100) becomes (40, 100) with its y untouched, and (900,
    // 500) ends in the corner (680, 380). A point on the edge, such as (680, 20), stays where it
    // is.
    for (const Case c : {Case{{100, 100}, {100, 100}}, Case{{-50, 100}, {40, 100}},
                         Case{{900, 500}, {680, 380}}, Case{{680, 20}, {680, 20}}}) {
        EXPECT_EQ(clampedPointDragPosition(c.dragged, shown), c.kept);
    }
    const PointDragRings rings = pointDragRings(Size{800, 400}, 2);
    EXPECT_DOUBLE_EQ(rings.whiteOuterDiameter, 200);
    // The red ring is 4/7 of the white one, about 114.29, which has no exact binary form; the
    // other two diameters are whole numbers and are compared more strictly.
    EXPECT_NEAR(rings.redOuterDiameter, 200.0 * 4 / 7, 1e-9);
    EXPECT_DOUBLE_EQ(rings.innerDiameter, 40);
}

TEST(SnippetInspectorPresets, ValuesGoBackExactlyAndKindsThatStoreNothingStayOut) {
    RecordingInspectorHost host;
    auto state = looseState(Rect{{1, 2}, {3, 4}});
    SnippetAttributeInspectorFrame frame(state, &host);
    // The fractions .5, .25 and .125 are exact in binary, so the way through text and back can be
    // compared for equality without a tolerance.
    const Rect stored{{12.5, 7.25}, {333.125, 100}};
    ASSERT_TRUE(frame.configureWithData(PropertyList(stringFromRect(stored))));
    EXPECT_EQ(state->rect(), stored);
    EXPECT_EQ(*frame.configuredData().stringValue(), stringFromRect(stored));

    // Works without a state: the point is held by the inspector itself and read back from it.
    SnippetAttributeInspectorPoint point(nullptr, &host);
    ASSERT_TRUE(point.configureWithData(PropertyList("{10.5, 20}")));
    EXPECT_EQ(point.point(), (Point{10.5, 20}));

    struct BadValue {
        SnippetPresetInspector* inspector;
        PropertyList value;
    };
    SnippetAttributeInspectorColor color(looseState(Rect{}), &host);
    color.setObserveKeyPath("backgroundColor");
    // In turn: a number where text is expected, a rectangle without its size, text that is no
    // point, a colour with components missing, and a complete colour whose red is 2. In the last
    // one the other three components are in order, so red alone is the reason for the refusal.
    for (const BadValue& bad :
         {BadValue{&frame, PropertyList(5)}, BadValue{&frame, PropertyList("{1, 2}")},
          BadValue{&point, PropertyList("nowhere")}, BadValue{&color, PropertyList::dictionary({{"red", 1}})},
          BadValue{&color,
                   PropertyList::dictionary({{"red", 2}, {"green", 0}, {"blue", 0}, {"alpha", 1}})}}) {
        EXPECT_FALSE(bad.inspector->configureWithData(bad.value));
    }
    // Two of the refused values went to this inspector after the good one, so the stored rectangle
    // must have survived both.
    EXPECT_EQ(state->rect(), stored) << "a wrong form changes nothing";

    SnippetAttributeInspectorTitle title(&host);
    SnippetAttributeInspectorText text(nullptr, &host);
    SnippetAttributeInspectorHotkey hotkey(nullptr, &host);
    SnippetAttributeInspectorTrack track(nullptr, &host);
    SnippetAttributeInspectorBackgroundColor background(nullptr, &host);
    frame.setSerializationKey("SnippetAttributeInspectorFrame_1");
    point.setSerializationKey("SnippetAttributeInspectorPoint_1");
    // Five of the seven kinds store nothing and are left out. The two that remain keep the order
    // of this list, frame before point.
    const std::vector<const SnippetPresetInspector*> all = {&title, &text,       &frame, &hotkey,
                                                            &track, &background, &point};
    EXPECT_EQ(
        SnippetPresetStore::presetSerializationKeys(all),
        (std::vector<std::string>{"SnippetAttributeInspectorFrame_1", "SnippetAttributeInspectorPoint_1"}));
}

// A preset is checked as a whole before it touches the sheet. If one entry cannot be used, the
// usable ones next to it must not be applied either.
TEST_F(SnippetSheetLogic, APresetAppliesAllOrNothingThroughTheSheet) {
    build("ticker_0", snippetSmallCanvas);
    auto* color = dynamic_cast<SnippetAttributeInspectorColor*>(
        controller->inspectorWithSerializationKey("SnippetAttributeInspectorColor_1"));
    auto* timing = dynamic_cast<SnippetAttributeInspectorTiming*>(
        controller->inspectorWithSerializationKey("SnippetAttributeInspectorTiming_1"));
    ASSERT_TRUE(color && timing);
    const RGBAColor colorBefore = color->color().value_or(RGBAColor{});
    const double durationBefore = timing->duration();

    PlistDictionary wrongForm;
    wrongForm.set("name", PropertyList("Mixed"));
    // This entry is good by itself. If entries were applied one after the other, the colour would
    // already be green when the timing's text is refused.
    wrongForm.set("SnippetAttributeInspectorColor_1", snippetColorPresetValue(RGBAColor::device(0, 1, 0)));
    wrongForm.set("SnippetAttributeInspectorTiming_1", PropertyList("long"));
    PlistDictionary unknownKeys;
    unknownKeys.set("name", PropertyList("Other"));
    // The key matches none of the sheet's inspectors, so there is nothing to apply, and that
    // counts as a refusal and not as an empty success.
    unknownKeys.set("SnippetAttributeInspectorAngle_4", PropertyList(3));
    for (const PlistDictionary* refused : {&wrongForm, &unknownKeys}) {
        EXPECT_FALSE(controller->applyPreset(*refused));
        EXPECT_EQ(color->color(), colorBefore);
        EXPECT_DOUBLE_EQ(timing->duration(), durationBefore);
    }

    PlistDictionary good;
    good.set("name", PropertyList("Green"));
    good.set("SnippetAttributeInspectorColor_1", snippetColorPresetValue(RGBAColor::device(0, 1, 0)));
    good.set("SnippetAttributeInspectorTiming_1", PropertyList(5.5));
    ASSERT_TRUE(controller->applyPreset(good));
    EXPECT_EQ(color->color(), RGBAColor::device(0, 1, 0));
    // Read from the object and not from the inspector, to show that the preset's 5.5 seconds went
    // all the way through to the snippet.
    EXPECT_DOUBLE_EQ(controller->temporaryObject1()->duration(), 5.5);
}

// One snippet has a key cap that stands still, the other one that is animated. Both must be laid
// out anew when the text, and with it the width, changes.
TEST_F(SnippetSheetLogic, RedoHotkeyCentresTheKeyCapAndMovesTheAnimatedKeyframes) {
    for (const char* identifier : {"hotkey_1", "hotkeySubtext_1"}) {
        SCOPED_TRACE(identifier);
        build(identifier, snippetSmallCanvas);
        SnippetAttributeInspectorHotkey* hotkey = nullptr;
        for (const auto& inspector : controller->inspectors())
            if (auto* found = dynamic_cast<SnippetAttributeInspectorHotkey*>(inspector.get())) hotkey = found;
        ASSERT_TRUE(hotkey);
        const auto text = std::dynamic_pointer_cast<CompositionTextObject>(controller->temporaryObject1());
        ASSERT_TRUE(text);
        EXPECT_EQ(hotkey->hotkeyString(), text->text()) << "the key setter starts from the key cap";
        // Stands in for the user pressing a new combination. The string is far longer than a
        // single key, so a layout kept from the old width would miss the expected positions.
        hotkey->keyCodeStringChanged("Ctrl+Alt+Shift+Delete");
        EXPECT_EQ(text->text(), "Ctrl+Alt+Shift+Delete");
        // Read after the change, because the required width follows from the new text; every
        // position below is derived from it.
        const double width = text->requiredSize().width;
        const bool animated = controller->temporaryBOOL1();
        EXPECT_EQ(animated, std::string(identifier) == "hotkeySubtext_1");
        if (!animated) {
            // Centred means that half of what the text leaves free lies to its left: a width of
            // 400, for example, would put x at (1280 - 400) / 2 = 440.
            const Rect shown = text->rectForTime(controller->startTime());
            EXPECT_NEAR(shown.size.width, width, 1e-6);
            EXPECT_NEAR(shown.origin.x, (1280 - width) * 0.5, 1e-6);
        }
        // The animated key cap comes in from the left, rests centred and leaves to the right.
        struct Placed {
            double time;
            double x;
        };
        // At -width the right edge of the key cap touches the left edge of the canvas, and at 1280
        // its left edge touches the right one, so it is just out of sight at both ends. The
        // snippet that stands still gets an empty list and skips the loop.
        const std::vector<Placed> placed = animated ? std::vector<Placed>{{0.0, -width},
                                                                          {0.5, (1280 - width) * 0.5},
                                                                          {3.5, (1280 - width) * 0.5},
                                                                          {4.0, 1280}}
                                                    : std::vector<Placed>{};
        for (const Placed& p : placed) {
            SCOPED_TRACE(p.time);
            std::shared_ptr<CompositionRectangularState> found;
            // Comparing times with == works here because 0, 0.5, 3.5 and 4 are exact in binary. If
            // no keyframe matches, found stays null and the assertion after the loop reports it.
            for (const auto& keyframe : snippetKeyframes(*text))
                if (keyframe->time() == p.time) found = keyframe;
            ASSERT_TRUE(found);
            EXPECT_NEAR(found->rect().origin.x, p.x, 1e-6);
            EXPECT_NEAR(found->rect().size.width, width, 1e-6);
        }
        // Closes this sheet before the loop builds the next snippet with the same fixture.
        controller->cancel();
    }
}

// The trail's circles are derived objects: they are made again whenever the number, the start
// point or the callout's frame changes. The steps below build on each other, so their order
// matters.
TEST_F(SnippetSheetLogic, TheNumberPointAndFrameRegenerateTheBubbles) {
    build("bubbles_0", snippetSmallCanvas);
    auto* number = dynamic_cast<SnippetAttributeInspectorNumber*>(
        controller->inspectorWithSerializationKey("SnippetAttributeInspectorNumber_1"));
    auto* point = dynamic_cast<SnippetAttributeInspectorPoint*>(
        controller->inspectorWithSerializationKey("SnippetAttributeInspectorPoint_1"));
    auto* frame = dynamic_cast<SnippetAttributeInspectorFrame*>(
        controller->inspectorWithSerializationKey("SnippetAttributeInspectorFrame_1"));
    ASSERT_TRUE(number && point && frame);
    // Kept as a number, because the list of circles is replaced when the trail is made again.
    const std::size_t initial = controller->temporaryObjects().size();
    ASSERT_GT(initial, 0u) << "the initial action made the trail";
    // Both iterators below must point into the same list to be compared, so one result is held for
    // the two searches.
    const ObjectList drawn = controller->previewObjects();
    const auto callout = std::find(drawn.begin(), drawn.end(), controller->temporaryObject1());
    const auto firstCircle = std::find(drawn.begin(), drawn.end(), controller->temporaryObjects().front());
    ASSERT_TRUE(callout != drawn.end() && firstCircle != drawn.end());
    // Compares positions in the list: what stands earlier is drawn first and so lies beneath.
    EXPECT_LT(firstCircle, callout) << "the trail lies beneath the callout in the preview";

    // The snippet starts with 6, so 3 is a real change that must lead to a shorter trail.
    number->setNumber(3.0);
    EXPECT_EQ(controller->temporarySnippetInt(), 3);
    EXPECT_LT(controller->temporaryObjects().size(), initial) << "fewer circles";

    // The trail's first circle sits at the start point.
    const auto firstCircleRect = [this] {
        // The trail is fetched on each call, since the circles of an earlier call may have been
        // replaced. With no trail the result is an empty rectangle, whose middle at 0 fails the
        // checks for 100 ± 30 instead of crashing.
        const auto& trail = controller->temporaryObjects();
        return trail.empty() || !trail.front()->asVisual()
                   ? Rect{}
                   : trail.front()->asVisual()->rectForTime(trail.front()->startTime());
    };
    // Opening the chooser makes this inspector the current choice. Until finishChoice() clears it,
    // another inspector's request is turned down with false.
    ASSERT_TRUE(point->showPointChooser());
    EXPECT_EQ(controller->currentChoiceInspector(), point);
    EXPECT_FALSE(frame->showFrameChooser()) << "one choice at a time";
    point->setPoint(Point{100, 600});
    controller->finishChoice();
    EXPECT_EQ(controller->currentChoiceInspector(), nullptr);
    EXPECT_EQ(controller->temporaryPoint1(), (Point{100, 600}));
    EXPECT_NEAR(firstCircleRect().midX(), 100, 30) << "a new trail from the new start";

    // Works on a copy and moves x alone, by 50, so the callout keeps its size and height.
    Rect moved = frame->rect();
    moved.origin.x += 50;
    frame->setFrame(moved);
    EXPECT_EQ(controller->temporaryRect1().origin.x, moved.origin.x) << "the trail follows the callout";
    EXPECT_NEAR(firstCircleRect().midX(), 100, 30) << "and still starts at the point";
}

TEST_F(SnippetSheetLogic, OkIsOneUndoStepWhetherTheSnippetHasATrailOrNot) {
    // The three snippets differ in what has to be committed: ticker_0 has no trail, bubbles_0 has
    // generated circles, and hotkeySubtext_1 has an animated key cap.
    for (const char* identifier : {"ticker_0", "bubbles_0", "hotkeySubtext_1"}) {
        SCOPED_TRACE(identifier);
        build(identifier, snippetSmallCanvas, 1);
        commitRoundTrip();
        // After OK the objects belong to the document. An inspector still observing them would go
        // on reacting to later edits, so all of them must have been torn down.
        for (const auto& inspector : controller->inspectors())
            EXPECT_TRUE(inspector->isTornDown());
    }
}

TEST_F(SnippetSheetLogic, OkDuringAChoiceOnlyEndsTheChoice) {
    build("bubbles_0", snippetSmallCanvas);
    auto* frame = dynamic_cast<SnippetAttributeInspectorFrame*>(
        controller->inspectorWithSerializationKey("SnippetAttributeInspectorFrame_1"));
    ASSERT_TRUE(frame && frame->showFrameChooser());
    // Archived while the choice is running, so anything that ending it wrote into the document
    // would show as a difference.
    const PlistBytes archived = archiveOf(document.objectsContainer());
    EXPECT_TRUE(controller->currentChoiceInspector());
    controller->finishChoice();
    endPass();
    EXPECT_EQ(archiveOf(document.objectsContainer()), archived);
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    // The sheet is still open: ending the choice neither commits the snippet nor leaves an undo
    // step, so a second OK is needed for that.
    EXPECT_FALSE(controller->isFinished());
}

TEST_F(SnippetSheetLogic, CancelLeavesTheDocumentAndReleasesTheSnippet) {
    // A weak pointer does not keep the object alive, so it can tell whether somebody else still
    // does.
    std::weak_ptr<CompositionBaseObject> snippet;
    {
        build("ticker_0", snippetSmallCanvas);
        snippet = controller->temporaryObject1();
        // Taken with the sheet open. Equality after the cancel shows that cancelling neither adds
        // to the document nor takes anything out of it.
        const PlistBytes archived = archiveOf(document.objectsContainer());
        controller->cancel();
        endPass();
        EXPECT_EQ(archiveOf(document.objectsContainer()), archived);
        EXPECT_EQ(undoManager().undoStepCount(), 0u);
        // The controller holds the snippet's objects itself, so it has to go before the check;
        // what is left then could only be a reference kept elsewhere, such as in an observation's
        // closure.
        controller.reset();
    }
    EXPECT_TRUE(snippet.expired()) << "no closure keeps the snippet's objects after the sheet";
}

TEST(SnippetInspectorMisuse, ProgrammingErrorsAssertWithoutCrashing) {
    RecordingInspectorHost host;
    SnippetAttributeInspectorNumber number(nullptr, &host);
    number.setNumber(4.0);
    // Failed assertions are counted here and do not end the program, so the test compares the
    // count before and after. It is read after the valid number was set and just before the bad
    // one.
    int failures = assertionFailureCount();
    number.setNumber(std::nullopt);
    EXPECT_EQ(assertionFailureCount(), failures + 1);
    // The missing number is refused and the 4 set before it stays.
    EXPECT_EQ(number.currentNumber(), 4);

    auto observed = looseState(Rect{});
    int runs = 0;
    number.setObservationInfos({SnippetObservation{observed, "rect", [&runs] { ++runs; }}});
    failures = assertionFailureCount();
    // Adds 100 where the first closure adds 1, so the total after one change tells which of them
    // ran: 1 is the first alone, 100 the second alone and 101 both.
    number.setObservationInfos({SnippetObservation{observed, "rect", [&runs] { runs += 100; }}});
    EXPECT_EQ(assertionFailureCount(), failures + 1);
    observed->setRect(Rect{{1, 1}, {1, 1}});
    EXPECT_EQ(runs, 1) << "the first observations stay, the second are refused";
    // The observed state lives on and changes once more below, so it is the tear-down and not the
    // end of the state that stops the closure.
    number.tearDown();
    observed->setRect(Rect{{2, 2}, {1, 1}});
    EXPECT_EQ(runs, 1) << "nothing runs after tear-down";
}

TEST(SnippetKeyPathFollowing, AReplacedStyleIsFollowedToo) {
    // This test has no fixture to register the classes for it.
    registerVisualObjectClasses();
    auto text = makeModelObject<CompositionTextObject>(static_cast<CompositionObjectsContainer*>(nullptr));
    auto first = makeModelObject<TextVisualization>();
    text->setTextVisualization(first);
    int runs = 0;
    // The path has two steps, so the observation must follow the text's style as well as the font
    // within it. Creating it does not run the closure: the count is 1 only after the first font
    // change.
    SnippetKeyPathObservation observation(text, "textVisualization.font", [&runs] { ++runs; });
    first->setFont(ArchivedFont{"Serif", 20});
    EXPECT_EQ(runs, 1);
    auto second = makeModelObject<TextVisualization>();
    // Replacing the style changes what the path leads to, so that alone counts as a change. The
    // observation has to leave the old style and take up the new one in the same step.
    text->setTextVisualization(second);
    EXPECT_EQ(runs, 2);
    first->setFont(ArchivedFont{"Serif", 30});
    EXPECT_EQ(runs, 2) << "the old style is no longer followed";
    // Completes the proof: the count of 3 comes from the new style, while the change to the old
    // one just before added nothing.
    second->setFont(ArchivedFont{"Serif", 40});
    EXPECT_EQ(runs, 3);
}

// Shares the sheet tests' base fixture but drives VTLSnippetsProcessor, which fills a container
// with a snippet and has no sheet around it.
class SnippetPreviewProcessor : public SnippetBuilderFixture {};

TEST_F(SnippetPreviewProcessor, OnlyObjectsFillTheContainerAndTheLastIsTheMain) {
    auto container = makeModelObject<CompositionObjectsContainer>();
    container->setIsOffscreen(true);
    VTLSnippetsProcessor processor;
    processor.setObjectsContainer(container);
    SnippetConfiguration configuration;
    // All three start at 0, so the maximum time equals the latest end, 5. The last object pushed
    // is the one expected as the main object.
    for (double end : {2.0, 3.0, 5.0}) {
        // Created without a container, so the check at the end shows that the processor made its
        // container the owner of each.
        configuration.objects.push_back(makeModelObject<CompositionRectangularObject>(
            static_cast<CompositionObjectsContainer*>(nullptr)));
        configuration.objects.back()->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, end);
    }
    SnippetAttribute point;
    point.kind = SnippetAttributeKind::Point;
    point.point = Point{5, 6};
    SnippetAttribute number;
    number.kind = SnippetAttributeKind::Number;
    number.numberObject = 9;
    // The attributes do not become objects in the container. Their values go into the processor's
    // fields instead, the point into temporaryPoint1() and the number into temporarySnippetInt(),
    // where a builder's actions can read them.
    configuration.configurableAttributes = {point, number};
    processor.configureWithDictionaries({configuration});
    EXPECT_EQ(container->allObjects(), configuration.objects);
    EXPECT_EQ(processor.temporaryObject1(), configuration.objects.back());
    EXPECT_DOUBLE_EQ(processor.maxTime(), 5);
    EXPECT_EQ(processor.temporaryPoint1(), (Point{5, 6}));
    EXPECT_EQ(processor.temporarySnippetInt(), 9);
    for (const auto& object : configuration.objects)
        EXPECT_EQ(object->compositionObjectsContainer(), container.get());
}

TEST_F(SnippetPreviewProcessor, BuildersRunTheirInitialActionOnceAndLeaveTheDocumentAlone) {
    struct Case {
        const char* identifier;
        // bubbles_0 needs one action to make its trail, while ticker_0 is complete as built and
        // has none.
        int initialActions;
    };
    for (const Case c : {Case{"bubbles_0", 1}, Case{"ticker_0", 0}}) {
        SCOPED_TRACE(c.identifier);
        // Done and settled before the document is archived, so that this change is not taken for
        // one made by the preview.
        container()->setCanvasSize(snippetSmallCanvas);
        settle();
        const PlistBytes archived = archiveOf(document.objectsContainer());
        auto preview = makeModelObject<CompositionObjectsContainer>();
        preview->setIsOffscreen(true);
        preview->setCanvasSize(snippetSmallCanvas);
        VTLSnippetsProcessor processor;
        // The document is passed to addSnippetToDocument() below, yet the objects go to whatever
        // container the processor was given. That is what keeps the preview out of the document.
        processor.setObjectsContainer(preview);
        const SnippetItem item(c.identifier, c.identifier, {});
        ASSERT_TRUE(addSnippetToDocument(document, item, SnippetInsertMode::Overlay, 0, 0, processor,
                                         SnippetBuilderRegistry::shared(), nullptr));
        endPass();
        EXPECT_EQ(processor.initialActionsRun(), c.initialActions);
        EXPECT_FALSE(preview->allObjects().empty());
        // The main object must stand in the container exactly once; an initial action that makes
        // objects anew must neither add it a second time nor lose it.
        EXPECT_EQ(std::count(preview->allObjects().begin(), preview->allObjects().end(),
                             processor.temporaryObject1()),
                  1);
        EXPECT_EQ(archiveOf(document.objectsContainer()), archived) << "the document is unchanged";
        EXPECT_EQ(undoManager().undoStepCount(), 0u);
    }
}

// The zoom puts its keyframes on a video track instead of bringing an object of its own, so a
// preview must work on a copy or it would change the user's recording.
TEST_F(SnippetPreviewProcessor, TheZoomIsLaidOutOnItsCopyAndTheDocumentStaysAsItWas) {
    auto recording = makeObject(1, 5);
    recording->disableAnimations();
    recording->setRect(Rect{{0, 0}, {1280, 720}}, 1);
    container()->addObject(recording);
    settle();
    const PlistBytes archived = archiveOf(document.objectsContainer());
    // Counted separately from the archive, so a keyframe added to the recording is reported as
    // just that and not only as a difference in bytes.
    const std::size_t statesBefore = recording->states().size();
    SnippetBuildContext context;
    context.document = &document;
    context.canvasSize = Size{1280, 720};
    context.insertTimeSeconds = 0;
    // The builder gets both: the copy as the track to lay the zoom out on, and the recording as
    // its source. Swapping the two would put the keyframes into the document.
    context.videoTrack = recording->copy();
    context.videoTrackSource = recording;
    auto preview = makeModelObject<CompositionObjectsContainer>();
    preview->setIsOffscreen(true);
    preview->setCanvasSize(Size{1280, 720});
    VTLSnippetsProcessor processor;
    processor.setObjectsContainer(preview);
    buildZoomSnippet(SnippetBuilderCall{SnippetBuilder::Zoom}, context, processor);
    endPass();
    ASSERT_EQ(preview->allObjects().size(), 1u);
    // Compares pointers: the preview shows the very copy that was handed in, so the keyframes
    // counted next are the ones that get drawn.
    EXPECT_EQ(preview->allObjects().front(), context.videoTrack);
    EXPECT_GE(context.videoTrack->states().size(), 4u) << "the copy carries the zoom's keyframes";
    EXPECT_EQ(recording->states().size(), statesBefore);
    EXPECT_EQ(archiveOf(document.objectsContainer()), archived) << "the document is unchanged";
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
}

} // namespace
} // namespace vtl::test
