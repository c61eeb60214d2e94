#pragma once
// How the timeline places time and tracks: x = t · pixelsPerSecond from x = 0, and track rows
// stacked downwards in a flipped space, each as high as its track's heightInSequencer. Every
// timeline view converts between time, x and rows only through this class. Owned by the sequencer
// view controller, which keeps the one time scale; plain values otherwise.

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>

namespace vtl {

class CompositionBaseObject;
class CompositionObjectsContainer;

inline constexpr double initialPixelsPerSecond = 60;
inline constexpr double minimumPixelsPerSecond = 1;
inline constexpr double maximumPixelsPerSecond = 100;
inline constexpr double defaultTrackRowHeight = 106;
inline constexpr double clipTopBarHeight = 16;
inline constexpr double clipBottomBandHeight = 10;
// Clip views reach this far beyond their clip rectangle on each side (shadows, trim handles).
inline constexpr double clipViewOutset = 10;
// Space to the right of the last clip, so its end can be grabbed.
inline constexpr double timelineTrailingSpace = 100;

// Whether a clip rectangle is the whole clip or its body without the top bar and bottom band.
enum class ClipRectPart { WholeClip, BodyOnly };
// Whether a clip's row is that of its own track or that of the given track number.
enum class ClipRowSource { ObjectTrack, TrackNumber };

class SequencerGeometry {
public:
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    // Clamped to [1, 100]; false when that changes nothing. A value that is not finite is a
    // programming error: reported, ignored.
    bool setPixelsPerSecond(double pixelsPerSecond);
    static double clampedPixelsPerSecond(double pixelsPerSecond);
    // A stored scale: one that is not finite or not positive is ignored, others are clamped.
    static std::optional<double> pixelsPerSecondFromArchive(double stored);

    double xForTime(double seconds) const { return seconds * pixelsPerSecond_; }
    double timeForX(double x) const { return x / pixelsPerSecond_; }

    // The clip rectangle, 2 px off the top and bottom of its row, made integral; the zero rectangle
    // when nothing of it would show.
    Rect objectRect(const CompositionObjectsContainer& container, double startSeconds, double durationSeconds,
                    int32_t trackNumber, ClipRectPart part, const CompositionBaseObject* object,
                    ClipRowSource source) const;
    // From the object's snap times on its own track.
    Rect rectForObject(const CompositionObjectsContainer& container, const CompositionBaseObject& object,
                       ClipRectPart part) const;
    // The frame of the view that draws a clip of that rectangle.
    static Rect clipViewFrame(const Rect& clipRect);

    // The track whose row holds y, from the rows' real heights (expanded rows included); y above
    // the first row gives 0, y below the last row the last track number + 1 (0 with no tracks).
    static int32_t trackIndexAtY(const CompositionObjectsContainer& container, double y);
    // Top and height of a track's row; nullopt for a track number the container does not have.
    static std::optional<Rect> rowOfTrack(const CompositionObjectsContainer& container, int32_t trackNumber);

    // What the timeline needs: to the end of the last clip plus trailing space, and every row
    // (height 0 without tracks).
    Size requiredSize(const CompositionObjectsContainer& container) const;
    // The timeline view's size: at least the visible area, so it always fills the scroll view.
    static Size timelineFrameSize(Size required, Size visible);

private:
    double pixelsPerSecond_ = initialPixelsPerSecond;
};

} // namespace vtl
