/*
 * Moves a scroll position between two points by reading an injected clock, so a late timer tick
 * jumps ahead instead of lengthening the glide. A start call fixes both ends and the start time,
 * and step() is then asked for positions until it reports finished. Apart from that, the lock
 * swaps the scroll steps for zeros and gives the saved ones back.
 */
#include "timeline/ScrollGlide.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <utility>

namespace vtl {

ScrollGlide::ScrollGlide(Clock clock)
    : clock_(std::move(clock)) {}

void ScrollGlide::start(Point from, Point to) {
    start_ = from;
    end_ = to;
    startSeconds_ = clock_();
    running_ = true;
}

bool ScrollGlide::startToPoint(Point point, const Rect& visible, Size documentSize, IfVisible ifVisible) {
    // Visibility is judged on the point as asked for, before it is constrained to the document.
    if (ifVisible == IfVisible::SkipIfVisible && visible.containsPoint(point)) return false;
    start(visible.origin, glide::constrainScrollPoint(point, documentSize, visible.size));
    return true;
}

bool ScrollGlide::startToRect(const Rect& rect, const Rect& visible, Size viewSize, Size documentSize) {
    VTL_ASSERT(!rect.isEmpty(), "animatedScrollToRect: rect was empty");
    if (rect.isEmpty()) return false;
    return startToPoint(glide::targetForRect(visible, viewSize, rect), visible, documentSize,
                        IfVisible::GlideAnyway);
}

ScrollGlide::Step ScrollGlide::step() {
    if (!running_) return {end_, true};
    const double elapsed = clock_() - startSeconds_;
    const double p = std::clamp(elapsed / glideDurationSeconds, 0.0, 1.0);
    // Smoothstep, with no speed at either end. At p = 0.25, s = 2.5 · 0.0625 = 0.15625, so a glide
    // from 0 to 400 stands at 62.5.
    const double s = (3 - 2 * p) * p * p;
    const Point position{singlePrecision(start_.x * (1 - s) + end_.x * s),
                         singlePrecision(start_.y * (1 - s) + end_.y * s)};
    // p was clamped to 1 by now, so the position is the target in single precision, however late
    // this step comes.
    if (elapsed >= glideDurationSeconds) {
        running_ = false;
        return {position, true};
    }
    return {position, false};
}

ScrollSteps UserScrollingLock::lock(const ScrollSteps& current) {
    // Saving again would overwrite the real steps with the zeros now in use.
    if (locked_) return current;
    locked_ = true;
    saved_ = current;
    return {};
}

ScrollSteps UserScrollingLock::unlock(const ScrollSteps& current) {
    if (!locked_) return current;
    locked_ = false;
    return saved_;
}

namespace glide {

namespace {

// One axis: visible origin, view length, rectangle origin and length.
double targetOnAxis(double visibleOrigin, double viewLength, double origin, double length) {
    if (!(visibleOrigin < origin)) return origin;
    // With a view 100 long at 0 and a rectangle 150 long at 300, shrink is 50: the origin becomes
    // 350, the length 100, and the answer 350.
    if (length > viewLength) {
        const double shrink = singlePrecision(length - viewLength);
        length -= shrink;
        origin += shrink;
    }
    return origin + length - viewLength;
}

} // namespace

Point targetForRect(const Rect& visible, Size viewSize, const Rect& rect) {
    return {targetOnAxis(visible.minX(), viewSize.width, rect.minX(), rect.width()),
            targetOnAxis(visible.minY(), viewSize.height, rect.minY(), rect.height())};
}

Point constrainScrollPoint(Point point, Size documentSize, Size visibleSize) {
    // A document smaller than the view gives 0, which pins the origin and keeps the clamp's upper
    // bound from falling below its lower one.
    const double maxX = std::max(0.0, documentSize.width - visibleSize.width);
    const double maxY = std::max(0.0, documentSize.height - visibleSize.height);
    return {std::clamp(point.x, 0.0, maxX), std::clamp(point.y, 0.0, maxY)};
}

} // namespace glide

} // namespace vtl
