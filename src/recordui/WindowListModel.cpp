/*
 * Keeps the list of recordable windows in step with the screen and decides whose preview is taken
 * next. rebuild starts the list afresh; update changes it in place, so rows that stay keep their
 * identity and preview. Both end in recomputeRanges, on which count, row and flatIndexOf depend.
 * The preview queue is a separate list of window numbers: nextPreviewWindow reads its front,
 * previewFinished takes the number out, and numbers of vanished windows are dropped when they
 * reach the front.
 */
#include "recordui/WindowListModel.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace vtl {

namespace {

bool namesSortBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

} // namespace

// Among "Finder" and "Safari", "Mail" gives {1, true}, "Safari" gives {1, false} and "Zoom" gives
// {2, true}. The exact match is looked for first, so an existing group is reused before any
// ordering is considered.
WindowListInsertion windowListInsertionIndex(const std::string& name, const std::vector<std::string>& names) {
    if (names.empty()) return {0, true};
    const auto exact = std::find(names.begin(), names.end(), name);
    if (exact != names.end()) return {static_cast<std::size_t>(exact - names.begin()), false};
    if (namesSortBefore(name, names.front())) return {0, true};
    if (names.size() == 1) return {1, true};
    for (std::size_t k = 1; k < names.size(); ++k)
        if (namesSortBefore(names[k - 1], name) && namesSortBefore(name, names[k])) return {k, true};
    return {names.size(), true};
}

WindowListModel::WindowListModel(std::int64_t ownProcessID)
    : ownProcessID_(ownProcessID) {}

// nextUID_ is not reset by rebuild, so a window listed a second time gets a new identity and
// cannot be mistaken for its earlier row.
WindowListRow WindowListModel::makeRow(const WindowListEntry& entry) {
    WindowListRow row;
    row.entry = entry;
    row.imageUID = "window-" + std::to_string(nextUID_++);
    return row;
}

// The queue follows the screen's front-to-back order while the groups follow the names, so the two
// are filled separately. Previews held by the old rows are lost.
void WindowListModel::rebuild(const std::vector<WindowDescription>& frontFirst) {
    groups_.clear();
    queue_.clear();
    for (const WindowDescription& window : frontFirst)
        if (windowQualifiesForList(window, ownProcessID_)) queue_.push_back(window.windowID);
    for (const WindowListGroup& group :
         groupWindowListEntries(windowListEntries(frontFirst, ownProcessID_))) {
        WindowListModelGroup made;
        made.applicationName = group.applicationName;
        for (const WindowListEntry& entry : group.entries)
            made.rows.push_back(makeRow(entry));
        groups_.push_back(std::move(made));
    }
    recomputeRanges();
}

// Removal comes first, then renaming and insertion, then the clearing of empty groups. The ranges
// are stale until recomputeRanges runs at the end, so the steps between must not use count, row or
// flatIndexOf.
WindowListChanges WindowListModel::update(const std::vector<WindowDescription>& frontFirst) {
    WindowListChanges changes;
    // Holds every window on the screen, not just those that qualify: a listed window that shrinks
    // below the minimum side keeps its row until it is gone.
    std::unordered_set<std::uint32_t> onScreen;
    for (const WindowDescription& window : frontFirst)
        onScreen.insert(window.windowID);

    for (WindowListModelGroup& group : groups_) {
        std::erase_if(group.rows, [&](const WindowListRow& row) {
            if (onScreen.contains(row.entry.windowID)) return false;
            changes.removed.push_back(row.entry.windowID);
            return true;
        });
    }

    for (const WindowDescription& window : frontFirst) {
        if (!windowQualifiesForList(window, ownProcessID_)) continue;
        if (WindowListRow* known = findRow(window.windowID)) {
            if (known->entry.windowName != window.title) {
                known->entry.windowName = window.title;
                changes.renamed.push_back(window.windowID);
            }
            continue;
        }
        insertRow(makeRow({window.ownerName, window.title, window.windowID, window.frame, window.ownerPID}));
        // Each new number goes to the very front, so of two windows added in one pass the later
        // one gets its preview first. insertRow likewise puts the later one above the other within
        // a group.
        queue_.push_front(window.windowID);
        changes.added.push_back(window.windowID);
    }

    // Groups emptied by the removals are kept until here, so that a new window of the same
    // application finds its group again.
    std::erase_if(groups_, [](const WindowListModelGroup& group) { return group.rows.empty(); });
    recomputeRanges();
    return changes;
}

void WindowListModel::insertRow(WindowListRow row) {
    std::vector<std::string> names;
    names.reserve(groups_.size());
    for (const WindowListModelGroup& group : groups_)
        names.push_back(group.applicationName);
    // at.index is valid in both cases: it names the existing group, or the place where the new one
    // has just been put.
    const WindowListInsertion at = windowListInsertionIndex(row.entry.applicationName, names);
    if (at.needsInsertion) {
        WindowListModelGroup made;
        made.applicationName = row.entry.applicationName;
        groups_.insert(groups_.begin() + static_cast<std::ptrdiff_t>(at.index), std::move(made));
    }
    std::vector<WindowListRow>& rows = groups_[at.index].rows;
    rows.insert(rows.begin(), std::move(row));
}

// Groups of 2 and 3 rows get the ranges {0, 2} and {2, 3}. Must run after every change to the rows
// or groups.
void WindowListModel::recomputeRanges() {
    std::size_t start = 0;
    for (WindowListModelGroup& group : groups_) {
        group.range = {start, group.rows.size()};
        start += group.rows.size();
        if (!group.rows.empty()) group.ownerPID = group.rows.back().entry.ownerPID;
    }
}

std::size_t WindowListModel::count() const {
    return groups_.empty() ? 0 : groups_.back().range.location + groups_.back().range.length;
}

const WindowListRow& WindowListModel::row(std::size_t flatIndex) const {
    VTL_ASSERT(flatIndex < count(), "window list row out of range");
    for (const WindowListModelGroup& group : groups_)
        if (flatIndex < group.range.location + group.range.length)
            return group.rows[flatIndex - group.range.location];
    VTL_ASSERT(false, "window list ranges out of step");
    return groups_.front().rows.front();
}

std::optional<std::size_t> WindowListModel::flatIndexOf(std::uint32_t windowID) const {
    for (const WindowListModelGroup& group : groups_)
        for (std::size_t i = 0; i < group.rows.size(); ++i)
            if (group.rows[i].entry.windowID == windowID) return group.range.location + i;
    return std::nullopt;
}

// The pointer goes into a group's row vector and holds until rows or groups are next added or
// removed.
WindowListRow* WindowListModel::findRow(std::uint32_t windowID) {
    for (WindowListModelGroup& group : groups_)
        for (WindowListRow& row : group.rows)
            if (row.entry.windowID == windowID) return &row;
    return nullptr;
}

// The number stays at the front until previewFinished removes it, so asking twice gives the same
// window. The loop ends because a refilled queue holds listed windows, whose first number is found
// at once.
std::optional<std::uint32_t> WindowListModel::nextPreviewWindow() {
    for (;;) {
        if (queue_.empty()) {
            if (count() == 0) return std::nullopt;
            for (const WindowListModelGroup& group : groups_)
                for (const WindowListRow& row : group.rows)
                    queue_.push_back(row.entry.windowID);
        }
        const std::uint32_t next = queue_.front();
        if (findRow(next)) return next;
        queue_.pop_front();
    }
}

// Without pixels the row keeps its earlier preview and imageVersion, and the result is false
// although the window may still be listed.
bool WindowListModel::previewFinished(std::uint32_t windowID, std::optional<WindowPixels> pixels) {
    const auto queued = std::find(queue_.begin(), queue_.end(), windowID);
    if (queued != queue_.end()) queue_.erase(queued);
    WindowListRow* row = findRow(windowID);
    if (!row || !pixels) return false;
    row->preview = std::move(pixels);
    ++row->imageVersion;
    return true;
}

// A window 100 by 100 at x 1900 across two screens of width 1920 shares 2000 square points with
// the first and 8000 with the second. The second wins, and the window's x becomes -20 there: the
// result is not clipped to the screen.
std::optional<WindowRecordPlacement> windowRecordPlacement(const Rect& windowRect,
                                                           const std::vector<Rect>& screens) {
    std::optional<WindowRecordPlacement> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect common = windowRect.intersection(screens[i]);
        if (common.isEmpty()) continue;
        const double area = common.width() * common.height();
        // On a tie the earlier screen stays, as the comparison is strict.
        if (area > bestArea) {
            bestArea = area;
            best = WindowRecordPlacement{windowRect.offsetBy(-screens[i].origin.x, -screens[i].origin.y),
                                         static_cast<int>(i)};
        }
    }
    return best;
}

} // namespace vtl
