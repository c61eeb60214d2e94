#pragma once
// The image browser's selection and what the user does to it: clicks with Ctrl (the platform's
// Command) and Shift, arrow keys from the anchor, the context-menu click, deleting, the drag
// threshold and the selection after a reorder. Qt-free; the browser's view feeds it events and
// repaints when it answers a change. Owned by the browser; main thread.

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <optional>
#include <set>

namespace vtl {

using IndexSet = std::set<std::size_t>;

struct ImageBrowserModifiers {
    bool command = false;
    bool shift = false;
};

enum class ImageBrowserKey { Left, Right, Up, Down, Delete, ForwardDelete, Other };

// What a key press asks of the browser beyond the selection.
struct ImageBrowserKeyResult {
    bool selectionChanged = false;
    // The item to scroll into view.
    std::optional<std::size_t> reveal;
    bool deleteSelection = false;
    // The key is not the browser's: the delegate (or the enclosing window) gets it.
    bool passOn = false;
};

class ImageBrowserSelection {
public:
    // A press moving farther than this from where it began starts a drag.
    static constexpr double dragThreshold = 5;

    bool allowsMultipleSelection = true;
    bool avoidEmptySelection = false;
    bool selectItemWhenShowingMenu = true;

    const IndexSet& selectedIndexes() const { return selected_; }
    // The last item added by a click or an arrow key; none after a clearing click or a delete.
    std::optional<std::size_t> anchor() const { return anchor_; }

    // Answers whether the selection changed.
    bool setSelectedIndexes(IndexSet indexes);
    bool clearSelection();
    bool selectAll(std::size_t count);
    // Indexes from `index` on move by `by` (those that would go below 0 are dropped).
    bool shiftSelectedIndexesHigherThan(std::size_t index, long by);
    // Items at or past the count leave the selection (after the data changed).
    bool dropIndexesFrom(std::size_t count);

    // A press on `index` (none or at/past `count`: beside the items). Answers whether the
    // selection changed.
    bool mouseDown(std::optional<std::size_t> index, std::size_t count, ImageBrowserModifiers modifiers);
    ImageBrowserKeyResult keyDown(ImageBrowserKey key, std::size_t count, std::size_t columns,
                                  ImageBrowserModifiers modifiers);
    // A context-menu click; answers the item the menu is for (none beside the items).
    std::optional<std::size_t> menuClick(std::optional<std::size_t> index, std::size_t count);
    // The item a double click opens: the last of the selection.
    std::optional<std::size_t> doubleClickedIndex() const;
    // The data source removed the selected items.
    void selectionWasDeleted();
    // After the data source moved the dragged items to `insertionIndex`.
    void selectMovedItems(std::size_t insertionIndex, std::size_t movedCount, std::size_t count);

    static bool canDelete(bool allowsDeleting, const IndexSet& selection) {
        return allowsDeleting && !selection.empty();
    }
    // Straight-line distance in window points, more than the threshold.
    static bool isDrag(Point pressedAt, Point now);

private:
    IndexSet selected_;
    std::optional<std::size_t> anchor_;
};

} // namespace vtl
