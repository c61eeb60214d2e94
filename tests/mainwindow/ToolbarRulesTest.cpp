/*
 * Checks the rules behind the main window's toolbar, split dividers and language chooser as plain
 * functions, without building a window. Toolbar items are known by string identifiers, which lead
 * to a specification, and its kind leads to a size; whether an item is enabled depends on its
 * identifier and a state of flags. The divider functions take a proposed position and the extent
 * of the split and return the nearest permitted one. Aligning is the exception that needs a model,
 * since it changes objects and must leave an undo step.
 */
#include "mainwindow/LanguageChooser.h"
#include "mainwindow/MainWindowSplits.h"
#include "mainwindow/MainWindowToolbar.h"
#include "model/VistrelLanguage.h"
#include "model/support/ModelFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vtl {
namespace {

TEST(ToolbarRules, DefaultListsPutThePicturesLibraryAfterTheVideoLibraryOnlyWithTheMediaLibrary) {
    const std::vector<std::string> plain{
        toolbar::snippets,        toolbar::videoLibrary, toolbar::textTool,      toolbar::shapeTool,
        toolbar::generatedSpeech, toolbar::alignObjects, toolbar::flexibleSpace, toolbar::videoEffects,
        toolbar::audioEffects,    toolbar::animations,   toolbar::flexibleSpace, toolbar::zoomPopup,
        toolbar::flexibleSpace,   toolbar::audioRecord,  toolbar::space,         toolbar::exportItem,
    };
    EXPECT_EQ(toolbarDefaultItemIdentifiers(false), plain);
    std::vector<std::string> withLibrary = plain;
    // Index 2 is the place straight after snippets and the video library; the rest of the row
    // keeps its order.
    withLibrary.insert(withLibrary.begin() + 2, toolbar::picturesLibrary);
    EXPECT_EQ(toolbarDefaultItemIdentifiers(true), withLibrary);
    // The language chooser is offered but never in the default row.
    const std::vector<std::string> allowed = toolbarAllowedItemIdentifiers();
    EXPECT_EQ(allowed.size(), 16u);
    EXPECT_EQ(allowed.front(), toolbar::textTool);
    EXPECT_EQ(allowed[6], toolbar::languageChooser);
    // The longer list contains the shorter one, so this loop covers both default rows.
    for (const std::string& identifier : withLibrary)
        EXPECT_NE(identifier, toolbar::languageChooser);
}

// The size hangs on the kind alone, and a menu form does not change it: both button kinds measure
// 32 × 23 and both pull-down kinds 44 × 23.
TEST(ToolbarRules, EveryAllowedItemHasItsKindLabelAndSize) {
    struct Case {
        const char* identifier;
        ToolbarItemKind kind;
        const char* labelKey;
        Size size;
    };
    const Case cases[] = {
        {toolbar::snippets, ToolbarItemKind::Button, "_Snippets", Size{32, 23}},
        {toolbar::textTool, ToolbarItemKind::Button, "Text", Size{32, 23}},
        {toolbar::audioRecord, ToolbarItemKind::ButtonWithMenuForm, "Voice Over", Size{32, 23}},
        {toolbar::shapeTool, ToolbarItemKind::PullDownMenu, "Shape", Size{44, 23}},
        {toolbar::exportItem, ToolbarItemKind::PullDownMenuWithMenuForm, "Export", Size{44, 23}},
        {toolbar::zoomPopup, ToolbarItemKind::PopUpMenu, "Zoom", Size{64, 23}},
        {toolbar::languageChooser, ToolbarItemKind::LanguageChooser, "Language", Size{160, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const ToolbarItemSpec* spec = toolbarItemSpec(c.identifier);
        // An unknown identifier gives a null specification, so the test has to stop here before
        // reading through the pointer.
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->kind, c.kind);
        // Label keys are C strings, so their text is compared; a plain equality check would
        // compare addresses.
        EXPECT_STREQ(spec->labelKey, c.labelKey);
        EXPECT_EQ(toolbarItemSize(spec->kind), c.size);
    }
    EXPECT_EQ(toolbarItemSpec("SomethingElse"), nullptr);
}

TEST(ToolbarRules, EnablingFollowsPlaybackSelectionAndContent) {
    ToolbarValidationState idle;
    idle.exportAvailable = idle.voiceOverAvailable = true;
    // This state has a selection of both sorts, objects and both commands, so playing is the one
    // flag that can disable an item in its cases.
    ToolbarValidationState playing = idle;
    playing.playing = true;
    playing.hasVisualSelection = playing.hasAudioSelection = playing.hasObjects = true;
    ToolbarValidationState visual = idle;
    visual.hasVisualSelection = visual.hasObjects = true;
    ToolbarValidationState audio = idle;
    audio.hasAudioSelection = audio.hasObjects = true;
    // Copied from the audio state, so the composition has objects and export is refused only
    // because its command is missing. In the idle state it is the other way round: the command is
    // there but the composition is empty.
    ToolbarValidationState noCommands = audio;
    noCommands.exportAvailable = noCommands.voiceOverAvailable = false;
    struct Case {
        const char* name;
        // The states are locals declared before the table, so these references stay valid while it
        // is read.
        const ToolbarValidationState& state;
        const char* identifier;
        bool enabled;
    };
    const Case cases[] = {
        {"playing disables everything", playing, toolbar::textTool, false},
        {"playing, export", playing, toolbar::exportItem, false},
        {"playing, video effects", playing, toolbar::videoEffects, false},
        {"empty composition: text", idle, toolbar::textTool, true},
        {"empty composition: export", idle, toolbar::exportItem, false},
        {"empty composition: voice over", idle, toolbar::audioRecord, true},
        {"no selection: video effects", idle, toolbar::videoEffects, false},
        {"no selection: animations", idle, toolbar::animations, false},
        {"no selection: align", idle, toolbar::alignObjects, false},
        {"no selection: audio effects", idle, toolbar::audioEffects, false},
        {"visual selection: video effects", visual, toolbar::videoEffects, true},
        {"visual selection: animations", visual, toolbar::animations, true},
        {"visual selection: align", visual, toolbar::alignObjects, true},
        {"visual selection: audio effects", visual, toolbar::audioEffects, false},
        {"visual selection: export", visual, toolbar::exportItem, true},
        {"audio selection: audio effects", audio, toolbar::audioEffects, true},
        {"audio selection: video effects", audio, toolbar::videoEffects, false},
        {"without the export command", noCommands, toolbar::exportItem, false},
        {"without the voice-over command", noCommands, toolbar::audioRecord, false},
        {"without them, the rest", noCommands, toolbar::snippets, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validateToolbarItem(c.identifier, c.state), c.enabled) << c.name;
}

// A tag is the zoom factor times 1000, so 250 gives 0.25. Tag 0 heads the menu and gives 0, which
// means fit and is no magnification to scale by.
TEST(ToolbarRules, ZoomTagsAreThousandthsAndZeroFits) {
    EXPECT_EQ(zoomMenuTags.front(), zoomFitTag);
    const std::pair<int, double> cases[] = {{0, 0.0},    {250, 0.25}, {500, 0.5},
                                            {1000, 1.0}, {2000, 2.0}, {4000, 4.0}};
    for (const auto& [tag, factor] : cases)
        EXPECT_DOUBLE_EQ(zoomFactorForTag(tag), factor) << tag;
}

class ToolbarAlignTest : public test::ModelFixture {};

TEST_F(ToolbarAlignTest, AligningIsOneNamedStep) {
    auto left = makeObject(0, 10);
    auto right = makeObject(0, 10);
    left->setRect({10, 10, 50, 50}, 0);
    right->setRect({200, 40, 50, 50}, 0);
    container()->addObject(left);
    container()->addObject(right);
    settle();
    // The left edges are at 10 and 200, and the leftmost wins, so the right object moves to 10.
    ASSERT_TRUE(alignObjectsFromToolbar(*container(), {left, right}, 0, ArrangeCriterion::LeftEdges));
    endPass();
    EXPECT_DOUBLE_EQ(right->rectForTime(0).origin.x, 10);
    // The count is read after endPass. Exactly one step means that placing the objects beforehand
    // left none and that the alignment did not split into one step for each object.
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    EXPECT_EQ(undoManager().undoActionName(), "Align");
}

TEST(SplitRules, DividersStopAtThePaneLimits) {
    struct Case {
        double proposed, extent, preview, inspectorSplit;
    };
    // preview: the preview/timeline divider in a split of `extent` height; inspectorSplit: the
    // inspector divider in a split of `extent` width.
    const Case cases[] = {
        {100, 900, 300, 350}, // too small a preview; too wide an inspector (900 − 550)
        {300, 900, 300, 350}, // exactly at the limits
        {450.4, 900, 450.4, 450.4},
        {750, 900, 700, 650}, // too small a timeline; too narrow an inspector (900 − 250)
        {699.6, 899.6, 699.6, 650},
        {800.5, 900.5, 701, 651}, // rounded where the far limit applies
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(constrainPreviewTimelineSplit(c.proposed, c.extent), c.preview) << c.proposed;
        EXPECT_DOUBLE_EQ(constrainInspectorSplit(c.proposed, c.extent), c.inspectorSplit) << c.proposed;
    }
}

// The argument is the least width beside the inspector, and 1 is the divider. The extents without
// the divider are then 500 high and 570 wide. There the preview minimum of 300 equals 500 − 200,
// and the inspector's far limit is 570 − 250 = 320, so the limits just meet.
TEST(SplitRules, TheSmallestAreaHoldsEveryLimitAtOnce) {
    const Size minimum = minimumSplitAreaSize(320);
    EXPECT_EQ(minimum, (Size{320 + 1 + 250, 300 + 1 + 200}));
    // In that area no limit contradicts another.
    const double height = minimum.height - splits::dividerThickness;
    EXPECT_LE(constrainPreviewTimelineSplit(0, height), height - splits::minimumTimelineHeight);
    EXPECT_GE(constrainInspectorSplit(minimum.width, minimum.width - splits::dividerThickness), 320);
}

// The code for all languages is dropped as soon as a real language is in use, and the menu stays
// empty unless two real ones remain. The menu follows the order of the pop-up: used codes 0 and 2
// become 2, 0, and the first of them is current. Without any language there is no current code,
// which the optional keeps apart from code 0.
TEST(LanguageChooserRules, ShownOnlyForMoreThanOneRealLanguage) {
    constexpr std::int32_t all = VistrelLanguage::allLanguages;
    // The pop-up's order (by name) is not the order of the codes.
    const std::vector<std::int32_t> popup{2, 0, 1, 3};
    struct Case {
        const char* name;
        std::vector<std::int32_t> used;
        bool shown;
        std::vector<std::int32_t> menu;
        std::optional<std::int32_t> current;
    };
    const Case cases[] = {
        {"none", {}, false, {}, std::nullopt},
        {"one language", {3}, false, {}, 3},
        {"all languages alone", {all}, false, {}, all},
        {"all languages and one", {all, 1}, false, {}, 1},
        {"one and all languages", {1, all}, false, {}, 1},
        {"two", {0, 2}, true, {2, 0}, 2},
        {"all languages and two", {all, 1, 0}, true, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LanguageChoice choice = chooseLanguages(popup, c.used);
        EXPECT_EQ(choice.showChooser, c.shown);
        EXPECT_EQ(choice.menuCodes, c.menu);
        EXPECT_EQ(choice.current, c.current);
    }
}

} // namespace
} // namespace vtl
