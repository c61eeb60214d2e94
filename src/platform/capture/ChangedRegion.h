#pragma once
// The bounded list of changed rectangles a display update carries. A value, owned by the update
// or the recorder that gathers it.

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <vector>

namespace vtl {

// Changed rectangles of one update, kept to at most `maximumCount` entries: a new rectangle that
// lies inside one already held is dropped, and while there are too many, the two whose common
// bounding box adds the least uncovered area are replaced by that box. The union of the held
// rectangles always covers every rectangle added.
class ChangedRegion {
public:
    explicit ChangedRegion(std::size_t maximumCount = 16);

    // Adds a rectangle (empty ones are ignored). Edges are rounded outward to whole pixels.
    void add(const Rect& rect);
    void add(const std::vector<Rect>& rects);
    const std::vector<Rect>& rectangles() const { return rects_; }
    bool isEmpty() const { return rects_.empty(); }
    void clear() { rects_.clear(); }
    std::size_t maximumCount() const { return maximumCount_; }

private:
    void mergeCheapestPair();

    std::size_t maximumCount_;
    std::vector<Rect> rects_;
};

} // namespace vtl
