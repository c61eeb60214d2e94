#include "editing/Frames.h"

namespace vtl {

namespace {

// Another library's file-local names are its own.
int roundedFrames(float frames) {
    return frames;
}

} // namespace

int editingFrames(float frames) {
    return roundedFrames(frames);
}

} // namespace vtl
