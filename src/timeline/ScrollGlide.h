#pragma once
// The one-second ease-in-ease-out glide of the timeline's scroll position, stepped by the scroll
// view's timer against an injected clock, and where a glide to a rectangle ends. Owned by the
// timeline's scroll view.

#include "platform/foundation/Geometry.h"

#include <functional>

namespace vtl {

inline constexpr double glideDurationSeconds = 1.0;
inline constexpr double glideStepIntervalSeconds = 0.05;

class ScrollGlide {
public:
    using Clock = std::function<double()>; // seconds, monotonic

    explicit ScrollGlide(Clock clock);

    // Replaces a running glide; it starts from where the caller is now.
    void start(Point from, Point to);
    // A glide to a point of the document, constrained to it; with SkipIfVisible nothing happens
    // when the point can already be seen. True when a glide started.
    enum class IfVisible { SkipIfVisible, GlideAnyway };
    bool startToPoint(Point point, const Rect& visible, Size documentSize, IfVisible ifVisible);
    // A glide that brings the rectangle into view, even one already visible. An empty rectangle
    // is a programming error: reported, and nothing happens.
    bool startToRect(const Rect& rect, const Rect& visible, Size viewSize, Size documentSize);
    // A wheel event, the window closing or the view going: the glide ends where it is.
    void stop() { running_ = false; }
    bool isRunning() const { return running_; }
    Point target() const { return end_; }

    struct Step {
        Point position;
        bool finished = false;
    };
    // The position for now; the last step of a glide reaches the target and ends it. Without a
    // glide, the target of the last one, finished.
    Step step();

private:
    Clock clock_;
    double startSeconds_ = 0;
    Point start_;
    Point end_;
    bool running_ = false;
};

// User scrolling locked while the composition plays: the line and page steps go to 0 and come
// back when unlocked. Locking or unlocking twice in a row does nothing the second time.
struct ScrollSteps {
    double horizontalLine = 0;
    double horizontalPage = 0;
    double verticalLine = 0;
    double verticalPage = 0;
    friend bool operator==(const ScrollSteps&, const ScrollSteps&) = default;
};

class UserScrollingLock {
public:
    // The steps to use now: zero when locking, else the current ones unchanged.
    ScrollSteps lock(const ScrollSteps& current);
    // The steps saved at locking; the current ones when not locked.
    ScrollSteps unlock(const ScrollSteps& current);
    bool isLocked() const { return locked_; }

private:
    bool locked_ = false;
    ScrollSteps saved_;
};

namespace glide {

// The scroll origin that brings a rectangle into view: its leading edges at the view's leading
// edges, or, when it starts beyond the visible origin, its trailing edges at the view's trailing
// edges (a rectangle larger than the view shows its trailing part).
Point targetForRect(const Rect& visible, Size viewSize, const Rect& rect);
// A scroll origin kept within the document: never negative, never past document − visible.
Point constrainScrollPoint(Point point, Size documentSize, Size visibleSize);

} // namespace glide

} // namespace vtl
