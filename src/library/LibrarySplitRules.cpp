/*
 * Holds a proposed divider position between the minimum pane and the height less that pane.
 */
#include "library/LibrarySplitRules.h"

#include <algorithm>
#include <cmath>

namespace vtl {

double constrainLibrarySplitPosition(double proposed, double splitHeight) {
    // A height of 200 cannot hold two panes of 150, so the divider goes to 100.
    if (!std::isfinite(splitHeight) || splitHeight < 2 * librarySplitMinimumPane)
        return std::max(0.0, std::isfinite(splitHeight) ? std::round(splitHeight / 2) : 0.0);
    const double maximum = splitHeight - librarySplitMinimumPane;
    if (!std::isfinite(proposed)) return librarySplitMinimumPane;
    if (proposed > maximum) return std::round(maximum);
    return std::max(proposed, librarySplitMinimumPane);
}

} // namespace vtl
