#pragma once
// The rules of a clip's view tree, apart from the items that show it: which parts each kind of
// object gets, where the parts lie, which trim handles are enabled, where the labels and the
// context button go as the clip scrolls, where a label's text is drawn. Clip-local coordinates are
// unflipped (y grows upwards from the clip's bottom): from the bottom, the keyframe-state strip
// (34), the body (56) and the triggered-state strip (16). Plain values and free functions.

#include "platform/foundation/Geometry.h"

#include <optional>
#include <string>

namespace vtl {

class CompositionBaseObject;

inline constexpr double clipHeight = 106;
inline constexpr double clipStatesStripHeight = 34;
inline constexpr double clipBodyHeight = 56;
inline constexpr double clipTriggeredStripHeight = 16;
inline constexpr double trimHandleWidth = 16;
// The pointer this close to a trim handle counts as on it: no action menu.
inline constexpr double trimHandleHoverMargin = 6;
inline constexpr double clipLabelPadding = 3;

// --- Which parts a clip is made of

enum class ClipBodyKind { Plain, Transition };
enum class TriggeredStripKind { Plain, MouseClickEvents };

struct ClipParts {
    ClipBodyKind body = ClipBodyKind::Plain;
    bool trimHandles = false;
    // Speech cannot be cropped in time: its handles exist but are never enabled.
    bool trimHandlesAlwaysDisabled = false;
    bool keyframeStrip = false;
    TriggeredStripKind triggeredStrip = TriggeredStripKind::Plain;
    // The language line of audio and speech clips.
    bool secondLabel = false;
    bool contextButton = true;
    friend bool operator==(const ClipParts&, const ClipParts&) = default;
};

// What of an object decides its clip's parts, read from the model.
struct ClipObjectTraits {
    bool isTransition = false;
    bool isAudioObject = false; // audio tracks and generated speech
    bool drawsInPreviewView = true;
    bool isVideoTrack = false; // a media track object showing pictures
    bool allowsTimeCropping = true;
    bool timeCantManuallyBeSet = false;
    bool hasFromTransition = false;
    bool hasToTransition = false;
    friend bool operator==(const ClipObjectTraits&, const ClipObjectTraits&) = default;
};

ClipObjectTraits clipObjectTraits(const CompositionBaseObject& object);
ClipParts clipPartsFor(const ClipObjectTraits& traits);

// --- Frames of the tree

struct ClipTreeFrames {
    Rect clip;           // in the timeline, reaching 10 beyond the object's span on each side
    Rect body;           // in the clip
    Rect nameLabel;      // in the body
    Rect secondLabel;    // in the body
    Rect trimHandle;     // in the body, before the body places it
    Rect keyframeStrip;  // in the clip
    Rect triggeredStrip; // in the clip
};

// From the object's clip rectangle; the zero rectangle when there is no controller to ask.
ClipTreeFrames clipTreeFrames(const Rect& objectRect);
// The context button, centred vertically in the body, 16 from its left.
Rect contextButtonFrame(Size imageSize);

// --- Trim handles

struct TrimHandlesEnabled {
    bool beginning = false;
    bool end = false;
    friend bool operator==(const TrimHandlesEnabled&, const TrimHandlesEnabled&) = default;
};

TrimHandlesEnabled trimHandlesEnabled(const ClipObjectTraits& traits);
// Where a handle is placed when installed or when the body's frame changes: always 16 wide.
Rect trimHandleFrame(const Rect& bodyBounds, bool isBeginning);
// After a redisplay: handles share a body narrower than 32.
struct TrimHandleFrames {
    Rect beginning;
    Rect end;
};
TrimHandleFrames resizedTrimHandleFrames(const Rect& bodyBounds, const Rect& beginning, const Rect& end);
// A transition's handles stand inside the body at the blend's start and end (seconds from the
// body's left edge): the beginning handle right of its start, the end handle left of its end,
// 16 wide (half a body narrower than 32) and never outside the body.
TrimHandleFrames transitionTrimHandleFrames(const Rect& bodyBounds, double blendStartSeconds,
                                            double blendEndSeconds, double pixelsPerSecond);
// Whether the pointer is clear of both handles (each grown by 6 on every side): only then may the
// action menu be scheduled.
bool pointIsClearOfTrimHandles(Point point, const Rect& beginning, const Rect& end);

// Geometry of an enabled handle's drawing: the shadow strip on the inner side, the blue handle
// proper and the white triangle's box.
struct TrimHandleDrawing {
    Rect shadow;
    Rect handle;
    Rect triangle;
};
TrimHandleDrawing trimHandleDrawing(const Rect& bounds, bool isBeginning);

// --- Labels and the context button as the clip scrolls

// How far transitions cover the clip's ends, in points (single precision); 0 without one.
struct TransitionOverlaps {
    double fromOverlap = 0;
    double toOverlap = 0;
};
TransitionOverlaps transitionOverlaps(const CompositionBaseObject& object, double pixelsPerSecond);

struct LabelFrames {
    Rect name;
    Rect second;
};
// The labels kept clear of the transitions at the clip's ends. A label left without positive width
// or height keeps the frame it had.
LabelFrames placedLabelFrames(const Rect& bodyBounds, const LabelFrames& current,
                              const TransitionOverlaps& overlaps);
// The context button's x: 16 into the visible part of the body, after a from-transition.
double contextButtonX(const Rect& bodyBounds, const Rect& visibleInBody, const TransitionOverlaps& overlaps);
// Whether the button shows when the pointer enters the body: only when it ends left of the body's
// right edge. A button that does not fit stays faded, and takes clicks only where it lies over the
// body (the body clips its parts), so it never covers the clip or handle beside a narrow body.
bool contextButtonFitsBody(double buttonX, double buttonWidth, double bodyWidth);

// Where a label draws its text: nothing but the background when less than a point of it shows.
enum class LabelAlignment { Left, Centred };
enum class LabelAttributes { Normal, MouseInside, Selected };
struct LabelTextPlacement {
    Point origin;
    double width = 0;
    // From the cached image (only with the normal attributes when the cache fits), else drawn.
    bool fromCache = false;
};
std::optional<LabelTextPlacement> labelTextPlacement(const Rect& bounds, const Rect& visible, Size textSize,
                                                     LabelAlignment alignment, LabelAttributes attributes,
                                                     double cachedWidth);
// The size of a label's cached text image; nullopt for an empty text (a transparent 5 x 5 image).
std::optional<Size> cachedLabelImageSize(Size textSize, double padding);

// "name\nstart – end" of the track a dependent clip belongs to.
std::string dependentClipTooltip(const std::string& ownerName, double snapStartTime, double snapEndTime);

} // namespace vtl
