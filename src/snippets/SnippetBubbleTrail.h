#pragma once
// The thought bubble's trail of circles from a start point towards the callout, and the cloud
// around the callout. The sheet regenerates them whenever the callout's rect, the start point or
// the number of circles changes; the preview processor makes them once. Main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"

#include <memory>

namespace vtl {

class CompositionRectangularObject;

// Sheet: the objects go to the caller's list and become dependent tracks of the callout.
// Preview: they go straight into the container, each on a free track, with the callout on top.
enum class BubbleTrailTarget { Sheet, Preview };

struct BubbleTrailInput {
    std::shared_ptr<CompositionRectangularObject> callout;
    Point start;
    long circleCount = 6;
    // When the trail starts; the callout and cloud follow half a second later (with circles).
    double startTime = 0;
    CompositionObjectsContainer* container = nullptr;
    BubbleTrailTarget target = BubbleTrailTarget::Sheet;
};

// Makes the circles (in order) and then the cloud, and retimes the callout after them.
ObjectList generateBubbleTrail(const BubbleTrailInput& input);

// Where the trail meets the callout's rect: the near edge on each axis, the centre when level.
Point bubbleTrailAttachment(const Rect& callout, Point start);

} // namespace vtl
