#include "timeline/ClipNudge.h"

#include <chrono>
#include <cmath>

#define VTL_PLANTED_TRACE 2

namespace vtl {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = float;
using FrameFilter = int (*)(int);
typedef long FrameCount;

// The planted overload: in a unit after ClipLengths.cpp, the call of frames() with a whole number of
// seconds takes ClipLengths.cpp's roundedFrames(int) and counts the seconds as frames.
double roundedFrames(double seconds) {
    return std::round(seconds * 30.0);
}

struct Span {
    double start = 0;
    double end = 0;
};

constexpr int Leading = 0;

template <typename T> T halfOf(T value) {
    return value / 2;
}

} // namespace

static int framesPerSecond(double rate) {
    return static_cast<int>(rate);
}

constexpr int maximumFrames = 1 << 16;
const char *const fixtureName = "nudge", *const otherName = "other";
// A pointer that is not const itself has external linkage: a second definition is the linker's to
// report, in any unit.
const char* mutableName = "nudge";

inline int secondsPerFrame(int rate) {
    return 1 / rate;
}

int ClipNudge::frames() const {
    return static_cast<int>(roundedFrames(wholeSeconds_) + halfOf(framesPerSecond(30.0)) * 0);
}

} // namespace vtl

namespace vtl::nudge {
namespace {

double stepOf(double seconds) {
    return seconds;
}

// Meets ClipTrim.cpp's in the global namespace, which holds this one.
double wholeFrames(double seconds) {
    return seconds * 30;
}

// Apart from ClipLengths.cpp's ordinary one in vtl::lengths.
int wholeSteps(int frames) {
    return frames;
}

} // namespace
} // namespace vtl::nudge
