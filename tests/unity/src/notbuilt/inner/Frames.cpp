#include "notbuilt/inner/Frames.h"

namespace vtl {

namespace {

// The build does not reach this folder (src/notbuilt has no CMakeLists.txt).
int roundedFrames(int frames) {
    return frames;
}

} // namespace

int innerFrames(int frames) {
    return roundedFrames(frames);
}

} // namespace vtl
