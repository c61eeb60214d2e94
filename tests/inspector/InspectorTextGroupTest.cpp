/*
 * Tests the inspector group for a text object: typing and committing words, choosing a preset or
 * an own look, and closing the panels it opened. The fixture keeps the presets in a store over a
 * temporary defaults file and builds the group over a text that starts on the first preset. Edits
 * go through the group, and the tests compare its values with the object and with the undo step
 * count. What is allowed depends on the look: font, colour and alignment are edited once the text
 * has an own look, and a preset refuses them.
 */
#include "inspector/TextGroupController.h"
#include "inspector/TextVisualizationController.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/UserDefaults.h"
#include "support/GroupTestSupport.h"
#include "support/TimeMoveKeyForTests.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using MenuKind = VisualizationMenuItem::Kind;

class TextGroup : public test::GroupFixture {
protected:
    // The text gets its times, look and words before the group is made, so the group starts from a
    // finished object.
    TextGroup() {
        // Going back from an own look takes the store's first preset, as in the program.
        CompositionTextObject::setDefaultStyleProvider([this] { return store.visualizationAtIndex(0); });
        text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        text->setTextVisualization(store.visualizationAtIndex(0));
        text->setText("Hello");
        container()->addObject(text);
        settle();
        group = makeGroup<TextPropertiesViewController>(specOf("TextPropertiesView.nib"), text, &store);
    }
    // The group goes first, while the text and the store it points to still exist. The style
    // provider is shared by the class and captures this fixture, so it must be cleared before the
    // store is destroyed.
    ~TextGroup() override {
        group.reset();
        CompositionTextObject::setDefaultStyleProvider(nullptr);
        fs::remove(file);
    }
    // Finds the first menu item of the kind; an empty title accepts any title. The result is empty
    // if there is no such item.
    std::optional<std::size_t> itemOf(MenuKind kind, const std::string& title = {}) const {
        const auto& items = group->values().presetMenu.items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == kind && (title.empty() || items[i].title == title)) return i;
        return std::nullopt;
    }

    // The process id keeps test processes running side by side from sharing a file. The order of
    // these members matters: defaults opens the file, and store reads from defaults.
    fs::path file = fs::path(::testing::TempDir()) / ("text-group-" + std::to_string(::getpid()) + ".plist");
    UserDefaults defaults{file};
    TextVisualizationController store{defaults};
    std::shared_ptr<CompositionTextObject> text = makeModelObject<CompositionTextObject>(container());
    std::unique_ptr<TextPropertiesViewController> group;
};

TEST_F(TextGroup, TypedTextIsOneUndoStepAndTheSameTextNone) {
    roundTrip.check("two lines", [&] { EXPECT_TRUE(group->setText("New words\nsecond line")); });
    EXPECT_EQ(group->values().text, "New words\nsecond line");
    EXPECT_EQ(text->text(), "New words\nsecond line");
    // Taken after the first edit, which the round trip leaves in place. Emptying the text below
    // then brings the count to steps + 1.
    const std::size_t steps = undoManager().undoStepCount();
    EXPECT_TRUE(group->setText("New words\nsecond line"));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps) << "committing what is stored changes nothing";
    roundTrip.check("emptied", [&] { EXPECT_TRUE(group->setText("")); });
    EXPECT_EQ(text->text(), " ") << "an empty text is stored as one space";
    // The object holds " " by now, so the group must treat an empty commit as equal to the stored
    // space; a plain comparison would record another step.
    EXPECT_TRUE(group->setText(""));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1) << "and committing it again changes nothing";
}

// Each key typed is an event-loop pass of its own; the object shows the words (and, named after
// them, takes their first line as its name) as they come, and the commit makes them one step.
TEST_F(TextGroup, TypedWordsShowAtOnceAndAreOneUndoStepOnceCommitted) {
    roundTrip.check("typed", [&] {
        struct Key {
            const char* typed;
            const char* name;
        };
        // The last key adds a line break, yet the name stays "Word", as it takes the first line
        // alone.
        for (const Key key : {Key{"W", "W"}, Key{"Wo", "Wo"}, Key{"Word\n", "Word"}}) {
            EXPECT_TRUE(group->typeText(key.typed));
            endPass();
            EXPECT_EQ(text->text(), key.typed) << "the object follows the typing";
            EXPECT_EQ(text->name(), key.name) << "named after its words";
        }
        EXPECT_TRUE(group->setText("Word\nline"));
    });
    EXPECT_EQ(text->text(), "Word\nline");

    // Typing that comes back to where it began leaves no step behind, nor takes the redo away.
    undoManager().undo();
    endPass();
    // After the undo the text is "Hello" again and the typed words wait in the redo. Typing
    // "Hello!", going back to "Hello" and committing must leave both alone; a recorded step would
    // raise the count and drop the redo.
    const std::size_t steps = undoManager().undoStepCount();
    ASSERT_TRUE(undoManager().canRedo());
    EXPECT_TRUE(group->typeText("Hello!"));
    endPass();
    EXPECT_EQ(text->text(), "Hello!");
    EXPECT_TRUE(group->typeText("Hello"));
    endPass();
    EXPECT_TRUE(group->setText("Hello"));
    endPass();
    EXPECT_EQ(text->text(), "Hello");
    EXPECT_EQ(undoManager().undoStepCount(), steps);
    EXPECT_TRUE(undoManager().canRedo());
}

TEST_F(TextGroup, LookActionsAreOneUndoStepEach) {
    const std::string second = store.visualizationAtIndex(1)->name();
    // Flipping the current value guarantees a real change, whatever the preset sets.
    roundTrip.check("auto resize",
                    [&] { EXPECT_TRUE(group->autoResizeModeChanged(!text->autoResizeMode())); });
    roundTrip.check("another preset", [&] {
        std::optional<std::size_t> item = itemOf(MenuKind::Preset, second);
        ASSERT_TRUE(item);
        EXPECT_TRUE(group->chooseMenuItem(*item));
    });
    EXPECT_EQ(text->textVisualizationStyle()->name(), second);
    roundTrip.check("own look", [&] { EXPECT_TRUE(group->chooseMenuItem(*itemOf(MenuKind::NoPreset))); });
    EXPECT_FALSE(group->values().usesPreset);
    struct Case {
        const char* what;
        std::function<Status()> action;
    };
    // The order matters: the first three need the own look chosen above, and the last one gives it
    // up. The alignment moves to 2, or to 0 if it is 2 already, so it differs from the current
    // one.
    const Case ownLook[] = {
        {"font", [&] { return group->setFont("Courier", 30); }},
        {"colour", [&] { return group->setColor(RGBAColor::device(1, 0, 0, 1)); }},
        {"alignment", [&] { return group->setAlignment(group->values().alignment == 2 ? 0 : 2); }},
        {"back to a preset", [&] { return group->usePresetToggled(); }},
    };
    for (const Case& c : ownLook)
        roundTrip.check(c.what, [&] { EXPECT_TRUE(c.action()); });
    EXPECT_TRUE(group->values().usesPreset);
}

TEST_F(TextGroup, APresetsLookIsEditedOnlyInThePresetEditor) {
    const std::size_t steps = undoManager().undoStepCount();
    struct Case {
        const char* what;
        std::function<Status()> action;
    };
    // The fixture's text is on a preset, so even the valid font is refused. Each refusal must
    // leave the undo count and the preset's font as they were.
    const Case refused[] = {
        {"font", [&] { return group->setFont("Courier", 30); }},
        {"no font", [&] { return group->setFont("", 30); }},
        {"alignment out of range", [&] { return group->setAlignment(7); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.action());
    }
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps);
    EXPECT_EQ(store.visualizationAtIndex(0)->font(), text->textVisualizationStyle()->font());
}

TEST_F(TextGroup, AnOwnLookOffersNoEditItem) {
    struct Case {
        bool usesPreset;
        bool editItem;
    };
    // The first case needs no toggle, the next two switch away and back, so the menu is checked
    // after a change in either direction.
    for (const Case c : {Case{true, true}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.usesPreset);
        if (group->values().usesPreset != c.usesPreset) {
            ASSERT_TRUE(group->usePresetToggled());
        }
        EXPECT_EQ(itemOf(MenuKind::EditPresets).has_value(), c.editItem);
        EXPECT_TRUE(itemOf(MenuKind::NoPreset)) << "the own-look item is always offered";
        EXPECT_EQ(group->values().presetIndex.has_value(), c.usesPreset)
            << "an own look is no preset of the menu";
    }
    int opened = 0;
    group->setPresetEditorOpener([&] { ++opened; });
    // The loop ended on a preset, so the edit item exists and may be dereferenced.
    EXPECT_TRUE(group->chooseMenuItem(*itemOf(MenuKind::EditPresets)));
    EXPECT_EQ(opened, 1);
}

TEST(TextGroupSwap, TheGroupGrowsOrShrinksByTheHeightDifference) {
    struct Case {
        double group, preset, own;
        bool leavingPreset;
        double expected;
    };
    // The height changes by the incoming part minus the outgoing one: 160 + 110 - 30 = 240 when
    // leaving the preset, and 240 + 30 - 110 = 160 on the way back. Equal parts leave the height
    // at 100.
    const Case cases[] = {
        {160, 30, 110, true, 240},
        {240, 30, 110, false, 160},
        {100, 60, 60, true, 100},
        // An own look smaller than the preset row shrinks the group when it comes in.
        {100, 60, 40, true, 80},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textGroupHeightAfterSwap(c.group, c.preset, c.own, c.leavingPreset), c.expected);
    }
}

TEST_F(TextGroup, ItsPanelsCloseWithTheGroupOrItsObject) {
    int editorsClosed = 0, fontPanelsClosed = 0;
    // Closing uses up a closer, so the second half of the test has to register them again.
    const auto open = [&] {
        group->setPresetEditorCloser([&] { ++editorsClosed; });
        group->setFontPanelCloser([&] { ++fontPanelsClosed; });
    };
    open();
    group->tearDown();
    EXPECT_EQ(editorsClosed, 1);
    EXPECT_EQ(fontPanelsClosed, 1);
    group->tearDown();
    EXPECT_EQ(fontPanelsClosed, 1) << "a closed panel is not closed again";

    open();
    container()->removeObject(text.get());
    // By the time the group has taken its values from the removed object, the panel must be closed
    // and the group disabled.
    group->takeValuesFromObject();
    EXPECT_EQ(fontPanelsClosed, 2) << "the object left the composition";
    EXPECT_FALSE(group->values().enabled);
    EXPECT_FALSE(group->setText("gone")) << "a deleted text takes no edits";
}

} // namespace
} // namespace vtl
