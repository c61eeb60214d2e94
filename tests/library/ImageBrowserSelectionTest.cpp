/*
 * Tests the selection rules of an image browser without a view. A test puts a selection object in
 * a starting state, feeds it mouse, menu or key events as plain indexes and item counts, and reads
 * back the selected set and the anchor. The anchor is the item that shift ranges and arrow keys
 * start from, so it is checked along with the set. An index at or beyond the item count means a
 * click beside the items.
 */
#include "library/ImageBrowserSelection.h"

#include <gtest/gtest.h>

using namespace vtl;

namespace {

constexpr ImageBrowserModifiers plain{};
constexpr ImageBrowserModifiers command{true, false};
constexpr ImageBrowserModifiers shift{false, true};

struct ClickCase {
    const char* what;
    bool multiple;
    bool avoidEmpty;
    IndexSet before;
    std::optional<std::size_t> anchorBefore;
    std::optional<std::size_t> clicked;
    ImageBrowserModifiers modifiers;
    IndexSet after;
    std::optional<std::size_t> anchorAfter;
};

} // namespace

TEST(ImageBrowserSelectionTest, ClicksFollowCommandShiftAndTheAnchor) {
    // Command on item 3 of {1, 3} leaves {1} and no anchor, but in single mode the anchor stays at
    // 2 although the set becomes empty.
    const ClickCase cases[] = {
        {"plain click selects one", true, false, {1, 2}, 2, 4, plain, {4}, 4},
        {"beside the items clears", true, false, {1, 2}, 2, 10, plain, {}, std::nullopt},
        {"nowhere clears", true, false, {1}, 1, std::nullopt, plain, {}, std::nullopt},
        {"command adds", true, false, {1}, 1, 3, command, {1, 3}, 3},
        {"command removes and forgets the anchor", true, false, {1, 3}, 3, 3, command, {1}, std::nullopt},
        {"command keeps the only item when avoiding empty", true, true, {3}, 3, 3, command, {3}, 3},
        {"command adds nothing to a single item when avoiding empty", true, true, {3}, 3, 5, command, {3}, 3},
        {"shift without anchor selects just the item", true, false, {}, std::nullopt, 5, shift, {5}, 5},
        {"shift adds the range from the anchor", true, false, {2}, 2, 5, shift, {2, 3, 4, 5}, 5},
        {"shift backwards", true, false, {6}, 6, 4, shift, {4, 5, 6}, 4},
        {"single mode replaces", false, false, {1}, 1, 2, command, {2}, 2},
        {"single mode command removes", false, false, {2}, 2, 2, command, {}, 2},
        {"single mode ignores shift ranges", false, false, {2}, 2, 5, shift, {5}, 5},
        {"plain click on a selected item keeps the selection", true, false, {1, 2}, 2, 1, plain, {1, 2}, 2},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBrowserSelection selection;
        selection.allowsMultipleSelection = c.multiple;
        selection.avoidEmptySelection = c.avoidEmpty;
        // The anchor comes from a click; the wanted selection is set after it.
        if (c.anchorBefore) selection.mouseDown(*c.anchorBefore, 10, plain);
        // Setting the indexes leaves the anchor alone. The range case needs that: a click puts the
        // anchor at 2, the set is {2}, and shift on 5 then gives 2 to 5.
        selection.setSelectedIndexes(c.before);
        selection.mouseDown(c.clicked, 10, c.modifiers);
        EXPECT_EQ(selection.selectedIndexes(), c.after);
        EXPECT_EQ(selection.anchor(), c.anchorAfter);
    }
}

// A step that would leave the items stops at the nearest end: down from 8 would be 12 and becomes
// 9, up from 2 would be -2 and becomes 0. Shift keeps the range, so down from 5 selects 5 to 9.
TEST(ImageBrowserSelectionTest, ArrowKeysMoveFromTheAnchorAndStayInside) {
    struct Case {
        const char* what;
        std::size_t from;
        ImageBrowserKey key;
        ImageBrowserModifiers modifiers;
        IndexSet after;
    };
    // 10 items in rows of 4.
    const Case cases[] = {
        {"right", 5, ImageBrowserKey::Right, plain, {6}},
        {"left past the first", 0, ImageBrowserKey::Left, plain, {0}},
        {"down a row", 1, ImageBrowserKey::Down, plain, {5}},
        {"down past the last", 8, ImageBrowserKey::Down, plain, {9}},
        {"up past the first", 2, ImageBrowserKey::Up, plain, {0}},
        {"right past the last", 9, ImageBrowserKey::Right, plain, {9}},
        {"shift extends", 5, ImageBrowserKey::Down, shift, {5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBrowserSelection selection;
        selection.mouseDown(c.from, 10, plain);
        const ImageBrowserKeyResult result = selection.keyDown(c.key, 10, 4, c.modifiers);
        EXPECT_EQ(selection.selectedIndexes(), c.after);
        EXPECT_EQ(result.reveal, selection.anchor());
        EXPECT_FALSE(result.passOn);
    }
}

// With nothing selected, the first browser key picks item 0 and is used up by that, so Delete must
// be pressed twice before deleteSelection is set. An empty browser has no item to pick and stays
// unchanged.
TEST(ImageBrowserSelectionTest, FirstKeyOnlySelectsTheFirstItem) {
    ImageBrowserSelection selection;
    // A delete with nothing chosen must not remove the item it has just picked.
    ImageBrowserKeyResult result = selection.keyDown(ImageBrowserKey::Delete, 3, 2, plain);
    EXPECT_EQ(selection.selectedIndexes(), IndexSet{0});
    EXPECT_FALSE(result.deleteSelection);
    result = selection.keyDown(ImageBrowserKey::Delete, 3, 2, plain);
    EXPECT_TRUE(result.deleteSelection);
    // Keys that are not the browser's go on, also the first one (Escape closes the popover).
    ImageBrowserSelection fresh;
    EXPECT_TRUE(fresh.keyDown(ImageBrowserKey::Other, 3, 2, plain).passOn);
    ImageBrowserSelection empty;
    EXPECT_FALSE(empty.keyDown(ImageBrowserKey::Right, 0, 2, plain).selectionChanged);
    EXPECT_TRUE(empty.selectedIndexes().empty());
}

TEST(ImageBrowserSelectionTest, MenuClicksDoubleClicksDeletesAndMoves) {
    ImageBrowserSelection selection;
    selection.setSelectedIndexes({1, 2});
    // A menu click inside the selection keeps all of it, a click on another item replaces the set,
    // and index 9 of 5 items clears it.
    EXPECT_EQ(selection.menuClick(2, 5), std::optional<std::size_t>(2));
    EXPECT_EQ(selection.selectedIndexes(), (IndexSet{1, 2}));
    EXPECT_EQ(selection.menuClick(4, 5), std::optional<std::size_t>(4));
    EXPECT_EQ(selection.selectedIndexes(), IndexSet{4});
    EXPECT_EQ(selection.menuClick(9, 5), std::nullopt);
    EXPECT_TRUE(selection.selectedIndexes().empty());

    selection.setSelectedIndexes({0, 3});
    EXPECT_EQ(selection.doubleClickedIndex(), std::optional<std::size_t>(3));
    selection.selectionWasDeleted();
    EXPECT_EQ(selection.doubleClickedIndex(), std::nullopt);
    EXPECT_EQ(selection.anchor(), std::nullopt);

    // Two items moved to the end of ten stay inside the items.
    selection.selectMovedItems(10, 2, 10);
    // The start is pulled back so that the whole run fits: 10 + 2 would pass the end of 10 items,
    // so it begins at 10 - 2 = 8. From 3 there is room and the start stays.
    EXPECT_EQ(selection.selectedIndexes(), (IndexSet{8, 9}));
    selection.selectMovedItems(3, 2, 10);
    EXPECT_EQ(selection.selectedIndexes(), (IndexSet{3, 4}));

    // A move of 3 across and 4 down, 5 in a straight line, is still a click; 4 and 4, about 5.66,
    // is a drag.
    EXPECT_FALSE(ImageBrowserSelection::isDrag({10, 10}, {13, 14}));
    EXPECT_TRUE(ImageBrowserSelection::isDrag({10, 10}, {14, 14}));
    // Deleting needs both the permission and a selection that is not empty.
    EXPECT_FALSE(ImageBrowserSelection::canDelete(false, {1}));
    EXPECT_FALSE(ImageBrowserSelection::canDelete(true, {}));
}
