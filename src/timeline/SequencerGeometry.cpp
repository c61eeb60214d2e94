/*
 * Turns object times and stacked track heights into timeline pixels. The time scale is the one
 * piece of state, and its setter keeps it within the limits. A track's accumulatedHeightBelow
 * serves throughout as the bottom edge of its row, so a row's top is that value minus its height.
 * Object rectangles need both the scale and the rows, while row lookup and hit testing work
 * without the scale and are static.
 */
#include "timeline/SequencerGeometry.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

const CompositionObjectsContainerTrack* trackNumbered(const CompositionObjectsContainer& container,
                                                      int32_t number) {
    // Tracks are matched by their own number, not by their place in the list, and null entries are
    // skipped.
    for (const auto& track : container.tracks()) {
        if (track && track->trackNumber() == number) return track.get();
    }
    return nullptr;
}

} // namespace

bool SequencerGeometry::setPixelsPerSecond(double pixelsPerSecond) {
    VTL_ASSERT(std::isfinite(pixelsPerSecond), "the time scale must be finite");
    if (!std::isfinite(pixelsPerSecond)) return false;
    const double clamped = clampedPixelsPerSecond(pixelsPerSecond);
    // Compared after clamping: asking for 150 when the scale is already 100 reports no change.
    if (clamped == pixelsPerSecond_) return false;
    pixelsPerSecond_ = clamped;
    return true;
}

double SequencerGeometry::clampedPixelsPerSecond(double pixelsPerSecond) {
    return std::clamp(pixelsPerSecond, minimumPixelsPerSecond, maximumPixelsPerSecond);
}

std::optional<double> SequencerGeometry::pixelsPerSecondFromArchive(double stored) {
    if (!std::isfinite(stored) || !(stored > 0)) return std::nullopt;
    return clampedPixelsPerSecond(stored);
}

Rect SequencerGeometry::objectRect(const CompositionObjectsContainer& container, double startSeconds,
                                   double durationSeconds, int32_t trackNumber, ClipRectPart part,
                                   const CompositionBaseObject* object, ClipRowSource source) const {
    const double x = startSeconds * pixelsPerSecond_;
    const double width = durationSeconds * pixelsPerSecond_;
    double y = 0;
    double height = defaultTrackRowHeight;
    const CompositionObjectsContainerTrack* own = object ? object->containerTrack().get() : nullptr;
    if (source == ClipRowSource::TrackNumber || !own) {
        const CompositionObjectsContainerTrack* track = trackNumbered(container, trackNumber);
        // A number one past the last track, as trackIndexAtY gives below the rows, takes the top
        // of the row before it. If that is missing too, y stays 0. The height in this branch stays
        // at the default, whatever the track's own height.
        if (!track) track = trackNumbered(container, trackNumber - 1);
        if (track) y = track->accumulatedHeightBelow() - track->heightInSequencer();
    } else {
        // The height is cut to whole pixels and measured up from the row's bottom: a row 106.5
        // high ending at 213 gives height 106 and y 107.
        height = std::trunc(own->heightInSequencer());
        y = own->accumulatedHeightBelow() - height;
    }
    // In a 106 px row at y 0 the body is y 16, height 80, and the inset below makes it y 18,
    // height 76. A row of 30 px or less has no body left.
    if (part == ClipRectPart::BodyOnly) {
        y += clipTopBarHeight;
        height -= clipTopBarHeight + clipBottomBandHeight;
    }
    // Tested before rounding outwards, which would turn a negative height into a positive one.
    const Rect inset = Rect{x, y, width, height}.insetBy(0, 2);
    if (!(inset.width() > 0) || !(inset.height() > 0)) return {};
    return inset.integral();
}

Rect SequencerGeometry::rectForObject(const CompositionObjectsContainer& container,
                                      const CompositionBaseObject& object, ClipRectPart part) const {
    // An object without a track passes 0 and so falls back on the row of track 0.
    const auto& track = object.containerTrack();
    return objectRect(container, object.snapStartTime(), object.snapEndTime() - object.snapStartTime(),
                      track ? track->trackNumber() : 0, part, &object, ClipRowSource::ObjectTrack);
}

Rect SequencerGeometry::clipViewFrame(const Rect& clipRect) {
    return {clipRect.minX() - clipViewOutset, clipRect.minY(), clipRect.width() + 2 * clipViewOutset,
            clipRect.height()};
}

int32_t SequencerGeometry::trackIndexAtY(const CompositionObjectsContainer& container, double y) {
    // The negation sends NaN to 0 along with negative values.
    if (!(y >= 0)) return 0;
    int32_t last = -1;
    for (const auto& track : container.tracks()) {
        if (!track) continue;
        // The first row whose bottom lies beyond y wins, so this relies on tracks listed from top
        // to bottom. With bottoms at 106 and 212, y = 106 already belongs to the second row.
        if (y < track->accumulatedHeightBelow()) return track->trackNumber();
        last = std::max(last, track->trackNumber());
    }
    return last + 1;
}

std::optional<Rect> SequencerGeometry::rowOfTrack(const CompositionObjectsContainer& container,
                                                  int32_t trackNumber) {
    const CompositionObjectsContainerTrack* track = trackNumbered(container, trackNumber);
    if (!track) return std::nullopt;
    return Rect{0, track->accumulatedHeightBelow() - track->heightInSequencer(), 0,
                track->heightInSequencer()};
}

Size SequencerGeometry::requiredSize(const CompositionObjectsContainer& container) const {
    const double width = singlePrecision(container.maximumTime() * pixelsPerSecond_ + timelineTrailingSpace);
    // The maximum ID is used as one past the highest track number; that track's bottom edge is the
    // height of all rows.
    const CompositionObjectsContainerTrack* last =
        trackNumbered(container, container.uncachedMaxTrackID() - 1);
    return {width, last ? static_cast<double>(last->accumulatedHeightBelow()) : 0.0};
}

Size SequencerGeometry::timelineFrameSize(Size required, Size visible) {
    return {std::max(required.width, visible.width), std::max(required.height, visible.height)};
}

} // namespace vtl
