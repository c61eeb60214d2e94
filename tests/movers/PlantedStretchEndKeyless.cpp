// Must not compile: a view sets a clip's end without stretching its keyframes, without the key.
#include "objects/CompositionRectangularObject.h"

void plantedKeylessStretchEnd(vtl::CompositionRectangularObject& object) {
    object.animationStretchModeIgnoringSetEndTime(4); // refused
}
