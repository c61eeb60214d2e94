/*
 * Keeps a sorted set of selected indexes and an anchor, and works out the next set for each event.
 * Most changes build a whole new set and pass it to setSelectedIndexes, whose comparison with the
 * old one gives the answer the view repaints by. Clicks and arrow keys also move the anchor, from
 * which the next Shift range or arrow step starts. The item count is not stored, so callers pass
 * the current one with each event that needs it.
 */
#include "library/ImageBrowserSelection.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Both ends are included and may come in either order: 5 and 2 add 2, 3, 4 and 5.
void addRange(IndexSet& set, std::size_t a, std::size_t b) {
    for (std::size_t i = std::min(a, b); i <= std::max(a, b); ++i)
        set.insert(i);
}

} // namespace

bool ImageBrowserSelection::setSelectedIndexes(IndexSet indexes) {
    if (indexes == selected_) return false;
    selected_ = std::move(indexes);
    return true;
}

bool ImageBrowserSelection::clearSelection() {
    return setSelectedIndexes({});
}

bool ImageBrowserSelection::selectAll(std::size_t count) {
    // Starts from the current selection, so indexes already in it stay, even those at or past the
    // count.
    IndexSet all = selected_;
    for (std::size_t i = 0; i < count; ++i)
        all.insert(i);
    return setSelectedIndexes(std::move(all));
}

bool ImageBrowserSelection::shiftSelectedIndexesHigherThan(std::size_t index, long by) {
    // Built as a new set because the elements of a std::set cannot be changed in place. With index
    // 3 and by 2, {1, 3, 5} becomes {1, 5, 7}; with by -4, 3 would become -1 and is dropped, while
    // 5 lands on 1 and merges with it.
    IndexSet shifted;
    for (std::size_t i : selected_) {
        if (i < index) {
            shifted.insert(i);
            continue;
        }
        const long long moved = static_cast<long long>(i) + by;
        if (moved >= 0) shifted.insert(static_cast<std::size_t>(moved));
    }
    return setSelectedIndexes(std::move(shifted));
}

bool ImageBrowserSelection::dropIndexesFrom(std::size_t count) {
    // The set is sorted, so everything before the first index not below the count is kept: {1, 4,
    // 6} with count 4 leaves {1}.
    IndexSet kept(selected_.begin(), selected_.lower_bound(count));
    if (anchor_ && *anchor_ >= count) anchor_.reset();
    return setSelectedIndexes(std::move(kept));
}

bool ImageBrowserSelection::mouseDown(std::optional<std::size_t> index, std::size_t count,
                                      ImageBrowserModifiers modifiers) {
    if (!index || *index >= count) {
        anchor_.reset();
        return clearSelection();
    }
    const std::size_t clicked = *index;
    // Saved because the branches below may move or reset the anchor, and the Shift range at the
    // end needs the one from before this click.
    const std::optional<std::size_t> oldAnchor = anchor_;
    IndexSet next = selected_;
    const bool wasSelected = next.count(clicked) != 0;
    // A Command click may take an item out if an empty selection is allowed or at least one other
    // item remains.
    const bool mayEmpty = !avoidEmptySelection || next.size() > 1;
    if (!allowsMultipleSelection) {
        if (wasSelected) {
            if (modifiers.command && mayEmpty) next.erase(clicked);
        } else {
            next = {clicked};
            anchor_ = clicked;
        }
    } else if (wasSelected) {
        if (modifiers.command && mayEmpty) {
            next.erase(clicked);
            anchor_.reset();
        }
    } else if (!modifiers.command) {
        next = {clicked};
        anchor_ = clicked;
    } else if (!avoidEmptySelection || next.size() >= 2) {
        next.insert(clicked);
        anchor_ = clicked;
    }
    // With the anchor at 2, a Shift click on an unselected 5 first makes the selection {5} and the
    // anchor 5, then this adds 2 to 5. The next range therefore starts from 5.
    if (modifiers.shift && oldAnchor && allowsMultipleSelection) addRange(next, *oldAnchor, clicked);
    return setSelectedIndexes(std::move(next));
}

ImageBrowserKeyResult ImageBrowserSelection::keyDown(ImageBrowserKey key, std::size_t count,
                                                     std::size_t columns, ImageBrowserModifiers modifiers) {
    ImageBrowserKeyResult result;
    const bool own = key != ImageBrowserKey::Other;
    if (selected_.empty()) {
        if (count > 0) {
            selected_ = {0};
            anchor_ = 0;
            result.selectionChanged = true;
            result.reveal = 0;
        }
        // The first key only shows where the keys start: a delete now would remove an item the
        // user never chose.
        result.passOn = !own;
        return result;
    }
    switch (key) {
    case ImageBrowserKey::Delete:
    case ImageBrowserKey::ForwardDelete:
        // Only asks for the deletion; the indexes stay selected here until selectionWasDeleted
        // clears them.
        result.deleteSelection = true;
        return result;
    case ImageBrowserKey::Other:
        result.passOn = true;
        return result;
    default:
        break;
    }
    // With no items the upper bound of the clamp below would be -1, under its lower bound, which
    // std::clamp does not allow.
    if (count == 0) return result;
    // Without an anchor, as after a Command click took an item out, the highest selected index is
    // the start. Signed arithmetic lets a step left from 0 give -1 instead of wrapping round.
    const long long from = static_cast<long long>(anchor_.value_or(*selected_.rbegin()));
    const long long step = static_cast<long long>(std::max<std::size_t>(columns, 1));
    long long target = from;
    if (key == ImageBrowserKey::Left) target -= 1;
    if (key == ImageBrowserKey::Right) target += 1;
    if (key == ImageBrowserKey::Up) target -= step;
    if (key == ImageBrowserKey::Down) target += step;
    // With 10 items in 4 columns, Down from 8 aims at 12 and stops at 9; Up from 2 aims at -2 and
    // stops at 0.
    target = std::clamp<long long>(target, 0, static_cast<long long>(count) - 1);
    const auto to = static_cast<std::size_t>(target);
    IndexSet next;
    if (modifiers.shift && allowsMultipleSelection && anchor_) {
        next = selected_;
        addRange(next, *anchor_, to);
    } else {
        next = {to};
    }
    anchor_ = to;
    result.selectionChanged = setSelectedIndexes(std::move(next));
    // Set even when the selection did not change, so a key pressed at the edge still brings its
    // item into view.
    result.reveal = to;
    return result;
}

std::optional<std::size_t> ImageBrowserSelection::menuClick(std::optional<std::size_t> index,
                                                            std::size_t count) {
    const bool onItem = index && *index < count;
    if (selectItemWhenShowingMenu) {
        if (!onItem)
            clearSelection();
        else if (!selected_.count(*index))
            setSelectedIndexes({*index});
    }
    return onItem ? index : std::nullopt;
}

std::optional<std::size_t> ImageBrowserSelection::doubleClickedIndex() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.rbegin();
}

void ImageBrowserSelection::selectionWasDeleted() {
    selected_.clear();
    anchor_.reset();
}

void ImageBrowserSelection::selectMovedItems(std::size_t insertionIndex, std::size_t movedCount,
                                             std::size_t count) {
    if (count == 0 || movedCount == 0) {
        selected_.clear();
        return;
    }
    // With 10 items, 3 moved and insertion index 10, start is first 9 and then 7, so 7, 8 and 9
    // are selected. The inner minimum keeps the subtraction from wrapping when more items are said
    // to have moved than there are.
    std::size_t start = insertionIndex >= count ? count - 1 : insertionIndex;
    // Kept inside the items: the moved block ends at the last one at most.
    start = std::min(start, count - std::min(movedCount, count));
    IndexSet next;
    for (std::size_t i = start; i < std::min(count, start + movedCount); ++i)
        next.insert(i);
    selected_ = std::move(next);
}

bool ImageBrowserSelection::isDrag(Point pressedAt, Point now) {
    // Strictly more than the threshold: a move by 3 and 4 is exactly 5 and is not yet a drag.
    return std::hypot(now.x - pressedAt.x, now.y - pressedAt.y) > dragThreshold;
}

} // namespace vtl
