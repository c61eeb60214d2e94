#pragma once
// The maths of the time ruler above the timeline: which seconds get labels, where labels and
// ticks go, the playhead handle's place and the time under a ruler x, the wheel's time step, and
// the thinning of handle moves during playback. The ruler reaches 34 px further left than the
// timeline's visible area, so ruler x = timeline x − visible x + 34. Plain values and functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

inline constexpr double rulerExtraWidthBeforeZero = 34;
inline constexpr double playheadHandleWidth = 25;

struct RulerLabel {
    int64_t second = 0;
    double centreX = 0; // ruler x of the label's centre and of its major tick
    std::string text;
};

struct RulerPlan {
    int64_t labelStepSeconds = 1;
    // 0 when the labels are a second apart (no minor ticks).
    int64_t minorStepSeconds = 0;
    std::vector<RulerLabel> labels;
    std::vector<double> minorTickXs;
};

namespace ruler {

// Whole seconds between labels that keep them at least 50 px apart, rounded up to 1, 2, 5, 10,
// 30 or whole minutes.
int64_t labelStepSeconds(double pixelsPerSecond);
int64_t minorStepSeconds(int64_t labelStepSeconds);
// Labels and ticks of a ruler of that width with the timeline scrolled to visibleX. Seconds before
// zero are left out: the playhead never goes there.
RulerPlan plan(double visibleX, double widthPixels, double pixelsPerSecond);

// The composition time under a ruler x.
double timeAtX(double rulerX, double visibleX, double pixelsPerSecond);
// The ruler x of the handle's left edge for the playhead at that time.
double handleX(double seconds, double visibleX, double pixelsPerSecond);
// Where the playhead line goes (a scroll-view x) for a handle centre at that ruler x.
double playheadLineX(double handleCentreX);

// The time step of a wheel event over the ruler, or nothing (a phase other than a change, a
// plain wheel counting as one, or playing).
enum class WheelPhase { NoPhase, Began, Changed, Ended, Momentum };
std::optional<double> wheelTimeStep(WheelPhase phase, bool playing, double deltaX, double deltaY);

} // namespace ruler

} // namespace vtl
