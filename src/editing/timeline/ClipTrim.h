#pragma once
// One trim of a clip: an edge moved as the trim handle moves it, and the clip's dependent clips
// following. An edge of a dependent that met the owner's edge follows it; an edge the owner's new
// span cuts into is cut with it; an edge the owner moves away from stays. A dependent grows only
// into free room on its own track, never to less than the minimum clip length, and one that the
// owner's new span would leave empty keeps its place. Measured from the spans taken when the trim
// began, so a trim spread over many steps ends where one step to the same place would. Made by the
// timeline model for one edit (a gesture holds it from press to release), inside that edit's undo
// step, with the key of the time setters; it makes the key again for each step, since a key lasts
// only for the call it is handed to. Borrows the container, which outlives it. Main thread only.

#include "editing/timeline/ClipEdges.h"
#include "model/CompositionObjectsContainer.h"
#include "model/TimeMoveKey.h"

#include <memory>
#include <vector>

namespace vtl {

class ClipTrim {
public:
    ClipTrim(const TimeMoveKey& key, CompositionObjectsContainer& container,
             const std::shared_ptr<CompositionBaseObject>& clip);

    // Moves the edge towards t (see moveClipEdge: t becomes where it went, edgeOffset its place from
    // the start time) and the dependents after it. Answers whether the clip's edge moved.
    bool moveEdge(TrimEdge edge, double& t, double& edgeOffset);
    bool moveEdge(TrimEdge edge, double t);

    const std::shared_ptr<CompositionBaseObject>& clip() const { return owner_; }

private:
    struct Span {
        std::shared_ptr<CompositionBaseObject> object;
        double start = 0;
        double end = 0;
    };

    // Sets each dependent to follow the owner's present span.
    void follow() const;

    CompositionObjectsContainer& container_;
    std::shared_ptr<CompositionBaseObject> owner_;
    double ownerStart_ = 0;
    double ownerEnd_ = 0;
    std::vector<Span> dependents_;
};

} // namespace vtl
