#include "timeline/model/Frames.h"

namespace vtl {

namespace {

// Another library's file-local names are its own.
int roundedFrames(int frames) {
    return frames;
}

} // namespace

int modelFrames(int frames) {
    return roundedFrames(frames);
}

} // namespace vtl
