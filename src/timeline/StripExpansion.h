#pragma once
// Which one clip of a composition has its keyframe strip expanded. Owned by the sequencer pane.

#include <memory>

namespace vtl {

class CompositionBaseObject;
class CompositionObjectsContainerTrack;

// Which one clip has its strip expanded; a click on a strip toggles it.
class StripExpansion {
public:
    struct Change {
        CompositionBaseObject* collapsed = nullptr;
        CompositionBaseObject* expanded = nullptr;
    };
    // Also sets the tracks' heights and recomputes the container's row positions.
    Change toggle(CompositionBaseObject& clicked);
    // A clip drag, or the expanded clip going away.
    Change collapse();
    CompositionBaseObject* expanded() const { return expanded_; }

private:
    CompositionBaseObject* expanded_ = nullptr;
    // The row made taller: a deleted clip has left its track by the time it is collapsed.
    std::weak_ptr<CompositionObjectsContainerTrack> expandedTrack_;
};

} // namespace vtl
