// Identifiers, the dispatch to builders or custom insertion, and which snippets can be added.

#include "snippets/SnippetDispatch.h"

#include "SnippetTestSupport.h"
#include "document/CompositionDocument.h"
#include "model/SharedMediaManager.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "snippets/SnippetGeneration.h"
#include "snippets/SnippetIdentifier.h"
#include "snippets/SnippetItem.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vtl::test {
namespace {

TEST(SnippetIdentifiers, TypeAndVariantAreReadFromTheComponents) {
    struct Case {
        const char* identifier;
        int type;
        int variant;
    };
    // The type is read from the second component and the variant from the third, but only when
    // there are exactly three: "a_b_c_d" has no variant. Reading stops at the first character that
    // is no digit, so "12abc" gives 12 and "x" gives 0. Without an underscore the type is -1, and
    // a number too large for an int is held at the maximum.
    for (const Case c :
         {Case{"zoom_", 0, -1}, Case{"focus_0_1", 0, 1}, Case{"textSubtext_0_1", 0, 1}, Case{"text_0", 0, -1},
          Case{"credits_1", 1, -1}, Case{"focusRect_2", 2, -1}, Case{"noUnderscore", -1, -1},
          Case{"", -1, -1}, Case{"a_-3_x", -3, 0}, Case{"a_12abc", 12, -1}, Case{"a_b_c_d", 0, -1},
          Case{"a_99999999999999999999", std::numeric_limits<int>::max(), -1}}) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(typeOfID(c.identifier), c.type);
        EXPECT_EQ(animationTypeOfID(c.identifier), c.variant);
    }
}

TEST(SnippetIdentifiers, ColourTypesGiveTheirTwoColours) {
    EXPECT_EQ(colorForType(0), RGBAColor::device(0, 0, 0, 1));
    EXPECT_EQ(contrastColorForType(0), RGBAColor::device(1, 1, 1, 1));
    EXPECT_EQ(colorForType(1), RGBAColor::device(1, 1, 1, 1));
    EXPECT_EQ(contrastColorForType(1), RGBAColor::device(0, 0, 0, 1));
    EXPECT_EQ(colorForType(2), RGBAColor::device(1, 1, 1, 1));
    EXPECT_EQ(contrastColorForType(2), RGBAColor::device(1, 0, 0, 1));
    // Types outside 0 to 2 give no colour at all instead of a default. That includes -1, the type
    // of an identifier without an underscore.
    for (int type : {-1, 3, 100}) {
        EXPECT_FALSE(colorForType(type));
        EXPECT_FALSE(contrastColorForType(type));
    }
}

TEST(SnippetIdentifiers, TheFirstMatchingPrefixPicksTheBuilder) {
    struct Case {
        const char* identifier;
        SnippetBuilder builder;
        int type;
        int variant;
        bool withText;
        bool additionalText;
        bool individual;
    };
    // The rows cover names that share a beginning. "focusRect_2" must not be taken for the focus
    // family, nor "arrowText_0" for the plain arrow. Several identifiers lead to the same builder
    // and differ only in the flags, as the three hotkey rows show.
    const Case cases[] = {
        // Prefixes that begin like an earlier family's word but are their own.
        {"focusRect_2", SnippetBuilder::RectangularFocus, 2, -1, false, false, false},
        {"zoomFocusRect_2", SnippetBuilder::ZoomFocus, 2, -1, false, false, false},
        {"hotkeySubtext_1", SnippetBuilder::Hotkey, 1, -1, false, true, false},
        {"textSubtext_0_0", SnippetBuilder::TextSubtext, 0, 0, false, false, false},
        {"hotkeySubtextIndividual_1", SnippetBuilder::Hotkey, 1, -1, false, true, true},
        {"hotkey_1", SnippetBuilder::Hotkey, 1, -1, false, false, false},
        {"arrow_1", SnippetBuilder::Arrow, 1, -1, false, false, false},
        {"arrowText_0", SnippetBuilder::ArrowWithText, 0, -1, true, false, false},
        {"bubbles_0", SnippetBuilder::Bubbles, 0, -1, true, false, false},
        {"focus_0_3", SnippetBuilder::Focus, 0, 3, false, false, false},
        {"zoom_", SnippetBuilder::Zoom, 0, -1, false, false, false},
        {"flyingtext_1", SnippetBuilder::FlyingText, 1, -1, false, false, false},
        {"mirror_1", SnippetBuilder::MirroredText, 1, -1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto call = builderCallForIdentifier(c.identifier);
        // Has to stop the test on failure, since the lines below dereference the result.
        ASSERT_TRUE(call);
        EXPECT_EQ(call->builder, c.builder);
        EXPECT_EQ(call->type, c.type);
        EXPECT_EQ(call->variant, c.variant);
        EXPECT_EQ(call->withText, c.withText);
        EXPECT_EQ(call->additionalText, c.additionalText);
        EXPECT_EQ(call->individual, c.individual);
    }
    // These count as custom snippets. "zoom" lacks the underscore that belongs to the prefix, and
    // "Text_0" shows that case matters.
    for (const char* custom : {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "zoom", "Text_0", ""})
        EXPECT_FALSE(builderCallForIdentifier(custom)) << custom;
}

TEST(SnippetIdentifiers, OnlyPlainCharactersCanNameAFile) {
    for (const char* safe : {"abc", "A-1_b", "3F2504E0-4F89-11D3"})
        EXPECT_TRUE(isSafeSnippetIdentifier(safe)) << safe;
    // Only ASCII letters, digits, hyphen and underscore pass. Refusing every dot rules out "." and
    // ".." along with names such as "a.b", and an empty name is refused as well.
    for (const char* unsafe : {"", ".", "..", "../x", "a/b", "a b", "a\\b", "a.b", "caf\xc3\xa9", "a\nb"})
        EXPECT_FALSE(isSafeSnippetIdentifier(unsafe)) << unsafe;
}

// Records what reaches it, as a controller would receive it.
class RecordingController final : public VTLSnippetGeneration {
public:
    void setDocument(CompositionDocument* document) override {
        // Each setter also adds its name to one shared list, so tests can check the order of the
        // calls and not only their values.
        calls.push_back("setDocument");
        this->document = document;
    }
    bool takesInsertTime() const override { return takesInsertTimeAnswer; }
    void setInsertTime(double seconds) override {
        calls.push_back("setInsertTime");
        insertTime = seconds;
    }
    void configureWithDictionaries(std::vector<SnippetConfiguration> configurations) override {
        calls.push_back("configure");
        received = std::move(configurations);
    }
    bool isForPreview() const override { return true; }

    bool takesInsertTimeAnswer = true;
    std::vector<std::string> calls;
    CompositionDocument* document = nullptr;
    // Accepted times are never negative, so -1 means that no time has arrived.
    double insertTime = -1;
    std::vector<SnippetConfiguration> received;
};

class RecordingCustomInsertion final : public ::vtl::CustomSnippetInsertion {
public:
    Status insertCustomSnippet(const SnippetItem& item, const SnippetBuildContext& context) override {
        identifier = item.identifier();
        insertMode = context.insertMode;
        transitionTime = context.transitionTimeSeconds;
        // A default Status counts as success, so the dispatch that leads here succeeds too.
        return {};
    }
    std::string identifier;
    SnippetInsertMode insertMode = SnippetInsertMode::Overlay;
    double transitionTime = -1;
};

// The registry starts empty, so each test registers just the builder it needs and any other
// identifier finds none.
class SnippetDispatchFixture : public ::testing::Test {
protected:
    SnippetBuildContext context(const SnippetItem& item, SnippetInsertMode mode, double transition,
                                double time) {
        // ASSERT macros cannot be used in a function that returns a value. A refused context is
        // therefore reported with EXPECT, and an empty one is returned so that the failed result
        // is never read.
        auto made = SnippetBuildContext::make(document, item, mode, transition, time);
        EXPECT_TRUE(made) << made.error();
        return made.ok() ? made.value() : SnippetBuildContext{};
    }

    CompositionDocument document;
    SnippetBuilderRegistry builders;
    RecordingController controller;
    RecordingCustomInsertion custom;
};

TEST_F(SnippetDispatchFixture, InsertModeAndTransitionReachTheBuilderOrTheCustomInsertion) {
    SnippetBuilderCall seenCall;
    SnippetBuildContext seen;
    // Stands in for a real builder: it copies the call and the context for the checks below, then
    // hands over a single configuration as a builder would.
    builders.registerBuilder(
        SnippetBuilder::TextSubtext,
        [&](const SnippetBuilderCall& call, const SnippetBuildContext& built, VTLSnippetGeneration& target) {
            seenCall = call;
            seen = built;
            SnippetConfiguration configuration;
            configuration.name = built.displayName;
            handSnippetToController(built, {configuration}, target);
        });
    // The last component of the identifier is 1, which must reach the builder as variant 1.
    const SnippetItem builtIn("Animated Text & Subtext", "textSubtext_0_1", {});
    ASSERT_TRUE(dispatchSnippet(builtIn, context(builtIn, SnippetInsertMode::Insert, 0.5, 3), controller,
                                builders, &custom));
    EXPECT_EQ(seenCall.variant, 1);
    EXPECT_EQ(seen.insertMode, SnippetInsertMode::Insert);
    EXPECT_EQ(seen.transitionTimeSeconds, 0.5);
    EXPECT_EQ(seen.displayName, "Animated Text & Subtext");
    EXPECT_EQ(seen.canvasSize, document.objectsContainer()->canvasSize());
    // The controller receives the document first, then the time, and the configurations last, so
    // it already knows both when they arrive.
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"setDocument", "setInsertTime", "configure"}));
    EXPECT_EQ(controller.document, &document);
    EXPECT_EQ(controller.insertTime, 3);
    ASSERT_EQ(controller.received.size(), 1u);
    EXPECT_EQ(controller.received[0].name, "Animated Text & Subtext");
    // A built-in snippet must not reach the custom insertion, although one was supplied.
    EXPECT_TRUE(custom.identifier.empty());

    // This identifier matches no builder prefix, so the item goes to the custom insertion with the
    // same insert mode and transition.
    const SnippetItem userMade("Mine", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", {});
    ASSERT_TRUE(dispatchSnippet(userMade, context(userMade, SnippetInsertMode::Insert, 0.5, 3), controller,
                                builders, &custom));
    EXPECT_EQ(custom.identifier, userMade.identifier());
    EXPECT_EQ(custom.insertMode, SnippetInsertMode::Insert);
    EXPECT_EQ(custom.transitionTime, 0.5);
}

TEST_F(SnippetDispatchFixture, AControllerThatTakesNoInsertTimeIsNotSentOne) {
    controller.takesInsertTimeAnswer = false;
    builders.registerBuilder(
        SnippetBuilder::Text,
        [](const SnippetBuilderCall&, const SnippetBuildContext& built, VTLSnippetGeneration& target) {
            handSnippetToController(built, {}, target);
        });
    const SnippetItem item("Text Dark", "text_0", {});
    // No custom insertion is needed for a built-in identifier, so null is accepted here.
    ASSERT_TRUE(dispatchSnippet(item, context(item, SnippetInsertMode::Overlay, 0, 0), controller, builders,
                                nullptr));
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"setDocument", "configure"}));
}

TEST_F(SnippetDispatchFixture, MissingBuildersAndMissingCustomInsertionFailWithoutTouchingAnything) {
    const SnippetItem builtIn("Comet", "comet_1", {});
    // Nothing is registered, so a known prefix alone is not enough. The error has to name the
    // identifier, so that the failing snippet can be told from the message.
    const Status noBuilder = dispatchSnippet(builtIn, context(builtIn, SnippetInsertMode::Overlay, 0, 0),
                                             controller, builders, &custom);
    EXPECT_FALSE(noBuilder);
    EXPECT_NE(noBuilder.error().find("comet_1"), std::string::npos);
    const SnippetItem userMade("Mine", "custom-1", {});
    EXPECT_FALSE(dispatchSnippet(userMade, context(userMade, SnippetInsertMode::Overlay, 0, 0), controller,
                                 builders, nullptr));
    // Neither failure may leave the controller half set up: not even the document has been handed
    // over.
    EXPECT_TRUE(controller.calls.empty());
}

TEST_F(SnippetDispatchFixture, NonFiniteOrNegativeTimesAreRefused) {
    const SnippetItem item("Text Dark", "text_0", {});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each pair is a transition and a time with exactly one bad value, so both are checked on
    // their own. NaN needs its own test, because comparing it with zero is false and a check for
    // negative numbers would let it through.
    for (auto [transition, time] : {std::pair{0.0, inf}, std::pair{0.0, nan}, std::pair{inf, 1.0},
                                    std::pair{nan, 1.0}, std::pair{0.0, -1.0}, std::pair{-0.5, 1.0}})
        EXPECT_FALSE(SnippetBuildContext::make(document, item, SnippetInsertMode::Insert, transition, time))
            << transition << " " << time;
    // With a builder registered, the refusal below can only come from the time. The same call with
    // 2 s then succeeds.
    builders.registerBuilder(
        SnippetBuilder::Text,
        [](const SnippetBuilderCall&, const SnippetBuildContext& built, VTLSnippetGeneration& target) {
            handSnippetToController(built, {}, target);
        });
    EXPECT_FALSE(addSnippetToDocument(document, item, SnippetInsertMode::Insert, 0.5, inf, controller,
                                      builders, &custom));
    EXPECT_TRUE(controller.calls.empty()) << "a refused time reaches no builder";
    EXPECT_TRUE(addSnippetToDocument(document, item, SnippetInsertMode::Insert, 0.5, 2, controller, builders,
                                     &custom));
    EXPECT_EQ(controller.insertTime, 2);
}

TEST_F(SnippetDispatchFixture, BothZoomsNeedAVideoTrackAtTheTime) {
    const SnippetItem zoom("Zoom", "zoom_", {});
    const SnippetItem zoomFocus("Zoom Focus Rect", "zoomFocusRect_2", {});
    const SnippetItem text("Text Dark", "text_0", {});
    // The document is still empty, so there is no track to zoom into. A text snippet needs none
    // and can be added at once.
    EXPECT_FALSE(canAddSnippet(zoom, document, 1));
    EXPECT_FALSE(canAddSnippet(zoomFocus, document, 1));
    EXPECT_TRUE(canAddSnippet(text, document, 1));

    const snippetfs::path folder = snippetScratchFolder("zoom");
    const snippetfs::path package = folder / "zoom.vistrelRecord";
    // A tiny recording is enough: 2 s at 5 frames per second, placed at 0, so a video runs at 1 s
    // but not at 8 s.
    SyntheticRecordingSettings settings;
    settings.screen.width = 96;
    settings.screen.height = 64;
    settings.framesPerSecond = 5;
    settings.seconds = 2;
    ASSERT_TRUE(writeSyntheticRecording(package.string(), settings));
    SharedMediaManager media(folder / "media");
    document.setSharedMediaManager(&media);
    const auto imported = document.addVistrelRecordFromPath(package.string(), 0);
    ASSERT_TRUE(imported && !imported->empty());
    std::shared_ptr<CompositionBaseObject> recording;
    // One import can create several objects, so the one that is a Vistrel track is picked out by
    // its type.
    for (const auto& object : *imported)
        if (std::dynamic_pointer_cast<CompositionVistrelTrack>(object)) recording = object;
    ASSERT_TRUE(recording);
    for (const SnippetItem* item : {&zoom, &zoomFocus, &text})
        EXPECT_TRUE(canAddSnippet(*item, document, 1)) << item->identifier();
    EXPECT_FALSE(canAddSnippet(zoom, document, 8)) << "no video runs at 8 s";

    // The zooms get a copy of the track, not the document's own.
    const auto built = context(zoom, SnippetInsertMode::Overlay, 0, 1);
    ASSERT_TRUE(built.videoTrack);
    // Compares pointers: the context must hold a separate object, so that what a zoom does to its
    // track cannot change the recording in the document.
    EXPECT_NE(built.videoTrack, recording);
    EXPECT_FALSE(context(text, SnippetInsertMode::Overlay, 0, 1).videoTrack);
    // The document belongs to the fixture and outlives the local media manager it was given a
    // pointer to. It is torn down here while that manager still exists, and before the media
    // folder is deleted.
    document.tearDown();
    snippetfs::remove_all(folder);
}

} // namespace
} // namespace vtl::test
