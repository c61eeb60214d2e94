#pragma once
// The editing keys of a focused timeline: the selection nudged by one frame of a 60 fps grid or by
// one track, and the delete key removing the selected triggered state, keyframe state or clips.
// Every change is one undo step; a refused track move names the clips to shake. Made by the
// timeline controller per key; owns nothing.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Result.h"
#include "timeline/ClipEditingContext.h"

#include <cstdint>

namespace vtl {

inline constexpr double nudgeSeconds = 1.0 / 60.0;
// A would-be transition shorter than this does not stop a nudge.
inline constexpr double nudgeOverlapToleranceSeconds = 0.025;

struct TrackMove {
    bool moved = false;
    ObjectList shake; // the clips in the way of a refused move
};

class KeyboardEditing {
public:
    explicit KeyboardEditing(const ClipEditingContext& context)
        : context_(context) {}

    // Moves the selection in time; false when nothing moved.
    bool moveSelectedObjectsByTimeDelta(double deltaSeconds) const;
    TrackMove moveSelectedObjectsByTrackDelta(int32_t trackDelta) const;
    bool moveLeft() const { return moveSelectedObjectsByTimeDelta(-nudgeSeconds); }
    bool moveRight() const { return moveSelectedObjectsByTimeDelta(nudgeSeconds); }
    TrackMove moveUp() const { return moveSelectedObjectsByTrackDelta(-1); }
    TrackMove moveDown() const { return moveSelectedObjectsByTrackDelta(1); }
    // False when nothing was selected or the composition refused the change.
    bool deleteBackward() const;

private:
    bool commitMove(const ObjectList& clips, int32_t trackDelta, double timeDelta) const;

    ClipEditingContext context_;
};

} // namespace vtl
