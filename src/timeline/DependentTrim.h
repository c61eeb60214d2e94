#pragma once
// The dependent clips of an owner whose span a trim or a typed duration changes. An edge of a
// dependent that met the owner's edge follows it; an edge the owner's new span cuts into is cut
// with it; an edge the owner moves away from stays. A dependent grows only into free room on its
// own track, never to less than the minimum clip length, and one that the owner's new span would
// leave empty keeps its place. Measured from the spans taken at construction, so a trim spread
// over many steps ends where one step to the same place would. Made on the stack or by the
// trim gesture for one edit, inside that edit's undo step; borrows the container, which outlives
// it. Main thread only.

#include "model/CompositionObjectsContainer.h"

#include <memory>
#include <vector>

namespace vtl {

class DependentTrim {
public:
    DependentTrim(CompositionObjectsContainer& container,
                  const std::shared_ptr<CompositionBaseObject>& owner);

    // Sets each dependent to follow the owner's present span.
    void follow() const;

private:
    struct Span {
        std::shared_ptr<CompositionBaseObject> object;
        double start = 0;
        double end = 0;
    };

    CompositionObjectsContainer& container_;
    std::shared_ptr<CompositionBaseObject> owner_;
    double ownerStart_ = 0;
    double ownerEnd_ = 0;
    std::vector<Span> dependents_;
};

} // namespace vtl
