/*
 * Decides whether a clip's hover menu may show and, if so, builds its items, position and
 * direction. The tests run from cheap flags through geometry to the document's answers, and the
 * first one that fails ends the decision with nullopt. Only when at least one command is possible
 * is a plan filled in, so a returned plan has at least one item.
 */
#include "timeline/ClipActionMenu.h"

#include "model/CompositionBaseObject.h"
#include "platform/foundation/SinglePrecision.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionTrackObject.h"

#include <cmath>

namespace vtl {

namespace {

bool isSpeech(const CompositionBaseObject& object) {
    return dynamic_cast<const CompositionGeneratedSpeechTrackObject*>(&object) != nullptr;
}

} // namespace

bool clipMayScheduleActionMenu(const CompositionBaseObject& object) {
    return !object.isTransition() && !isSpeech(object);
}

std::optional<ClipActionMenuPlan> clipActionMenuPlan(const CompositionBaseObject& object,
                                                     const ClipActionMenuSituation& s,
                                                     const ClipActionQueries* queries) {
    if (s.isPlaying || s.menuAlreadyShown || s.windowHasSheet || s.windowHasMenuOpen) return std::nullopt;
    if (!clipMayScheduleActionMenu(object)) return std::nullopt;
    const double t = s.currentTime;
    // Both ends are inclusive, so a playhead exactly on the clip's first or last snapped time
    // still counts.
    if (t < object.snapStartTime() || t > object.snapEndTime()) return std::nullopt;

    // Measured from the snapped start, because that is where the body's x = 0 lies; objectTime
    // below counts from the unsnapped startTime instead. A playhead 2 seconds in at 60 pixels per
    // second is at 120.
    const double playheadX = singlePrecision((t - object.snapStartTime()) * s.pixelsPerSecond);
    const Rect visible = s.bodyBounds.intersection(s.visibleInBody);
    if (visible.height() < actionMenuMinimumVisibleHeight) return std::nullopt;
    if (std::abs(s.pointer.x - playheadX) > actionMenuPlayheadDistance) return std::nullopt;
    if (!queries) return std::nullopt;

    const double objectTime = t - object.startTime();
    const bool canSplit = queries->canSplitObject(object, t);
    const bool canMark = queries->canAddAnimationMarker(object, t);
    const bool canMute = queries->canAddMutePhase(object, objectTime);
    const bool canZoom = queries->canAddSmartZoom(object, objectTime);
    if (!canSplit && !canMark && !canMute && !canZoom) return std::nullopt;

    ClipActionMenuPlan plan;
    // Compared with the middle of the visible part, not of the whole clip: with 0 to 800 in view,
    // a playhead at 500 gives Right, and one at exactly 400 gives Left.
    plan.origin = playheadX > s.visibleInBody.midX() ? ActionMenuOrigin::Right : ActionMenuOrigin::Left;
    plan.point = Point{std::round(playheadX), std::round(s.bodyBounds.minY() + s.bodyBounds.height() / 2)};
    // Audio and speech objects can be cut but have no picture to hold, so they get Cut without the
    // still image item.
    const bool showsPictures = dynamic_cast<const CompositionTrackObject*>(&object) &&
                               !dynamic_cast<const CompositionAudioTrackObject*>(&object) &&
                               !isSpeech(object);
    if (canSplit) plan.items.push_back({ClipAction::Cut, "_ActionMenu_Cut", "cutTool"});
    if (canMark)
        plan.items.push_back(
            {ClipAction::AddAnimationMarker, "_ActionMenu_AddAnimationMarker", "addAnimationMarker"});
    if (canSplit && showsPictures)
        plan.items.push_back({ClipAction::InsertStillImage, "_ActionMenu_InsertStillImage", "insertStill"});
    if (canMute) plan.items.push_back({ClipAction::AddMutePhase, "_ActionMenu_AddMutePhase", "mute"});
    if (canZoom) plan.items.push_back({ClipAction::AddSmartZoom, "_ActionMenu_AddSmartZoom", "smartZoom"});
    return plan;
}

} // namespace vtl
