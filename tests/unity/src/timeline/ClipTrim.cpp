#include "timeline/ClipTrim.h"

#include <algorithm>
#include <chrono>

// One file that defines its macro on either side of a condition defines it once.
#if defined(__clang__)
#define VTL_TRIM_INLINE inline
#else
#define VTL_TRIM_INLINE
#endif

namespace {

int wholeFrames(int frames) {
    return frames;
}

} // namespace

namespace vtl {

using namespace std::chrono;
using std::min;
using FrameCount = int;

class ClipLengths;

namespace {

// roundedFrames and Span, named in a comment or a "roundedFrames" string, are no definitions.
const char* describe() {
    return "roundedFrames";
}

template <typename T> T halfOf(T value) {
    return value / T{2};
}

// The planted file-local overload of ClipLengths.cpp's ordinary snappedSeconds(double): in a unit
// with this file first, ClipLengths.cpp's call with a whole number of seconds takes this one and
// counts them as frames.
int snappedSeconds(int frames) {
    return frames / 30;
}

// The planted file-local overload of ClipSpeed.cpp's speedOf(double), defined by its qualified
// name, and of wholeSeconds(double), declared in a header of another library that ClipSpeed.cpp
// includes: in a unit with this file first, ClipSpeed.cpp's calls with a whole number take these.
int speedOf(int frames) {
    return frames;
}

int wholeSeconds(int frames) {
    return frames / 30;
}

// Named as a member another source defines by its qualified name, which is no clash.
int scaled(int frames) {
    return frames;
}

} // namespace

constexpr double secondsPerFrame(double rate) {
    return 1 / rate;
}

int trimmedFrames(int frames) {
    return frames;
}

struct ClipTrim::Limits {
    static int framesPerSecond();
    int maximumFrames = 0;
};

int ClipTrim::Limits::framesPerSecond() {
    return 30;
}

int ClipTrim::frames() const {
    auto lengthOf = [](int frames) { return frames; };
    return std::min(lengthOf(halfOf(frames_)), 10) + (describe() != nullptr);
}

} // namespace vtl
