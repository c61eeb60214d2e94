#pragma once
// What the sequencer view controller asks of the timeline's views: the scroll view, the timeline
// view with its clip items, the time ruler and the track column. The views library implements it;
// every request has a neutral default so a partial implementation is sound. Not owned by the
// controller.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vtl {

class CompositionBaseObject;
class CompositionObjectsContainerTrack;

enum class Animation { None, Animated };

class SequencerViews {
public:
    virtual ~SequencerViews() = default;

    // --- Scroll view
    // The part of the timeline view that can be seen, in the timeline's coordinates.
    virtual Rect visibleRect() const { return {}; }
    virtual void setTimelineFrameSize(Size) {}
    // Programmatic scrolling; the scroll bars follow.
    virtual void scrollTo(Point) {}
    // The scroll view glides to bring the rectangle (never empty) into view.
    virtual void glideToRect(const Rect&) {}
    // Locked while the composition plays: the user's wheel and scroll bars do nothing.
    virtual void setUserScrollingLocked(bool) {}

    // --- Time scale and playhead
    // The time ruler and the timeline view take the new scale.
    virtual void setPixelsPerSecond(double) {}
    virtual void setRulerCurrentTime(double) {}
    virtual void hideAllMenus() {}

    // --- Clips
    virtual void addClip(const std::shared_ptr<CompositionBaseObject>&) {}
    virtual void removeClip(const CompositionBaseObject&) {}
    virtual void setClipFrame(const CompositionBaseObject&, const Rect&, Animation) {}
    virtual void setClipSelected(const CompositionBaseObject&, bool) {}
    virtual void clipNameChanged(const CompositionBaseObject&) {}
    // The object became dependent on another clip or stopped being so: its clip shows the mark.
    virtual void clipDependencyChanged(const CompositionBaseObject&) {}
    // Orders the clip items again: transitions on top, selected clips above the rest.
    virtual void restackClips() {}
    // Every clip's content is drawn afresh (thumbnails, waveforms, states).
    virtual void redisplayAllClips() {}
    // The clips showing that media track's thumbnails or waveform are drawn afresh.
    virtual void redisplayClipsOfTrack(const CompositionBaseObject&) {}
    // An object changed, which may change which trim handles of any clip are enabled (transitions
    // come and go, times get locked). The views coalesce these into one recheck.
    virtual void recheckClipTrimmability() {}

    // --- Track column
    virtual void setNumberOfTracks(int32_t) {}
    virtual void showBorderMark(const CompositionObjectsContainerTrack&) {}
    virtual void hideBorderMark(const CompositionObjectsContainerTrack&) {}

    // --- Messages
    // A short message below a point of the timeline (in its coordinates) that closes itself after
    // that many seconds.
    virtual void showTransientMessage(const std::string&, Point, double) {}

    // --- Rubber band
    virtual void startDragSelection(const Rect&) {}
    virtual void moveDragSelection(const Rect&) {}
    virtual void endDragSelection() {}
};

} // namespace vtl
