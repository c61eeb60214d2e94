/*
 * Tests mouse and text presets from storage up to the inspector: what a store starts with and what
 * it does with unreadable data, how menus list presets, and how the mouse group and the preset
 * editor choose, change and remove them. The fixtures for menus, group and editor build on one
 * another: a mouse store on a private defaults file and a composition with one track come first,
 * then a group or an editor working on both. The group writes its choices to the track, with undo
 * round trips around many of the edits. The editor works on the store's presets and passes its
 * selection on through an apply handler.
 */
#include "editing/EditingState.h"
#include "inspector/InspectorGroupPlan.h"
#include "inspector/MouseCursorVisualizationGroupController.h"
#include "inspector/MouseVisualizationController.h"
#include "inspector/TextVisualizationController.h"
#include "inspector/VisualizationMenuModel.h"
#include "inspector/VisualizationPresetEditor.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Private defaults in a file of the test's own.
class PresetDefaultsFile {
public:
    explicit PresetDefaultsFile(const std::string& name)
        : file_(fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()) + ".plist")) {
        fs::remove(file_);
    }
    ~PresetDefaultsFile() { fs::remove(file_); }
    const fs::path& path() const { return file_; }

private:
    fs::path file_;
};

// The list goes under the root key. A failed encoding gives empty bytes, which a store reads as
// nothing stored, so a table row that expects "Mine" would then fail instead of passing by
// accident.
PlistBytes archiveOfList(const VisualizationList& list) {
    KeyedArchiver coder;
    coder.encodeArray(KeyedArchiver::rootKey, list);
    return coder.finishEncoding().valueOr({});
}

std::shared_ptr<MouseVisualization> userMouse(const std::string& name) {
    auto style = makeModelObject<MouseVisualization>();
    style->setName(name);
    return style;
}

// Keeps the list's order, so comparing the result checks order and duplicates as well as names.
std::vector<std::string> presetNames(const VisualizationList& list) {
    std::vector<std::string> out;
    for (const auto& v : list)
        out.push_back(v->name());
    return out;
}

class MousePresetStore : public ::testing::Test {
protected:
    // The classes are registered before a test body runs, because the tests archive and decode
    // lists of these objects.
    MousePresetStore() {
        registerVisualObjectClasses();
        MouseVisualization::registerClasses();
    }
    // Must stay ahead of defaults_, which takes its path on construction. Members are destroyed in
    // reverse, so the file is removed after defaults_ is gone.
    PresetDefaultsFile file_{"mouse-presets"};
    UserDefaults defaults_{file_.path()};
};

// Runs a table of stored values and checks two results for each: the presets the store offers, and
// whether the stored value was kept under the unreadable key. Missing or empty input leads to the
// built-ins with nothing kept. Input with a refused part is kept aside even when the rest loads:
// the list with the NaN preset still yields "Mine". A repeated preset is dropped without counting
// as damage.
TEST_F(MousePresetStore, BuiltInsOnlyWhenTheStoredListIsEmptyMissingOrDamaged) {
    auto mine = userMouse("Mine");
    auto nan = userMouse("Broken");
    // Written straight to the field, so setDuration() has no chance to change the value before it
    // is archived.
    nan->duration = std::numeric_limits<double>::quiet_NaN();
    auto huge = userMouse("Huge");
    huge->strength = 1000;
    // A sound object of the wrong kind: it decodes, but a mouse store does not take it.
    auto textStyle = makeModelObject<TextVisualization>();
    struct Case {
        const char* what;
        std::optional<PropertyList> stored;
        std::vector<std::string> expected;
        bool keptAside;
    };
    const std::vector<std::string> builtIns{"Vistrel 1", "Vistrel 2"};
    const Case cases[] = {
        {"missing", std::nullopt, builtIns, false},
        {"empty data", PropertyList(PlistBytes{}), builtIns, false},
        {"an empty list", PropertyList(archiveOfList({})), builtIns, false},
        {"garbage", PropertyList(PlistBytes{1, 2, 3, 4}), builtIns, true},
        {"not data", PropertyList(std::string("mouse")), builtIns, true},
        {"a user preset", PropertyList(archiveOfList({mine})), {"Mine"}, false},
        {"the same preset twice", PropertyList(archiveOfList({mine, mine})), {"Mine"}, false},
        {"a text style only", PropertyList(archiveOfList({textStyle})), builtIns, true},
        {"a preset with NaN", PropertyList(archiveOfList({nan, mine})), {"Mine"}, true},
        {"a preset out of range", PropertyList(archiveOfList({huge})), builtIns, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both keys are cleared for each row. Otherwise the value kept aside by "garbage" would
        // still be there for "a user preset", which expects none.
        defaults_.remove(MouseVisualizationController::userDefaultsKey);
        defaults_.remove(std::string(MouseVisualizationController::userDefaultsKey) + ".unreadable");
        if (c.stored) {
            ASSERT_TRUE(defaults_.set(MouseVisualizationController::userDefaultsKey, *c.stored).ok());
        }
        MouseVisualizationController store(defaults_);
        EXPECT_EQ(presetNames(store.availableVisualizations()), c.expected);
        // Asks the store for its key, while the cleanup above spells the same key out as the
        // defaults key plus ".unreadable".
        EXPECT_EQ(defaults_.objectForKey(store.unreadableKey()).has_value(), c.keptAside);
    }
}

TEST_F(MousePresetStore, BuiltInValues) {
    MouseVisualizationController store(defaults_);
    ASSERT_EQ(store.availableVisualizations().size(), 2u);
    // Supplies the expected values for fields the built-ins leave at their defaults: the size of
    // "Vistrel 2" and the colour and font of both.
    const MouseVisualization defaults;
    struct Case {
        const char* name;
        float size;
        std::int32_t strength;
        double duration;
        bool filled;
    };
    // The built-in names count from 1 and the indexes from 0, so row 0 is "Vistrel 1".
    const Case cases[] = {
        {"Vistrel 1", 34, 2, 0.75, false},
        {"Vistrel 2", defaults.size, 4, 2.0, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto style = store.mouseVisualizationAtIndex(i);
        EXPECT_EQ(style->name(), cases[i].name);
        EXPECT_TRUE(style->vistrelOwn);
        EXPECT_FLOAT_EQ(style->size, cases[i].size);
        EXPECT_EQ(style->strength, cases[i].strength);
        EXPECT_DOUBLE_EQ(style->duration, cases[i].duration);
        EXPECT_EQ(style->filled, cases[i].filled);
        EXPECT_EQ(style->leftClickColor, defaults.leftClickColor);
        EXPECT_EQ(style->clickFont, defaults.clickFont);
    }
}

TEST_F(MousePresetStore, RoundTripThroughTheDefaultsFile) {
    std::string uid;
    {
        MouseVisualizationController store(defaults_);
        // Index 1 is "Vistrel 2", with duration 2.0 and filled set. After the reload, 3.5 shows
        // that the edit was stored, and filled shows that a value taken over from the source was
        // stored too.
        auto copy = std::static_pointer_cast<MouseVisualization>(
            store.copyOfVisualization(*store.visualizationAtIndex(1)));
        copy->setName("Slow");
        copy->setDuration(3.5);
        uid = copy->uid;
        ASSERT_TRUE(store.synchronize().ok());
    }
    UserDefaults reread(file_.path());
    MouseVisualizationController store(reread);
    EXPECT_EQ(presetNames(store.availableVisualizations()),
              (std::vector<std::string>{"Vistrel 1", "Vistrel 2", "Slow"}));
    // Found by uid and not by name or place, so this also proves that the uid survives archiving.
    auto slow = std::static_pointer_cast<MouseVisualization>(store.visualizationWithUid(uid));
    ASSERT_TRUE(slow);
    EXPECT_DOUBLE_EQ(slow->duration, 3.5);
    EXPECT_TRUE(slow->filled);
    EXPECT_FALSE(slow->vistrelOwn);
}

TEST_F(MousePresetStore, AnUnreadableListIsKeptAsideOnceAndSurvivesTheNextSynchronize) {
    const PlistBytes first{9, 9, 9};
    ASSERT_TRUE(defaults_.set(MouseVisualizationController::userDefaultsKey, PropertyList(first)).ok());
    {
        MouseVisualizationController store(defaults_);
        // Writes the built-ins over the damaged list. The original bytes must already be under the
        // unreadable key by then, or they would be lost.
        ASSERT_TRUE(store.synchronize().ok());
    }
    // A second damaged list does not replace the first one kept.
    ASSERT_TRUE(
        defaults_.set(MouseVisualizationController::userDefaultsKey, PropertyList(PlistBytes{7})).ok());
    MouseVisualizationController again(defaults_);
    ASSERT_TRUE(again.synchronize().ok());
    // Read from the file and not from defaults_, to show that the kept bytes were really written
    // out.
    UserDefaults reread(file_.path());
    std::optional<PlistBytes> aside = reread.dataForKey(again.unreadableKey());
    ASSERT_TRUE(aside);
    EXPECT_EQ(*aside, first);
    // The main key now holds the list that `again` wrote, so this store loads normally.
    MouseVisualizationController fresh(reread);
    EXPECT_EQ(presetNames(fresh.availableVisualizations()),
              (std::vector<std::string>{"Vistrel 1", "Vistrel 2"}));
}

TEST_F(MousePresetStore, IndexesCopiesAndAnEmptiedStore) {
    MouseVisualizationController store(defaults_);
    const auto first = store.visualizationAtIndex(0);
    // Two presets make 0 and 1 the valid indexes, so 2 is the first one past the end.
    EXPECT_EQ(store.visualizationAtIndex(2), first) << "past the end gives the first";
    EXPECT_EQ(store.visualizationAtIndex(1000), first);

    auto copy = store.copyOfVisualization(*first);
    EXPECT_NE(copy->uid, first->uid);
    EXPECT_FALSE(copy->vistrelOwn);
    EXPECT_FALSE(copy->isProjectCopy);
    EXPECT_EQ(store.visualizationsUser(), VisualizationList{copy});

    // Another kind is refused.
    store.addVisualization(makeModelObject<TextVisualization>());
    // Two built-ins and the copy; the text style did not become a fourth.
    EXPECT_EQ(store.availableVisualizations().size(), 3u);

    // Loops over a copy of the list, because removeVisualization() changes the store's own list
    // during the loop.
    for (auto v : VisualizationList(store.availableVisualizations()))
        store.removeVisualization(v);
    // With the store empty there is no first preset to fall back to, so callers must expect null
    // here.
    EXPECT_EQ(store.visualizationAtIndex(0), nullptr);
    // Building a menu has to work with an empty store and no document at the same time.
    const VisualizationMenuModel menu = visualizationsMenuForDocument(store, nullptr);
    EXPECT_FALSE(menu.indexOfUid(first->uid));
    // This stores an empty list, which the next store treats like a missing one. Removing every
    // preset therefore does not last beyond this store.
    ASSERT_TRUE(store.synchronize().ok());
    UserDefaults reread(file_.path());
    MouseVisualizationController next(reread);
    EXPECT_EQ(next.availableVisualizations().size(), 2u) << "the next start makes the built-ins again";
}

// --- Menus

std::vector<std::string> menuLines(const VisualizationMenuModel& menu) {
    std::vector<std::string> lines;
    for (const VisualizationMenuItem& item : menu.items) {
        switch (item.kind) {
        case VisualizationMenuItem::Kind::SectionTitle:
            lines.push_back("# " + item.title);
            break;
        case VisualizationMenuItem::Kind::Preset:
            // Two spaces for each indentation level, so a preset at level 1 reads "  Vistrel 1" in
            // the expected lines.
            lines.push_back(std::string(std::size_t(item.indentation) * 2, ' ') + item.title);
            break;
        case VisualizationMenuItem::Kind::NoPreset:
            lines.push_back("[none] " + item.title);
            break;
        case VisualizationMenuItem::Kind::EditPresets:
            lines.push_back("[edit] " + item.title);
            break;
        case VisualizationMenuItem::Kind::Separator:
            lines.push_back("---");
            break;
        }
    }
    return lines;
}

// A recording whose pointer data the test sets.
class PointerTrack final : public CompositionVistrelTrack {
public:
    using CompositionVistrelTrack::CompositionVistrelTrack;
    using CompositionVistrelTrack::setMetadata;
};

class PresetMenus : public test::ModelFixture {
protected:
    PresetMenus() {
        MouseVisualization::registerClasses();
        // The track covers 0 to 10, which puts the playhead time of 2 used by the mouse group
        // inside it.
        track->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container()->addObject(track);
        settle();
    }
    PresetDefaultsFile file_{"preset-menus"};
    UserDefaults defaults_{file_.path()};
    // Built before the constructor body registers the classes. That works because the private file
    // has just been removed: there is nothing to decode, and the store starts with its two
    // built-ins.
    MouseVisualizationController store{defaults_};
    std::shared_ptr<PointerTrack> track = makeModelObject<PointerTrack>(container());
};

TEST_F(PresetMenus, SectionsInOrderSortedByNameWithTheRecordedLookApart) {
    // "Zed" is made before "Able", so a menu in order of creation would not match the sorted lines
    // below.
    auto zed = store.copyOfVisualization(*store.visualizationAtIndex(0));
    zed->setName("Zed");
    auto able = store.copyOfVisualization(*store.visualizationAtIndex(0));
    able->setName("Able");
    auto recorded = userMouse("As Recorded");
    // The recording's own look is also in the user's list; it shows only in its own section.
    store.addVisualization(recorded);
    track->setRecordMouseVisualization(recorded);

    // This menu is for the composition and not for one track, so "As Recorded" appears among the
    // user's presets. A section title can stand without entries, as "In This Composition" does
    // here.
    const auto plain = menuLines(visualizationsMenuForDocument(store, container()));
    EXPECT_EQ(plain, (std::vector<std::string>{"# Built-in Presets", "  Vistrel 1", "  Vistrel 2", "---",
                                               "# My Presets", "  Able", "  As Recorded", "  Zed", "---",
                                               "# In This Composition"}));

    // For the track, the same style moves to the "Recorded" section and drops out of "My Presets",
    // so it is listed once.
    const auto forTrack = menuLines(visualizationsMenuForObject(store, *track, true, true));
    EXPECT_EQ(forTrack, (std::vector<std::string>{
                            "[none] No Preset", "---", "# Built-in Presets", "  Vistrel 1", "  Vistrel 2",
                            "---", "# Recorded", "  As Recorded", "---", "# My Presets", "  Able", "  Zed",
                            "---", "# In This Composition", "---", "[edit] Edit Presets…"}));
}

// The order matters as well as the content: the recorded cursor comes first, so when it is offered
// the other kinds move one index further.
TEST_F(PresetMenus, ThePointerKindsOfferTheRecordedCursorOnlyWithItsImages) {
    struct Case {
        bool images;
        std::vector<MouseCursorKind> kinds;
    };
    const Case cases[] = {
        {true,
         {MouseCursorKind::Recorded, MouseCursorKind::Arrow, MouseCursorKind::RedRing,
          MouseCursorKind::BlackDot}},
        {false, {MouseCursorKind::Arrow, MouseCursorKind::RedRing, MouseCursorKind::BlackDot}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images);
        std::vector<MouseCursorKind> kinds;
        for (const MouseCursorKindItem& item : mouseCursorKindItems(c.images))
            kinds.push_back(item.kind);
        EXPECT_EQ(kinds, c.kinds);
    }
}

// --- The mouse group

class MouseGroup : public PresetMenus {
protected:
    // Gives the group its object, time and document, in that order. values() is filled on return,
    // and tests read it at once. If no spec is found for the name, a bare one with just that name
    // is used.
    std::unique_ptr<MouseCursorVisualizationPropertiesViewController> makeGroup() {
        std::optional<InspectorGroupSpec> spec = inspectorGroupSpecForPropertyName("MouseVisualization.nib");
        auto group = std::make_unique<MouseCursorVisualizationPropertiesViewController>(
            spec ? *spec : InspectorGroupSpec{"MouseVisualization.nib"}, &store);
        group->setCurrentObject(track);
        group->setCurrentTime(2);
        group->setCompositionDocument(container(), &editing);
        return group;
    }
    // Returns the position among all menu items, titles and separators included, because
    // chooseMenuItem() takes that index. In the track menu expected above, "Vistrel 2" is the
    // second preset but item 4. An unknown name records a failure and returns the item count,
    // which is past the end.
    std::size_t presetItem(const MouseCursorVisualizationPropertiesViewController& group,
                           const std::string& name) {
        const auto& items = group.values().presetMenu.items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == VisualizationMenuItem::Kind::Preset && items[i].title == name) return i;
        ADD_FAILURE() << "no preset " << name;
        return items.size();
    }
    EditingState editing;
    test::UndoRoundTrip roundTrip{undoManager(), document.objectsContainer()};
};

TEST_F(MouseGroup, ChoosingAPresetIsOneUndoStepAndShowsSelected) {
    auto group = makeGroup();
    // Set on the track behind the group's back, so the group has to take its values again before
    // its menu is used.
    track->setMouseVisualization(store.mouseVisualizationAtIndex(0));
    settle();
    group->takeValuesFromObject();
    roundTrip.check("choose Vistrel 2",
                    [&] { EXPECT_TRUE(group->chooseMenuItem(presetItem(*group, "Vistrel 2")).ok()); });
    // The index is optional, so it is asserted before it is dereferenced. It counts menu items,
    // not presets.
    ASSERT_TRUE(group->values().presetIndex);
    EXPECT_EQ(group->values().presetMenu.items[*group->values().presetIndex].title, "Vistrel 2");
    EXPECT_EQ(track->mouseVisualizationStyle()->name(), "Vistrel 2");
}

TEST_F(MouseGroup, KindsAndSwitchesAreWrittenAtThePlayhead) {
    auto group = makeGroup();
    ASSERT_EQ(group->values().kinds.size(), 3u) << "no recorded cursor images";
    // Without images the kinds are Arrow, RedRing and BlackDot, so index 1 is RedRing.
    roundTrip.check("kind", [&] { EXPECT_TRUE(group->setMouseCursorKindAtIndex(1).ok()); });
    EXPECT_EQ(track->mouseCursorKindAtTime(2), MouseCursorKind::RedRing);
    EXPECT_EQ(group->values().kindIndex, std::optional<std::size_t>(1));

    EXPECT_FALSE(group->setMouseCursorKind(MouseCursorKind::Recorded).ok()) << "not offered without images";

    TrackMetadata withImages;
    // One default entry is enough: the kind list depends on there being images, not on what they
    // contain.
    withImages.mouseCursorImages = makeMetadataSnapshot<CursorImageEntry>({CursorImageEntry{}});
    track->setMetadata(withImages);
    group->takeValuesFromObject();
    ASSERT_EQ(group->values().kinds.size(), 4u);
    EXPECT_EQ(group->values().kindIndex, std::optional<std::size_t>(2)) << "the same kind, one item further";

    // Each round flips both switches from their current state, so two rounds cover on and off
    // whatever the starting values are.
    for (int round = 0; round < 2; ++round) {
        const bool cursor = !group->values().visualizesMouseCursor;
        roundTrip.check("cursor", [&] { EXPECT_TRUE(group->setVisualizesMouseCursor(cursor).ok()); });
        EXPECT_EQ(track->visualizesMouseCursorAtTime(2), cursor);
        const bool clicks = !group->values().visualizesMouseEvents;
        roundTrip.check("clicks", [&] { EXPECT_TRUE(group->setVisualizesMouseEvents(clicks).ok()); });
        EXPECT_EQ(track->visualizesMouseEventsAtTime(2), clicks);
    }
    EXPECT_TRUE(group->setAudiblizesMouseClicks(true).ok());
    EXPECT_TRUE(group->values().audiblizesMouseClicks);
}

TEST_F(MouseGroup, TheEditorClosesWhenTheObjectGoesOrTheGroupEnds) {
    auto group = makeGroup();
    int opened = 0, closed = 0;
    // The opener installs the closer when it runs, so the group has something to call once the
    // editor is open.
    group->setPresetEditorOpener([&] {
        ++opened;
        group->setPresetEditorCloser([&] { ++closed; });
    });
    // The last menu item is the one for editing presets. Choosing it calls the opener instead of
    // applying a preset.
    ASSERT_TRUE(group->chooseMenuItem(group->values().presetMenu.items.size() - 1).ok());
    EXPECT_EQ(opened, 1);
    container()->removeObject(track.get());
    group->takeValuesFromObject();
    EXPECT_EQ(closed, 1) << "the object left the composition";
    EXPECT_FALSE(group->values().enabled);
    // With its object gone the group refuses the edit and returns an error.
    EXPECT_FALSE(group->setMouseVisualization(store.visualizationAtIndex(1)).ok());

    // Sets a closer again for the second way to end, so tearDown() brings the count from 1 to 2.
    group->setPresetEditorCloser([&] { ++closed; });
    group->tearDown();
    EXPECT_EQ(closed, 2);
}

// --- The editors' rules

class PresetEditor : public PresetMenus {
protected:
    // Collects the names in the order the presets were applied, as they read at that moment.
    // Declared before the editor, it outlives the editor whose handler writes to it.
    std::vector<std::string> applied;
    VisualizationPresetEditor editor{store, VisualizationPresetEditor::Kind::Mouse};
    // The handler is set first because setVisualization() already reports its preset through it; a
    // later handler would miss that entry.
    void open(std::shared_ptr<BaseVisualization> v) {
        editor.setApplyHandler(
            [this](const std::shared_ptr<BaseVisualization>& chosen) { applied.push_back(chosen->name()); });
        editor.setVisualization(std::move(v), track, container());
    }
    std::string selectedTitle() const {
        std::optional<std::size_t> at = editor.selectedIndex();
        return at ? editor.menu().items[*at].title : "(none)";
    }
};

TEST_F(PresetEditor, AddDuplicateRemoveAndRename) {
    open(store.visualizationAtIndex(1));
    EXPECT_EQ(selectedTitle(), "Vistrel 2");
    // A built-in can be shown but not changed: renaming and setting the font both fail and leave
    // the store's preset as it was.
    EXPECT_FALSE(editor.isEditable());
    EXPECT_FALSE(editor.rename("Other").ok());
    EXPECT_FALSE(editor.setFont(ArchivedFont{"Courier", 20}).ok());
    EXPECT_EQ(store.visualizationAtIndex(1)->name(), "Vistrel 2");

    // The duplicate becomes the selected preset at once, so the following edits go to it and not
    // to "Vistrel 2".
    auto copy = editor.duplicateCurrentVisualization();
    EXPECT_EQ(copy->name(), "Copy of Vistrel 2");
    EXPECT_TRUE(editor.isEditable());
    EXPECT_EQ(selectedTitle(), "Copy of Vistrel 2");

    // A typed name renames and rebuilds the menu at once; an empty one is refused.
    EXPECT_TRUE(editor.rename("  Big rings ").ok());
    // Blanks around the typed name are cut off. The input refused next consists of nothing but
    // blanks and a tab, so nothing remains of it.
    EXPECT_EQ(selectedTitle(), "Big rings");
    EXPECT_FALSE(editor.rename(" \t ").ok());
    EXPECT_EQ(copy->name(), "Big rings");
    EXPECT_TRUE(editor.setFont(ArchivedFont{"Courier", 20}).ok());
    EXPECT_EQ(fontNameDescription(*editor.font()), "Courier 20 pt.");

    auto made = editor.addNewVisualization();
    EXPECT_EQ(made->name(), "New Visualization");
    EXPECT_EQ(selectedTitle(), "New Visualization");

    // Removes the new preset. The selection then goes to the first preset in the store, not to
    // "Big rings", which was made just before it.
    editor.removeVisualization();
    EXPECT_EQ(editor.currentlySelectedVisualization(), store.visualizationAtIndex(0));
    EXPECT_EQ(selectedTitle(), "Vistrel 1");
    // One entry each for opening, duplicating, adding and removing. Renaming adds none, and the
    // copy appears under the name it had when it was selected.
    EXPECT_EQ(applied,
              (std::vector<std::string>{"Vistrel 2", "Copy of Vistrel 2", "New Visualization", "Vistrel 1"}));
}

TEST_F(PresetEditor, RemovingEveryPresetLeavesNothingChosen) {
    open(store.visualizationAtIndex(0));
    // Built-ins can be removed although they cannot be edited. The store has two, so the second
    // call empties it.
    editor.removeVisualization();
    editor.removeVisualization();
    EXPECT_EQ(editor.currentlySelectedVisualization(), nullptr);
    EXPECT_FALSE(editor.selectedIndex());
    // With nothing selected this call does nothing, and renaming afterwards returns an error.
    editor.removeVisualization();
    EXPECT_FALSE(editor.rename("x").ok());
}

TEST_F(PresetEditor, ClosingEndsTheNameObservationAndWritesTheStore) {
    auto copy = store.copyOfVisualization(*store.visualizationAtIndex(0));
    open(copy);
    int changes = 0;
    // Set after opening, so changes reported while the preset was being shown are not counted.
    editor.setChangedHandler([&] { ++changes; });
    editor.close();
    copy->setName("Later");
    EXPECT_EQ(changes, 0);
    // The test never calls synchronize() itself, so finding the copy in the reread file shows that
    // close() wrote the store.
    UserDefaults reread(file_.path());
    MouseVisualizationController stored(reread);
    EXPECT_TRUE(stored.visualizationWithUid(copy->uid));
}

TEST_F(PresetEditor, TheTextEditorPassesValueChangesOnUntilItCloses) {
    TextVisualizationController texts(defaults_);
    VisualizationPresetEditor textEditor(texts, VisualizationPresetEditor::Kind::Text);
    int changes = 0;
    textEditor.setChangeObserver([&] { ++changes; });
    textEditor.setVisualization(texts.visualizationAtIndex(0), nullptr, container());
    EXPECT_EQ(fontNameDescription(*textEditor.font()), "Helvetica 48 pt.");
    // Works on a duplicate, since a shipped preset refuses edits.
    auto mine = std::static_pointer_cast<TextVisualization>(textEditor.duplicateCurrentVisualization());
    EXPECT_EQ(mine->name(), "Copy of Vistrel 1");
    EXPECT_TRUE(textEditor.setFont(ArchivedFont{"Courier", 30}).ok());
    mine->setAlignment(2);
    // One change came through the editor's setFont() and one from the preset directly, so the
    // editor watches the preset and not just its own setters. Opening and duplicating added
    // nothing to the count.
    EXPECT_EQ(changes, 2);
    mine->setName("Renamed");
    EXPECT_EQ(changes, 2) << "a name is no value of the look";
    textEditor.close();
    mine->setAlignment(0);
    EXPECT_EQ(changes, 2);
}

TEST(FontNames, DescribeFontsAndArchivedFonts) {
    EXPECT_EQ(fontNameDescription(ArchivedFont{"Helvetica", 12}), "Helvetica 12 pt.");
    // The size is cut to whole points, not rounded: 13.7 reads as 13.
    EXPECT_EQ(fontNameDescription(ArchivedFont{"Courier", 13.7}), "Courier 13 pt.");
    KeyedArchiver coder;
    coder.encodeObject(KeyedArchiver::rootKey, ArchivedValue(ArchivedFont{"Helvetica", 12}));
    EXPECT_EQ(fontDataNameDescription(coder.finishEncoding().valueOr({})), "Helvetica 12 pt.");
    // Empty and undecodable bytes both give no description, which callers must tell apart from a
    // text.
    EXPECT_EQ(fontDataNameDescription({}), std::nullopt);
    EXPECT_EQ(fontDataNameDescription({1, 2, 3}), std::nullopt);
}

} // namespace
} // namespace vtl
