#pragma once
// The rows of an expanded keyframe strip as plain data, mirrored by the strip's row views. Owned by
// the strip content view.

#include "timeline/KeyframeStrips.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vtl {

// The rows of an expanded strip, top to bottom, mirrored by the strip's row views.
class ExpandedRows {
public:
    const std::vector<keyframestrips::RowName>& rows() const { return rows_; }
    bool isExpanded() const { return !rows_.empty(); }
    // Nothing when already expanded.
    bool expand(const std::vector<std::string>& names);
    void collapse() { rows_.clear(); }
    void insert(const std::string& name, std::size_t index);
    // A row that is not there is logged and changes nothing.
    bool remove(const std::string& internalName);
    // Applies a sync; answers whether the track's height must change.
    bool apply(const keyframestrips::RowSync& sync);

private:
    std::vector<keyframestrips::RowName> rows_;
};

} // namespace vtl
