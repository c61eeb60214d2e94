#pragma once
// The hover action menu of a clip, as data: when the pointer rests on the playhead line inside a
// clip, up to five commands (cut, animation marker, still image, mute phase, smart zoom) the
// document can carry out there. Whether the menu may show, which items it has, where it opens and
// which way. The document's answers come through ClipActionQueries; without them nothing shows.
// Plain values and free functions.

#include "platform/foundation/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;

inline constexpr double actionMenuDelaySeconds = 0.1;
// The pointer this close to the playhead line counts as on it.
inline constexpr double actionMenuPlayheadDistance = 3;
// Less of the body than this in view: no menu.
inline constexpr double actionMenuMinimumVisibleHeight = 52;

// What the document can do to an object at a time. Times are global for cutting and markers and
// object times for mute phases and smart zooms.
class ClipActionQueries {
public:
    virtual ~ClipActionQueries() = default;
    virtual bool canSplitObject(const CompositionBaseObject& object, double globalTime) const = 0;
    virtual bool canAddAnimationMarker(const CompositionBaseObject& object, double globalTime) const = 0;
    virtual bool canAddMutePhase(const CompositionBaseObject& object, double objectTime) const = 0;
    virtual bool canAddSmartZoom(const CompositionBaseObject& object, double objectTime) const = 0;
};

enum class ClipAction { Cut, AddAnimationMarker, InsertStillImage, AddMutePhase, AddSmartZoom };

struct ClipActionMenuItem {
    ClipAction action;
    std::string titleKey; // localized title and tooltip
    std::string imageName;
    friend bool operator==(const ClipActionMenuItem&, const ClipActionMenuItem&) = default;
};

// Which side of the menu points at the playhead: Left opens it to the right of the playhead.
enum class ActionMenuOrigin { Left = 0, Right = 1 };

struct ClipActionMenuPlan {
    std::vector<ClipActionMenuItem> items;
    ActionMenuOrigin origin = ActionMenuOrigin::Left;
    Point point; // in the body, on the playhead line halfway up
};

// Everything the decision reads, gathered by the body.
struct ClipActionMenuSituation {
    bool isPlaying = false;
    bool menuAlreadyShown = false;
    bool windowHasSheet = false;
    bool windowHasMenuOpen = false;
    double currentTime = 0;
    double pixelsPerSecond = 60;
    Point pointer;      // in the body
    Rect bodyBounds;    // the body's bounds
    Rect visibleInBody; // the timeline's visible area in the body's coordinates
};

// Transitions and speech never get the menu, so nothing is even scheduled for them.
bool clipMayScheduleActionMenu(const CompositionBaseObject& object);
// The menu to show, or nullopt: not now, not there, or nothing the document could do.
std::optional<ClipActionMenuPlan> clipActionMenuPlan(const CompositionBaseObject& object,
                                                     const ClipActionMenuSituation& situation,
                                                     const ClipActionQueries* queries);

} // namespace vtl
