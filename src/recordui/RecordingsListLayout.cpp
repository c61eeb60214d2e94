/*
 * Computes what the recordings list shows, as plain values: tile frames, an item order, a line
 * opacity, a caption and menu items. layoutRecordingTiles gets its tile size from
 * recordingTilePreferredSize and then fills rows from left to right. Frames and sort results are
 * both matched to items by position, so a caller applies the order first and gives the nth frame
 * to the nth item in it.
 */
#include "recordui/RecordingsListLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vtl {

Size recordingTilePreferredSize(int previewSize, int totalWidth, int spacing) {
    int basis = 0;
    int height = 0;
    switch (previewSize) {
    case 0:
        basis = 150, height = 90;
        break;
    case 1:
        basis = 200, height = 105;
        break;
    case 2:
        basis = 310, height = 145;
        break;
    default:
        return Size{0, 0};
    }
    // The basis only decides how many tiles share a row; the tiles then divide the width left
    // after the gaps and both margins. At 650 wide with spacing 10, size 1 gives 650 / 200 = 3
    // tiles of (650 - 40) / 3 = 203 points.
    int perRow = totalWidth / basis;
    if (perRow <= 0) perRow = 1;
    const int width = (totalWidth - (perRow + 1) * spacing) / perRow;
    // A width smaller than its two margins would give a negative tile, so it stops at 0.
    return Size{static_cast<double>(std::max(width, 0)), static_cast<double>(height)};
}

RecordingsGrid layoutRecordingTiles(std::size_t count, int previewSize, double width) {
    RecordingsGrid grid;
    const int spacing = recordingsListSpacing;
    const int totalWidth = std::isfinite(width) && width > 0 ? static_cast<int>(width) : 0;
    const Size tile = recordingTilePreferredSize(previewSize, totalWidth, spacing);
    double y = spacing;
    std::size_t index = 0;
    while (index < count) {
        double x = spacing;
        for (;;) {
            // Placed before the width is tested, so a row holds at least one tile and the outer
            // loop moves on even in a very narrow list.
            grid.frames.push_back(Rect(x, y, tile.width, tile.height));
            ++index;
            x = std::trunc(x + tile.width + spacing);
            // The right margin must fit too. With 203-point tiles in 650, the third ends at 639
            // and its margin at 649, so it stays; a fourth starts the next row.
            if (index == count || x + tile.width + spacing > width) break;
        }
        y = std::trunc(y + tile.height + spacing);
    }
    // y already includes the gap under the last row, which serves as the bottom margin; with no
    // tiles the height is just the top margin of 10.
    grid.contentHeight = y;
    return grid;
}

std::vector<std::size_t> sortedRecordingOrder(const std::vector<RecordingSortKey>& keys, int sorting) {
    // Sorts indices and leaves the keys untouched: file sizes 5, 9, 9 give the order 1, 2, 0, the
    // equal ones keeping their places.
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto by = [&](auto less) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
    };
    switch (static_cast<RecordingsSorting>(sorting)) {
    case RecordingsSorting::Name:
        by([](const RecordingSortKey& a, const RecordingSortKey& b) {
            // A bytewise comparison, so capitals come before small letters: "Zoo" precedes
            // "apple".
            return a.displayName < b.displayName;
        });
        break;
    case RecordingsSorting::CreationDate:
        by([](const RecordingSortKey& a, const RecordingSortKey& b) {
            return a.creationDate > b.creationDate;
        });
        break;
    case RecordingsSorting::Duration:
        by([](const RecordingSortKey& a, const RecordingSortKey& b) { return a.duration > b.duration; });
        break;
    case RecordingsSorting::FileSize:
        by([](const RecordingSortKey& a, const RecordingSortKey& b) { return a.fileSize > b.fileSize; });
        break;
    default:
        break;
    }
    return order;
}

double recordingsSeparatorOpacity(bool overlayScrollers, double viewHeight, double scrolledY) {
    if (!overlayScrollers) return 0.1;
    if (!(viewHeight > 0) || !std::isfinite(scrolledY)) return 0;
    // Scrolling 2 points gives 0.05 and 4 points the full 0.1; a negative offset gives 0.
    return std::clamp(scrolledY * 0.025, 0.0, 0.1);
}

std::string recordingTileDurationAndDate(const std::string& duration, const std::string& date, double room,
                                         const std::function<double(const std::string&)>& widthOf) {
    // The comma appears only when both parts have text.
    const std::string both = duration.empty() ? date : date.empty() ? duration : duration + ", " + date;
    if (widthOf(both) <= room) return both;
    if (!date.empty() && widthOf(date) <= room) return date;
    return {};
}

std::vector<RecordingMenuItem> recordingContextMenu(bool broken, RecordingKind kind,
                                                    bool usedByUnsavedDocument) {
    std::vector<RecordingMenuItem> items;
    const auto add = [&](RecordingMenuAction action, const char* key, bool groupStart) {
        // A group's separator is dropped when nothing stands above it, as for Reveal in a broken
        // item's menu.
        items.push_back(RecordingMenuItem{action, key, groupStart && !items.empty()});
    };
    if (!broken) {
        add(RecordingMenuAction::CreateComposition, "_RecordWindow_ContextualMenu_CreateComposition", true);
        if (kind == RecordingKind::Package)
            add(RecordingMenuAction::Export, "_RecordWindow_ContextualMenu_Export", false);
    }
    // Reveal is added in every case, so the menu is never empty; a broken item in use has nothing
    // else.
    add(RecordingMenuAction::Reveal, "_RecordWindow_ContextualMenu_RevealInFinder", true);
    if (!usedByUnsavedDocument) {
        add(RecordingMenuAction::Delete, "_RecordWindow_ContextualMenu_Delete", true);
        // Rename needs an item that is both intact and free, while Delete is also offered for a
        // broken one.
        if (!broken) add(RecordingMenuAction::Rename, "_RecordWindow_ContextualMenu_Rename", false);
    }
    return items;
}

} // namespace vtl
