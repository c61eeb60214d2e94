// The clip's contextual menu as data: which items each kind of clip and selection gets, in order,
// where the menu is asked for, what the items act on, and the add-animation submenu.

#include "timeline/ClipMenuSpec.h"

#include "objects/AnimationCatalog.h"
#include "objects/CompositionImageObject.h"
#include "support/ClipEditingFixture.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vtl {
namespace {

using test::ClipEditingFixture;

// Items as short words: keys without their common prefix and suffix, "-" for a separator, "> "
// before a submenu, two spaces per indentation level, " [x]" for a check mark, " (off)" disabled.
std::vector<std::string> describeMenu(const std::vector<ClipMenuItem>& items) {
    std::vector<std::string> words;
    for (const ClipMenuItem& item : items) {
        // A separator is reduced to its dash before anything else is looked at, so its title,
        // indentation and enabled state never show in an expectation.
        if (item.kind == ClipMenuItem::Kind::Separator) {
            words.emplace_back("-");
            continue;
        }
        std::string title = item.title;
        // The prefix is 15 characters long and is cut only at the very start. Titles without it,
        // such as animation names, pass through whole.
        if (title.rfind("_SequencerView_", 0) == 0) title = title.substr(15);
        // The suffix is 9 characters long. The size check keeps a title that consists of nothing
        // else from becoming empty.
        if (title.size() > 9 && title.ends_with("MenuTitle")) title.resize(title.size() - 9);
        // Marks are added in a fixed order: indentation, submenu arrow, title, check mark,
        // disabled mark. Expected words must follow it, since they are compared as exact strings.
        std::string word = std::string(std::size_t(item.indentation) * 2, ' ');
        if (item.kind == ClipMenuItem::Kind::Submenu) word += "> ";
        word += title;
        if (item.checked) word += " [x]";
        if (!item.enabled) word += " (off)";
        words.push_back(word);
    }
    return words;
}

// Builds menus the way the view would, first the objects and then the items, and turns them into
// words so that a whole menu can be compared at once. A right click may change the fixture's
// selection along the way, so the order of calls within a test matters.
class ClipMenuSpec : public ClipEditingFixture {
protected:
    // Audio and speech clips show their media from start to end.
    template <typename T> std::shared_ptr<T> sound(double start, double end, int32_t track) {
        auto object = clip<T>(start, end, track);
        // The media end is a length, not a timeline position: a sound from 3 to 5 gets 2. Clips
        // without the media capability are left as they are.
        if (MediaTrackCapability* media = object->asMediaTrack()) media->setMovieEndTime(end - start);
        return object;
    }
    std::vector<ClipMenuItem> menuFor(const std::shared_ptr<CompositionBaseObject>& object,
                                      ClipMenuOrigin origin, ClipMenuConditions conditions = {}) {
        const ObjectList objects = clipMenuObjects(object, origin, editing);
        return clipMenuItems(object, objects, origin, conditions);
    }
    // The default origin is the right click. Tests for mask and neighbour items have to ask for
    // the button's menu explicitly.
    std::vector<std::string> wordsFor(const std::shared_ptr<CompositionBaseObject>& object,
                                      ClipMenuOrigin origin = ClipMenuOrigin::RightClick,
                                      ClipMenuConditions conditions = {}) {
        return describeMenu(menuFor(object, origin, conditions));
    }
};

// The stretch section of a clip whose mode was never changed: a separator, a disabled heading and
// three indented modes, with the check on the default one. A test that sets another mode can't use
// this list.
const std::vector<std::string> stretchWords = {"-", "Stretch_Title (off)", "  StretchFrontAndBack [x]",
                                               "  StretchNone", "  StretchRelative"};

// The head is taken by value, so shared lists such as the stretch words can be combined without
// being altered.
std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(ClipMenuSpec, TransitionsAndTimeLockedObjectsHaveNoMenu) {
    auto first = clip(0, 4, 0);
    auto second = clip(3, 8, 0);
    // The clips overlap from 3 to 4, and the transition covers that second. It has no menu, though
    // the clips it joins keep theirs, as the last expectation shows.
    auto joint = transition(first, second);
    auto locked = clip(10, 12, 1);
    locked->setTimeCantManuallyBeSet(true);
    // The cast gives both elements of the braced list the same pointer type, without which the
    // loop would not compile.
    for (const auto& object : {joint, std::static_pointer_cast<CompositionBaseObject>(locked)}) {
        EXPECT_FALSE(clipHasMenu(*object));
        EXPECT_TRUE(menuFor(object, ClipMenuOrigin::RightClick).empty());
        EXPECT_TRUE(menuFor(object, ClipMenuOrigin::MenuButton).empty());
    }
    EXPECT_TRUE(clipHasMenu(*first));
}

TEST_F(ClipMenuSpec, ARightClickActsOnTheSelectionAndSelectsAnUnselectedClipAlone) {
    auto a = clip(0, 2, 0), b = clip(3, 5, 0), c = clip(6, 8, 1);
    editing.setSelectedObjects({a, b});
    EXPECT_EQ(clipMenuObjects(b, ClipMenuOrigin::RightClick, editing).size(), 2u)
        << "a selected clip: the selection";
    // The button is tested before the right click on the same clip, because the right click
    // replaces the selection and would hide whether the button had left it alone.
    EXPECT_EQ(clipMenuObjects(c, ClipMenuOrigin::MenuButton, editing), ObjectList{c});
    EXPECT_EQ(editing.selectedObjects().size(), 2u) << "the button leaves the selection alone";
    EXPECT_EQ(clipMenuObjects(c, ClipMenuOrigin::RightClick, editing), ObjectList{c});
    EXPECT_EQ(editing.selectedObjects(), ObjectList{c}) << "an unselected clip is selected alone";
}

TEST_F(ClipMenuSpec, ItemsFollowTheKindsOfObjectsAndWhatTheDocumentCanDo) {
    // Each clip has a row to itself, so no neighbour items get into the expected lists.
    auto plain = clip(0, 2, 0);
    auto audio = sound<CompositionAudioTrackObject>(0, 2, 1);
    auto speech = sound<CompositionGeneratedSpeechTrackObject>(0, 2, 2);
    auto animated = clip(0, 2, 3);
    animated->enableAnimations();
    // The start of the menu for a visual clip without animations. The snippet item stays in the
    // menu when the document can't generate snippets and is only disabled, unlike split and still,
    // which are left out.
    const std::vector<std::string> visualHead = {"EnableAnimations",   "Revert",
                                                 "RemoveObject",       "CopyObject",
                                                 "> AddAnimationMenu", "GenerateSnippet (off)"};
    struct Case {
        const char* what;
        ObjectList selection;
        std::shared_ptr<CompositionBaseObject> clicked;
        ClipMenuConditions conditions;
        std::vector<std::string> words;
    };
    // Conditions that are not set here keep their defaults, so the alternate items stay out of
    // this menu.
    ClipMenuConditions document;
    document.canSplit = document.canInsertStill = document.canGenerateSnippet = true;
    ClipMenuConditions stillOnly;
    stillOnly.canInsertStill = true;
    // The lists are compared in full, order and separators included. Two rules are easy to miss:
    // one animated clip in a selection is enough to offer switching animation off, even if the
    // clicked clip has none, and a selection of several clips loses the dependent track, inspect,
    // rename and stretch items but keeps the separator at the end.
    const Case cases[] = {
        {"a visual clip alone",
         {plain},
         plain,
         {},
         joined(visualHead,
                joined({"-", "AddDependentTrack", "-", "InspectObject", "RenameObject"}, stretchWords))},
        {"an animated clip offers to switch animation off",
         {animated},
         animated,
         {},
         joined({"DisableAnimations", "Revert", "RemoveObject", "CopyObject", "> AddAnimationMenu",
                 "GenerateSnippet (off)", "-", "AddDependentTrack", "-", "InspectObject", "RenameObject"},
                stretchWords)},
        {"what the document can do at the playhead",
         {plain, animated},
         plain,
         document,
         {"DisableAnimations", "Revert", "RemoveObject", "CopyObject", "> AddAnimationMenu",
          "GenerateSnippet", "-", "SplitObjects", "InsertStill", "-"}},
        {"only a still",
         {plain, animated},
         plain,
         stillOnly,
         {"DisableAnimations", "Revert", "RemoveObject", "CopyObject", "> AddAnimationMenu",
          "GenerateSnippet (off)", "-", "InsertStill", "-"}},
        {"audio in the selection: no animation, revert or add-animation items",
         {plain, audio},
         plain,
         {},
         {"RemoveObject", "CopyObject", "GenerateSnippet (off)", "-"}},
        {"an audio clip alone: no stretch modes",
         {audio},
         audio,
         {},
         {"RemoveObject", "CopyObject", "GenerateSnippet (off)", "-", "AddDependentTrack", "-",
          "InspectObject", "RenameObject"}},
        {"generated speech is not inspected",
         {speech},
         speech,
         {},
         {"RemoveObject", "CopyObject", "GenerateSnippet (off)", "-", "AddDependentTrack", "-",
          "RenameObject"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clicked clip is in the selection in every case. If it were not, the right click
        // would select it alone and the mixed selections would go untested.
        editing.setSelectedObjects(c.selection);
        EXPECT_EQ(wordsFor(c.clicked, ClipMenuOrigin::RightClick, c.conditions), c.words);
    }
}

TEST_F(ClipMenuSpec, MaskItemsOnlyInTheButtonsMenu) {
    auto masked = clip(0, 4, 0), mask = clip(0, 4, 1), free = clip(0, 4, 2);
    auto audio = sound<CompositionAudioTrackObject>(0, 4, 3);
    container()->establishMaskRelation(mask, masked);
    struct Case {
        std::shared_ptr<CompositionBaseObject> object;
        ClipMenuOrigin origin;
        const char* maskWord; // the item after Copy, or none
    };
    // A clip that is itself a mask gets neither item, and neither does audio. The last two rows
    // repeat the first two clips with a right click to show that the origin alone removes the
    // item.
    const Case cases[] = {
        {free, ClipMenuOrigin::MenuButton, "SetMask"}, {masked, ClipMenuOrigin::MenuButton, "RemoveMask"},
        {mask, ClipMenuOrigin::MenuButton, nullptr},   {audio, ClipMenuOrigin::MenuButton, nullptr},
        {free, ClipMenuOrigin::RightClick, nullptr},   {masked, ClipMenuOrigin::RightClick, nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> words = wordsFor(c.object, c.origin);
        const auto copy = std::find(words.begin(), words.end(), "CopyObject");
        // Fatal, because the next lines step past this position and would read beyond the list if
        // the copy item were missing.
        ASSERT_NE(copy, words.end());
        // The end is checked first, so the following word is read only if there is one. In menus
        // without a mask item that word is the animation submenu or the snippet item.
        const bool hasMaskItem = copy + 1 != words.end() && copy[1].find("Mask") != std::string::npos &&
                                 copy[1].find("Animation") == std::string::npos;
        EXPECT_EQ(hasMaskItem, c.maskWord != nullptr) << c.object.get() << " " << int(c.origin);
        if (hasMaskItem) {
            EXPECT_EQ(copy[1], c.maskWord);
        }
    }
}

TEST_F(ClipMenuSpec, NeighbourItemsDependOnGapsTransitionsAndKinds) {
    // Row 0: a picture between two clips; row 1: a clip joined by transitions on both sides;
    // row 2: a clip alone; row 3: audio between audio; row 4: a clip whose neighbours make no
    // transitions.
    clip(0, 2, 0);
    // The picture has a gap on each side, 2 s before it and 3 s after it, so there is room for
    // moves in both directions.
    auto picture = clip<CompositionImageObject>(4, 6, 0);
    clip(9, 12, 0);
    // Each pair overlaps by one second, 3 to 4 and 7 to 8, and both overlaps get a transition,
    // which leaves the middle clip no side to move towards.
    auto left = clip(0, 4, 1), middle = clip(3, 8, 1), right = clip(7, 10, 1);
    transition(left, middle);
    transition(middle, right);
    auto alone = clip(0, 4, 2);
    sound<CompositionAudioTrackObject>(0, 2, 3);
    auto audio = sound<CompositionAudioTrackObject>(3, 5, 3);
    sound<CompositionAudioTrackObject>(6, 8, 3);
    clip<test::SoloClip>(0, 2, 4);
    auto plain = clip(3, 5, 4);
    // Cuts away everything up to the neighbour items, which come last in the menu, so the
    // expectations don't depend on the sections before them.
    const auto neighbourWords = [&](const std::shared_ptr<CompositionBaseObject>& object) {
        std::vector<std::string> words = wordsFor(object, ClipMenuOrigin::MenuButton);
        // For a visual clip the last stretch mode is the final word before the neighbour items,
        // and the cut includes it.
        const auto last = std::find(words.begin(), words.end(), "  StretchRelative");
        if (last != words.end()) words.erase(words.begin(), last + 1);
        // Audio has no stretch modes, so its menu is cut after the rename item. For a visual clip
        // the first cut has already taken that word and this finds nothing. The search runs after
        // the first erase because erasing invalidates iterators.
        const auto rename = std::find(words.begin(), words.end(), "RenameObject");
        if (rename != words.end()) words.erase(words.begin(), rename + 1);
        return words;
    };
    EXPECT_EQ(neighbourWords(picture),
              (std::vector<std::string>{"-", "ShiftToPreviousObject", "TransitionToPreviousObject",
                                        "ExtendToPreviousObject", "ShiftToNextObject",
                                        "TransitionToNextObject", "ExtendToNextObject"}));
    EXPECT_TRUE(neighbourWords(middle).empty()) << "transitions on both sides";
    EXPECT_TRUE(neighbourWords(alone).empty()) << "no neighbours";
    // Audio can be moved up to its neighbours, but it is offered neither transitions nor
    // extensions.
    EXPECT_EQ(neighbourWords(audio),
              (std::vector<std::string>{"-", "ShiftToPreviousObject", "ShiftToNextObject"}));
    // The gap is there, 2 to 3, so the shift remains, but a transition needs both clips to be able
    // to take part in one.
    EXPECT_EQ(neighbourWords(plain), (std::vector<std::string>{"-", "ShiftToPreviousObject"}))
        << "a neighbour that makes no transitions";
}

TEST_F(ClipMenuSpec, StretchChecksAlternatesAndRepresentedObjects) {
    auto object = clip(0, 4, 0), other = clip(5, 6, 1);
    for (const StretchMode mode : {StretchMode::Keep, StretchMode::Scale, StretchMode::ShiftSecondHalf}) {
        object->setStretchMode(mode);
        // Starts at a value that no mode uses, so a menu without any check mark fails the
        // comparison.
        int checked = -1;
        for (const ClipMenuItem& item : menuFor(object, ClipMenuOrigin::MenuButton))
            if (item.action == ClipMenuAction::SetStretchMode && item.checked) checked = item.tag;
        // An item's tag is the numeric value of its mode. The action tests pick a stretch mode by
        // that number, so the two must stay in step.
        EXPECT_EQ(checked, static_cast<int>(mode));
    }

    ClipMenuConditions alternates;
    alternates.alternates = true;
    std::vector<std::string> words = wordsFor(object, ClipMenuOrigin::MenuButton, alternates);
    // These titles carry neither the common prefix nor the suffix, so they are searched for
    // exactly as the menu shows them. The alternate items take the place of inspect and rename.
    EXPECT_NE(std::find(words.begin(), words.end(), "Print Debug info to console"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "Show FPS Info"), words.end());
    EXPECT_EQ(std::find(words.begin(), words.end(), "InspectObject"), words.end());
    EXPECT_EQ(std::find(words.begin(), words.end(), "RenameObject"), words.end());
    // The same item changes its wording with the current state: it offers to hide the frame rates
    // once they are shown.
    alternates.showsFrameRates = true;
    words = wordsFor(object, ClipMenuOrigin::MenuButton, alternates);
    EXPECT_NE(std::find(words.begin(), words.end(), "Hide FPS Info"), words.end());

    // Gives the objects of the first item with the action, or an empty list if there is no such
    // item, so a missing item shows up as a failed comparison.
    const auto representedBy = [](const std::vector<ClipMenuItem>& items, ClipMenuAction action) {
        for (const ClipMenuItem& item : items)
            if (item.action == action) return item.livingRepresentedObjects();
        return ObjectList{};
    };
    // Both clips are selected, so the right click's items stand for two objects while the button's
    // items still stand for its own clip only.
    editing.setSelectedObjects({object, other});
    for (const ClipMenuAction action : {ClipMenuAction::GenerateSnippet, ClipMenuAction::RemoveObjects}) {
        EXPECT_EQ(representedBy(menuFor(object, ClipMenuOrigin::RightClick), action).size(), 2u);
        EXPECT_EQ(representedBy(menuFor(object, ClipMenuOrigin::MenuButton), action), ObjectList{object});
    }
}

TEST_F(ClipMenuSpec, TheAnimationsSubmenuListsTheCatalogueByGroup) {
    auto object = clip(0, 4, 0);
    // The smallest entry these checks need: a name for the menu title and a list of steps to be
    // found again on the item.
    const auto animation = [](const char* name) {
        return PropertyList(PlistDictionary{{"Name", PropertyList(name)},
                                            {"Steps", PropertyList(PlistArray{PropertyList(
                                                          PlistDictionary{{"Alpha", PropertyList(0.0)}})})}});
    };
    const auto group = [](const char* name, PlistArray animations) {
        return PropertyList(
            PlistDictionary{{"Name", PropertyList(name)}, {"Animations", PropertyList(animations)}});
    };
    const AnimationCatalog catalog = AnimationCatalog::fromPropertyList(PropertyList(
        PlistArray{group("In", {animation("Fade"), animation("Fly")}), group("Out", {animation("Shrink")})}));
    ClipMenuConditions conditions;
    // The conditions hold only a pointer, so the catalogue has to stay alive while the menu is
    // built.
    conditions.animations = &catalog;
    const std::vector<ClipMenuItem> items = menuFor(object, ClipMenuOrigin::MenuButton, conditions);
    const auto submenu = std::find_if(items.begin(), items.end(), [](const ClipMenuItem& item) {
        return item.kind == ClipMenuItem::Kind::Submenu;
    });
    // Fatal, since the iterator is dereferenced right below.
    ASSERT_NE(submenu, items.end());
    // Group names become disabled headings with their animations indented beneath them. The
    // separator stands between groups only, so two groups give one dash and none at the end.
    EXPECT_EQ(describeMenu(submenu->submenu),
              (std::vector<std::string>{"In (off)", "  Fade", "  Fly", "-", "Out (off)", "  Shrink"}));
    for (const ClipMenuItem& item : submenu->submenu) {
        // Headings and separators carry no animation and are passed over.
        if (item.action != ClipMenuAction::AddAnimation) continue;
        EXPECT_EQ(item.representedObject(), object);
        // Each item brings its own animation dictionary along with the clip, so performing it
        // needs no second look in the catalogue.
        ASSERT_TRUE(item.animation);
        EXPECT_TRUE(item.animation->find("Steps"));
    }

    // Without a catalogue the submenu item may remain in the menu, but it must have nothing in it.
    conditions.animations = nullptr;
    for (const ClipMenuItem& item : menuFor(object, ClipMenuOrigin::MenuButton, conditions))
        if (item.kind == ClipMenuItem::Kind::Submenu) {
            EXPECT_TRUE(item.submenu.empty());
        }
}

} // namespace
} // namespace vtl
