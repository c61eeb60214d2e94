/*
 * Works out what a timeline clip shows and where, as plain values computed from a model object,
 * rectangles and a pixels-per-second scale. Model objects are first reduced to traits, from which
 * the clip's parts and the enabled state of its trim handles are decided. Transition overlaps,
 * measured in pixels, then push the labels and the context button away from the covered ends.
 * Apart from ClipMarks, which remembers its flags and reports what each change altered, nothing
 * here keeps state between calls.
 */
#include "timeline/ClipViewRules.h"

#include "drawing/StringAdditions.h"
#include "model/CompositionBaseObject.h"
#include "model/TransitionCapability.h"
#include "model/VisualCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/SinglePrecision.h"
#include "timeline/ClipMarks.h"
#include "timeline/SequencerGeometry.h"
#include "tracks/CompositionTrackObject.h"

#include <algorithm>
#include <cmath>

namespace vtl {

// Traits belonging to a capability or class the object lacks keep their default values, so the
// rules that read them need no casts of their own.
ClipObjectTraits clipObjectTraits(const CompositionBaseObject& object) {
    ClipObjectTraits traits;
    traits.isTransition = object.isTransition();
    traits.isAudioObject = object.isAudioObject();
    traits.allowsTimeCropping = object.allowsTimeCropping();
    if (const VisualCapability* visual = object.asVisual()) {
        traits.drawsInPreviewView = visual->drawsInPreviewView();
        traits.hasFromTransition = visual->hasFromTransition();
        traits.hasToTransition = visual->hasToTransition();
    }
    if (const auto* track = dynamic_cast<const CompositionTrackObject*>(&object))
        traits.isVideoTrack = track->isVideoTrack();
    if (const auto* rectangular = dynamic_cast<const CompositionRectangularObject*>(&object))
        traits.timeCantManuallyBeSet = rectangular->timeCantManuallyBeSet();
    return traits;
}

// A transition returns early with only a body and trim handles, leaving the other parts at their
// defaults. For other clips trimHandlesAlwaysDisabled depends on cropping alone;
// trimHandlesEnabled gives the answer that also changes with the transitions attached.
ClipParts clipPartsFor(const ClipObjectTraits& traits) {
    ClipParts parts;
    if (traits.isTransition) {
        parts.body = ClipBodyKind::Transition;
        // Its handles move where the blend starts and ends within the overlap.
        parts.trimHandles = true;
        return parts;
    }
    parts.trimHandles = true;
    parts.trimHandlesAlwaysDisabled = !traits.allowsTimeCropping;
    parts.keyframeStrip = traits.drawsInPreviewView;
    parts.triggeredStrip =
        traits.isVideoTrack ? TriggeredStripKind::MouseClickEvents : TriggeredStripKind::Plain;
    parts.secondLabel = traits.isAudioObject;
    return parts;
}

// The clip's frame is wider than the object by clipViewOutset on both sides, and the body is
// shifted right by the same amount inside it, so the body's left edge still falls on the object's
// start. Vertically the keyframe strip comes at 0, then the body, then the triggered strip,
// without gaps.
ClipTreeFrames clipTreeFrames(const Rect& objectRect) {
    const double x = objectRect.minX();
    const double w = objectRect.width();
    ClipTreeFrames frames;
    frames.clip = Rect(x - clipViewOutset, objectRect.minY(), w + 2 * clipViewOutset, clipHeight);
    frames.body = Rect(clipViewOutset, clipStatesStripHeight, w, clipBodyHeight);
    frames.nameLabel = Rect(10, 36, w, 18);
    frames.secondLabel = Rect(0, 5, w, 20);
    frames.trimHandle = Rect(0, 0, trimHandleWidth, 10);
    frames.keyframeStrip = Rect(0, 0, w + 2 * clipViewOutset, clipStatesStripHeight);
    frames.triggeredStrip =
        Rect(clipViewOutset, clipStatesStripHeight + clipBodyHeight, w, clipTriggeredStripHeight);
    return frames;
}

Rect contextButtonFrame(Size imageSize) {
    return Rect(16, (clipBodyHeight - imageSize.height) / 2, imageSize.width, imageSize.height);
}

// Transitions are answered first, so the cropping and manual-time traits don't affect them. For
// other clips, a transition at one end disables the handle at that end only.
TrimHandlesEnabled trimHandlesEnabled(const ClipObjectTraits& traits) {
    if (traits.isTransition) return {true, true};
    if (!traits.allowsTimeCropping || traits.timeCantManuallyBeSet) return {};
    return {!traits.hasFromTransition, !traits.hasToTransition};
}

Rect trimHandleFrame(const Rect& bodyBounds, bool isBeginning) {
    const double x =
        isBeginning ? bodyBounds.minX() : bodyBounds.minX() + bodyBounds.width() - trimHandleWidth;
    return Rect(x, bodyBounds.minY(), trimHandleWidth, bodyBounds.height());
}

TrimHandleFrames resizedTrimHandleFrames(const Rect& bodyBounds, const Rect& beginning, const Rect& end) {
    const double width = bodyBounds.width();
    // A body too narrow for two full handles gives half its width to each, so the two never
    // overlap.
    const double handleWidth = width >= 2 * trimHandleWidth ? trimHandleWidth : width / 2;
    return {Rect(beginning.minX(), beginning.minY(), handleWidth, beginning.height()),
            Rect(width - handleWidth, end.minY(), handleWidth, end.height())};
}

// Places the handles at the blend's start and end inside the body. The start handle's left edge
// marks the start, while the end handle's right edge marks the end, which is why its own width is
// subtracted.
TrimHandleFrames transitionTrimHandleFrames(const Rect& bodyBounds, double blendStartSeconds,
                                            double blendEndSeconds, double pixelsPerSecond) {
    // Keeps room at zero or above, as std::clamp requires its lower bound not to exceed the upper
    // one.
    const double width = std::max(0.0, bodyBounds.width());
    const double handleWidth = width >= 2 * trimHandleWidth ? trimHandleWidth : width / 2;
    const double room = width - handleWidth;
    const auto within = [room](double x) { return std::isfinite(x) ? std::clamp(x, 0.0, room) : 0.0; };
    const double startX = within(blendStartSeconds * pixelsPerSecond);
    // A non-finite end puts the handle at the far right, whereas a non-finite start falls back to
    // the left edge.
    const double endX = std::isfinite(blendEndSeconds * pixelsPerSecond)
                            ? within(blendEndSeconds * pixelsPerSecond - handleWidth)
                            : room;
    return {Rect(bodyBounds.minX() + startX, bodyBounds.minY(), handleWidth, bodyBounds.height()),
            Rect(bodyBounds.minX() + endX, bodyBounds.minY(), handleWidth, bodyBounds.height())};
}

bool pointIsClearOfTrimHandles(Point point, const Rect& beginning, const Rect& end) {
    const auto near = [&](const Rect& handle) {
        // A negative inset grows the handle by the hover margin on all sides, so points just
        // beside it count as near too.
        const Rect grown = handle.insetBy(-trimHandleHoverMargin, -trimHandleHoverMargin);
        return point.x >= grown.minX() && point.x < grown.maxX() && point.y >= grown.minY() &&
               point.y < grown.maxY();
    };
    return !near(beginning) && !near(end);
}

// The shadow takes the 4 pixels on the handle's inner side, facing the middle of the clip, and the
// handle gets the rest. With a width of 20 the handle is 16 wide and the triangle 12, leaving 2
// pixels on either side of it.
TrimHandleDrawing trimHandleDrawing(const Rect& b, bool isBeginning) {
    constexpr double shadowWidth = 4;
    const double side = singlePrecision(b.width() - 8);
    TrimHandleDrawing drawing;
    drawing.shadow = isBeginning ? Rect(b.minX() + b.width() - shadowWidth, b.minY(), shadowWidth, b.height())
                                 : Rect(b.minX(), b.minY(), shadowWidth, b.height());
    drawing.handle = isBeginning
                         ? Rect(b.minX(), b.minY(), b.width() - shadowWidth, b.height())
                         : Rect(b.minX() + shadowWidth, b.minY(), b.width() - shadowWidth, b.height());
    drawing.triangle = Rect(drawing.handle.minX() + 2, (b.height() - side) / 2, side, side);
    return drawing;
}

// An overlap is the stretch of the clip shared with a transition. At 50 pixels per second, a clip
// starting at 5 s whose from-transition ends at 6 s has a fromOverlap of 50. Objects that aren't
// rectangular keep the default overlaps.
TransitionOverlaps transitionOverlaps(const CompositionBaseObject& object, double pixelsPerSecond) {
    TransitionOverlaps overlaps;
    const auto* rectangular = dynamic_cast<const CompositionRectangularObject*>(&object);
    if (!rectangular) return overlaps;
    if (const auto from = rectangular->fromTransition())
        if (const TransitionCapability* transition = from->asTransition())
            overlaps.fromOverlap = singlePrecision(
                (transition->transitionEndTimeInGlobalTime() - object.snapStartTime()) * pixelsPerSecond);
    if (const auto to = rectangular->toTransition())
        overlaps.toOverlap = singlePrecision((object.snapEndTime() - to->snapStartTime()) * pixelsPerSecond);
    return overlaps;
}

// Narrows both labels to the part of the body free of transitions. With a body 200 wide and
// overlaps of 30 and 20, the name runs from 30 with width 150; the second label also starts at 30,
// its usual margin of 10 replaced rather than added, with width 130.
LabelFrames placedLabelFrames(const Rect& bodyBounds, const LabelFrames& current,
                              const TransitionOverlaps& overlaps) {
    Rect name(0, current.name.minY(), bodyBounds.width(), current.name.height());
    Rect second(10, current.second.minY(), bodyBounds.width() - 20, current.second.height());
    if (overlaps.fromOverlap != 0) {
        name = Rect(overlaps.fromOverlap, name.minY(), name.width() - overlaps.fromOverlap, name.height());
        second =
            Rect(overlaps.fromOverlap, second.minY(), second.width() - overlaps.fromOverlap, second.height());
    }
    if (overlaps.toOverlap != 0) {
        name.size.width -= overlaps.toOverlap;
        second.size.width -= overlaps.toOverlap;
    }
    // When the overlaps leave no width, the label keeps its current frame instead of taking an
    // empty or negative one.
    const auto settle = [](const Rect& wanted, const Rect& old) {
        return wanted.width() > 0 && wanted.height() > 0 ? wanted.integral() : old;
    };
    return {settle(name, current.name), settle(second, current.second)};
}

// Measured from the left edge of the visible part, so the button stays in view when the clip's
// start is scrolled away: with 120 pixels hidden and no overlap, it sits at 136.
double contextButtonX(const Rect& bodyBounds, const Rect& visibleInBody, const TransitionOverlaps& overlaps) {
    return bodyBounds.intersection(visibleInBody).minX() + 16 + overlaps.fromOverlap;
}

bool contextButtonFitsBody(double buttonX, double buttonWidth, double bodyWidth) {
    return buttonX + buttonWidth < bodyWidth;
}

std::optional<LabelTextPlacement> labelTextPlacement(const Rect& bounds, const Rect& visible, Size textSize,
                                                     LabelAlignment alignment, LabelAttributes attributes,
                                                     double cachedWidth) {
    const Rect shown = bounds.intersection(visible).integral();
    // Written as a negated comparison so that a NaN width is rejected along with widths below one
    // pixel.
    if (!(shown.width() >= 1)) return std::nullopt;
    const double width = std::min(textSize.width, shown.width());
    // Centring uses the visible part, not the whole label: text 60 wide in 100 visible pixels
    // starts 20 in. Text wider than the visible part was already cut to its width, so the offset
    // is then 0.
    const double offset =
        alignment == LabelAlignment::Centred ? singlePrecision((shown.width() - width) / 2) : 10;
    LabelTextPlacement placement;
    // The vertical position comes from the full bounds, so the text doesn't move up or down when
    // part of the height is hidden.
    placement.origin =
        Point{std::round(shown.minX() + offset), std::round((bounds.height() - textSize.height) / 2)};
    placement.width = width;
    // The cached image serves only normal attributes and must fit the visible width, with one
    // pixel of tolerance: a cached width of 101 still passes for 100 visible pixels.
    placement.fromCache = attributes == LabelAttributes::Normal && cachedWidth - 1 <= shown.width();
    return placement;
}

std::optional<Size> cachedLabelImageSize(Size textSize, double padding) {
    if (!(textSize.width > 0)) return std::nullopt;
    return Size{std::floor(textSize.width), std::floor(textSize.height + 2 * padding)};
}

std::string dependentClipTooltip(const std::string& ownerName, double snapStartTime, double snapEndTime) {
    return ownerName + "\n" + hoursMinutesSecondsFromTime(true, snapStartTime) + " \u2013 " +
           hoursMinutesSecondsFromTime(true, snapEndTime);
}

// Setting the value already held returns an empty change, so a caller can tell that nothing needs
// updating.
ClipMarkChange ClipMarks::setSelected(bool selected) {
    ClipMarkChange change;
    if (selected == selected_) return change;
    selected_ = selected;
    change.selectionChanged = true;
    return change;
}

ClipMarkChange ClipMarks::setWouldSnapTo(bool wouldSnapTo) {
    ClipMarkChange change;
    // A clip that is in the way can't become a snap target, but clearing the snap mark is still
    // let through, which setInTheWay relies on.
    if ((wouldSnapTo && inTheWay_) || wouldSnapTo == wouldSnapTo_) return change;
    wouldSnapTo_ = wouldSnapTo;
    change.snapChanged = true;
    return change;
}

ClipMarkChange ClipMarks::setInTheWay(bool inTheWay) {
    ClipMarkChange change;
    if (inTheWay == inTheWay_) return change;
    // The snap mark is dropped before the other is set, so the two are never on together, and the
    // returned change reports both. It isn't restored when the clip stops being in the way.
    if (wouldSnapTo_) change.snapChanged = setWouldSnapTo(false).snapChanged;
    inTheWay_ = inTheWay;
    change.inTheWayChanged = true;
    return change;
}

} // namespace vtl
