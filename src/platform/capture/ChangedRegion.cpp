#include "platform/capture/ChangedRegion.h"

#include <algorithm>
#include <limits>

namespace vtl {

ChangedRegion::ChangedRegion(std::size_t maximumCount)
    : maximumCount_(std::max<std::size_t>(1, maximumCount)) {}

void ChangedRegion::add(const Rect& rect) {
    if (rect.isEmpty()) return;
    Rect r = rect.integral();
    for (const Rect& held : rects_)
        if (held.containsRect(r)) return;
    // A region arrives in bands of rows: one pane beside a small change comes as several pieces
    // cut at the change's rows. Pieces that line up join again, which adds no pixel; a scroll
    // found in the pane then covers all of it.
    for (bool joined = true; joined;) {
        joined = false;
        for (auto held = rects_.begin(); held != rects_.end(); ++held) {
            const bool column = held->minX() == r.minX() && held->maxX() == r.maxX() &&
                                held->minY() <= r.maxY() && r.minY() <= held->maxY();
            const bool row = held->minY() == r.minY() && held->maxY() == r.maxY() &&
                             held->minX() <= r.maxX() && r.minX() <= held->maxX();
            if (column || row) {
                r = r.unionWith(*held);
                rects_.erase(held);
                joined = true;
                break;
            }
        }
    }
    // Rectangles the new one swallows add nothing.
    std::erase_if(rects_, [&](const Rect& held) { return r.containsRect(held); });
    rects_.push_back(r);
    while (rects_.size() > maximumCount_)
        mergeCheapestPair();
}

void ChangedRegion::add(const std::vector<Rect>& rects) {
    for (const Rect& r : rects)
        add(r);
}

void ChangedRegion::mergeCheapestPair() {
    auto area = [](const Rect& r) { return r.width() * r.height(); };
    double bestCost = std::numeric_limits<double>::infinity();
    std::size_t bestI = 0, bestJ = 1;
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        for (std::size_t j = i + 1; j < rects_.size(); ++j) {
            const Rect& a = rects_[i];
            const Rect& b = rects_[j];
            double covered = area(a) + area(b) - area(a.intersection(b));
            double cost = area(a.unionWith(b)) - covered;
            if (cost < bestCost) {
                bestCost = cost;
                bestI = i;
                bestJ = j;
            }
        }
    }
    Rect merged = rects_[bestI].unionWith(rects_[bestJ]);
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bestJ));
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bestI));
    std::erase_if(rects_, [&](const Rect& held) { return merged.containsRect(held); });
    rects_.push_back(merged);
}

} // namespace vtl
