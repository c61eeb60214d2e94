#pragma once
// The recordings list's geometry and menus without widgets: tile sizes for the preview-size
// setting, the grid, the sort orders, the separator's fade and the tile's contextual menu. Free
// functions; the list view (recordui/views) draws what they give.

#include "platform/foundation/Geometry.h"
#include "recordui/RecordingsLibraryFormat.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vtl {

inline constexpr int recordingsListSpacing = 10;

// "RecordingsViewSorting".
enum class RecordingsSorting : int { Name = 0, CreationDate = 1, Duration = 2, FileSize = 3 };

// Width and height of one tile for a preview size (0–2; anything else gives a zero size).
Size recordingTilePreferredSize(int previewSize, int totalWidth, int spacing);

struct RecordingsGrid {
    std::vector<Rect> frames; // in the order given
    double contentHeight = 0;
};
// Places `count` tiles in rows across `width` with 10-point margins and gaps.
RecordingsGrid layoutRecordingTiles(std::size_t count, int previewSize, double width);

struct RecordingSortKey {
    std::string displayName;
    std::chrono::system_clock::time_point creationDate;
    double duration = 0;
    std::int64_t fileSize = 0;
};
// The order to show items in: by name ascending, or newest, longest or largest first; an unknown
// sorting keeps the given order. Stable.
std::vector<std::size_t> sortedRecordingOrder(const std::vector<RecordingSortKey>& keys, int sorting);

// The alpha of the line above the list: fades in over the first 4 points scrolled.
double recordingsSeparatorOpacity(bool overlayScrollers, double viewHeight, double scrolledY);

// A tile's duration-and-date line for the room it has, `widthOf` measuring a text in its font:
// both when they fit, else the date alone, so the date is never cut; empty when not even the date
// fits (the tile then shortens the whole line).
std::string recordingTileDurationAndDate(const std::string& duration, const std::string& date, double room,
                                         const std::function<double(const std::string&)>& widthOf);

enum class RecordingMenuAction { CreateComposition, Export, Reveal, Delete, Rename };
struct RecordingMenuItem {
    RecordingMenuAction action;
    std::string titleKey;
    bool separatorBefore = false;
};
// A tile's contextual menu: nothing to open for a broken item, export only for packages, neither
// delete nor rename while an unsaved composition uses the item.
std::vector<RecordingMenuItem> recordingContextMenu(bool broken, RecordingKind kind,
                                                    bool usedByUnsavedDocument);

} // namespace vtl
