#include "notbuilt/inner/More.h"

namespace vtl {

namespace {

// The build does not reach this folder (src/notbuilt has no CMakeLists.txt).
double roundedFrames(double frames) {
    return frames;
}

} // namespace

int moreFrames(int frames) {
    return roundedFrames(frames);
}

} // namespace vtl
