#pragma once
// Where the pictures popover's divider between the source list and the browser may sit: at least
// 150 points from either end; a split view too short for both keeps its divider in the middle.

namespace vtl {

inline constexpr double librarySplitMinimumPane = 150;

double constrainLibrarySplitPosition(double proposed, double splitHeight);

} // namespace vtl
