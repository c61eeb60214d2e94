#pragma once
// The geometry of a transition clip's drawing and of the hints a clip body shows while another
// clip is dragged over it, and the rules by which those hints start, move and replace each other.
// Body coordinates are unflipped; times are seconds from the body's left edge. Plain values.

#include "platform/foundation/Geometry.h"

#include <optional>
#include <vector>

namespace vtl {

// The white arrow of a transition body: a shaft and a head, or only a head when narrow.
struct TransitionArrow {
    std::optional<Rect> shaft;
    Rect head; // a right-pointing triangle in this box
};
TransitionArrow transitionArrow(const Rect& bodyBounds);
// The red marks at the transition's start and end, 3 wide over the whole height.
std::vector<Rect> transitionMarks(double startOffsetSeconds, double endOffsetSeconds, double pixelsPerSecond,
                                  double height);
// The soft shadows cast on the neighbours, beside the body's frame.
struct TransitionShadows {
    Rect beginning; // angle 180
    Rect end;       // angle 0
};
TransitionShadows transitionShadowFrames(const Rect& bodyFrame);

enum class TransitionHintMode { Transition = 0, Insertion = 1 };

Rect transitionHintFrame(const Rect& bodyBounds, double fromSeconds, double toSeconds,
                         double pixelsPerSecond);
Rect insertionHintFrame(const Rect& bodyBounds, double atSeconds, double pixelsPerSecond);
// The pulsing hint at an edge where a transition could go: 100 wide, or half a narrower body.
Rect possibleTransitionHintFrame(const Rect& bodyBounds, bool atBeginning);

// Which hints a body shows, and what each request does to them. The views add, move and remove
// the hint items as these say.
class TransitionHints {
public:
    enum class Step {
        Nothing,     // the request changes nothing
        Start,       // a new hint fades in
        ReplaceStart // the hint shown goes first, then a new one fades in
    };

    std::optional<TransitionHintMode> shownHint() const { return shown_; }
    bool isReferredTo() const { return referredTo_; }
    bool currentlyAlludes() const { return shown_.has_value() || referredTo_; }
    bool showsPossibleHint(bool atBeginning) const { return atBeginning ? possibleBeginning_ : possibleEnd_; }

    // Another body's hint refers to this body, or stops doing so.
    void setReferredTo(bool referred) { referredTo_ = referred; }

    // A transition hint is not restarted over one already shown, nor over a body another hint
    // refers to; it replaces an insertion hint.
    Step startTransitionHint();
    // An insertion hint is not restarted; it replaces any other allusion.
    Step startInsertionHint();
    // Moving a hint of that mode clears the possible-transition hints; without one it starts.
    bool updateMoves(TransitionHintMode mode) const;
    void endHint() { shown_.reset(); }

    // False when that edge already shows one.
    bool startPossibleHint(bool atBeginning);
    void endPossibleHint(bool atBeginning) { (atBeginning ? possibleBeginning_ : possibleEnd_) = false; }
    void clearPossibleHints() { possibleBeginning_ = possibleEnd_ = false; }

private:
    std::optional<TransitionHintMode> shown_;
    bool referredTo_ = false;
    bool possibleBeginning_ = false;
    bool possibleEnd_ = false;
};

} // namespace vtl
