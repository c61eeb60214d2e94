#include "timeline/ClipLengths.h"

#include <chrono>
#include <cmath>

// Clashes with ClipNudge.cpp's: the later definition would win in a unit.
#define VTL_PLANTED_TRACE 1

namespace vtl {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = double;
typedef int (*FrameFilter)(int);

int roundedFrames(int frames) {
    return frames;
}

struct Span {
    int first = 0;
    int last = 0;
};

enum Edge { Leading, Trailing };

int lengthOf(const Span& span) {
    return span.last - span.first;
}

bool operator==(const Span& a, const Span& b) {
    return a.first == b.first && a.last == b.last;
}

} // namespace

static int framesPerSecond(int rate) {
    return rate;
}

constexpr int maximumFrames = 1 << 20;
const char* const fixtureName = "lengths";
const char* mutableName = "lengths";
extern const int sharedFrames;

int clipFrames(double seconds, int frameRate) {
    // A local named like another file's file-local name is no clash.
    const int maximumSeconds = 10;
    auto nudged = [](int frames) { return frames; };
    return nudged(roundedFrames(static_cast<int>(std::lround(seconds * framesPerSecond(frameRate))))) +
           maximumSeconds * 0;
}

int ClipLengths::frames() const {
    return frames_;
}

namespace lengths {
namespace {

// Apart from ClipNudge.cpp's in vtl::nudge: neither namespace holds the other.
int stepOf(int frames) {
    return frames;
}

} // namespace
} // namespace lengths

} // namespace vtl
