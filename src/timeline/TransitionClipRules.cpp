/*
 * Computes the rectangles for a transition clip's arrow, marks, shadows and drag hints, and
 * decides how hint requests affect each other. The geometry functions depend on their arguments
 * alone. TransitionHints holds the state: one optional main hint, a flag for being referred to by
 * another body, and one possible-transition flag per edge. Its start methods update that state and
 * return what the caller has to do with the drawn items.
 */
#include "timeline/TransitionClipRules.h"

#include "platform/foundation/SinglePrecision.h"

#include <cmath>

namespace vtl {

TransitionArrow transitionArrow(const Rect& b) {
    constexpr double barHeight = 16;
    Rect area = Rect(b.minX(), b.minY(), b.width(), b.height() - barHeight).insetBy(6, 7);
    // Too narrow for side margins, so they are given back: a body 14 wide leaves 2 after the inset
    // and returns to 14.
    if (area.width() < 4) area = area.insetBy(-6, 0);
    TransitionArrow arrow;
    // A body of 60 by 66 at the origin leaves an area 48 wide and 36 high at (6, 7): the head
    // starts at x 34 and the shaft covers x 6 to 34, y 20 to 30.
    if (area.width() >= 30) {
        arrow.head = Rect(area.minX() + singlePrecision(area.width() - 20), area.minY(), 20, area.height());
        arrow.shaft =
            Rect(area.minX(), std::round(area.minY() + area.height() / 2) - 5, area.width() - 20, 10);
    } else {
        arrow.head = area;
    }
    return arrow;
}

std::vector<Rect> transitionMarks(double startOffsetSeconds, double endOffsetSeconds, double pixelsPerSecond,
                                  double height) {
    return {Rect(startOffsetSeconds * pixelsPerSecond - 1, 0, 3, height),
            Rect(endOffsetSeconds * pixelsPerSecond - 1, 0, 3, height)};
}

TransitionShadows transitionShadowFrames(const Rect& f) {
    return {Rect(f.minX() - 5, f.minY(), 5, f.height()), Rect(f.minX() + f.width(), f.minY(), 5, f.height())};
}

Rect transitionHintFrame(const Rect& b, double fromSeconds, double toSeconds, double pixelsPerSecond) {
    return Rect(fromSeconds * pixelsPerSecond, b.minY(), (toSeconds - fromSeconds) * pixelsPerSecond,
                b.height());
}

Rect insertionHintFrame(const Rect& b, double atSeconds, double pixelsPerSecond) {
    return Rect(singlePrecision(atSeconds * pixelsPerSecond) - 15, b.minY(), 30, b.height());
}

Rect possibleTransitionHintFrame(const Rect& b, bool atBeginning) {
    // Halving lets both edges of a narrow body show a hint without overlap: a body 80 wide gives
    // 40 to each.
    const double width = b.width() > 100 ? 100 : b.width() / 2;
    return Rect(atBeginning ? b.minX() : b.minX() + b.width() - width, b.minY(), width, b.height());
}

TransitionHints::Step TransitionHints::startTransitionHint() {
    // A reference from another body blocks the hint only while this body shows none itself; an
    // insertion hint shown here is replaced either way.
    if (currentlyAlludes() && (!shown_ || *shown_ == TransitionHintMode::Transition)) return Step::Nothing;
    const bool replacing = shown_.has_value();
    shown_ = TransitionHintMode::Transition;
    return replacing ? Step::ReplaceStart : Step::Start;
}

TransitionHints::Step TransitionHints::startInsertionHint() {
    if (shown_ == TransitionHintMode::Insertion) return Step::Nothing;
    const bool replacing = shown_.has_value();
    shown_ = TransitionHintMode::Insertion;
    return replacing ? Step::ReplaceStart : Step::Start;
}

bool TransitionHints::updateMoves(TransitionHintMode mode) const {
    // False when no hint is shown, as an empty optional equals no mode.
    return shown_ == mode;
}

bool TransitionHints::startPossibleHint(bool atBeginning) {
    bool& shown = atBeginning ? possibleBeginning_ : possibleEnd_;
    if (shown) return false;
    shown = true;
    return true;
}

} // namespace vtl
