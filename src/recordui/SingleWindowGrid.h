#pragma once
// Where the single-window chooser draws things: per group a header row (icon and name) and then
// its windows in rows of 128 × 128 cells, the picture above the title. Coordinates from the top
// left, y down. Pure functions.

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vtl {

namespace single_window_grid {
inline constexpr double cellSide = 128;
inline constexpr double titleHeight = 20; // inside the cell, below the picture
inline constexpr double spacingPixels = 12;
inline constexpr double marginPixels = 12;
inline constexpr double headerHeight = 40;
inline constexpr double iconSide = 32;
} // namespace single_window_grid

struct SingleWindowGridLayout {
    std::vector<Rect> headers; // one per group
    std::vector<Rect> cells;   // one per window, in the flat order
    double height = 0;
};

// `groupSizes`: the number of windows of each group, in order; `width` the view's.
SingleWindowGridLayout layoutSingleWindowGrid(const std::vector<std::size_t>& groupSizes, double width);
// The window's picture inside its cell, fitted and centred, for a picture of `pictureSize`.
Rect singleWindowPictureRect(const Rect& cell, Size pictureSize);
// The flat index of the cell under the point; nullopt between cells and on headers.
std::optional<std::size_t> singleWindowCellAt(const SingleWindowGridLayout& layout, Point point);

} // namespace vtl
