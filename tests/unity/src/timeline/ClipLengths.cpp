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

// An ordinary function: ClipTrim.cpp's file-local int overload meets its callers in a unit.
double snappedSeconds(double seconds) {
    return std::floor(seconds / 2);
}

// Another ordinary overload of an ordinary function of another source is the linker's to judge.
int trimmedFrames(double seconds) {
    return static_cast<int>(seconds * 30);
}

int ClipLengths::frames() const {
    return frames_ + static_cast<int>(snappedSeconds(2));
}

namespace lengths {
namespace {

// Apart from ClipNudge.cpp's in vtl::nudge: neither namespace holds the other.
int stepOf(int frames) {
    return frames;
}

} // namespace

// An ordinary function apart from ClipNudge.cpp's file-local one in vtl::nudge.
int wholeSteps(double seconds) {
    return static_cast<int>(seconds);
}
} // namespace lengths

} // namespace vtl
