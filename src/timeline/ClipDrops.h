#pragma once
// What a clip takes when something is dropped on it: which drag types a clip accepts, which one a
// drag is taken as, the drop time and the effect tolerance, and the reading of the untrusted
// payloads (binary property lists of a capped size and the expected shape; effects must be
// known by name). Plain values and free functions.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionTransition;

inline constexpr const char* videoEffectDragType = "com.morlune.vistrel.VideoEffect";
inline constexpr const char* audioEffectDragType = "com.morlune.vistrel.AudioEffect";
inline constexpr const char* animationGroupDragType = "dragType_AnimationGroup";
// Larger payloads are refused unread.
inline constexpr std::size_t maximumDropPayloadBytes = std::size_t(1) << 20;

enum class ClipDropKind { VideoEffect, AudioEffect, AnimationGroup };

// Audio tracks take audio effects; every other clip video effects and animation groups.
std::vector<std::string> acceptedClipDragTypes(bool isAudioTrack);
// The kind a drag carrying these types is taken as (video effect, then audio effect, then
// animation group), among those the clip accepts; nullopt when none.
std::optional<ClipDropKind> clipDropKind(const std::vector<std::string>& offeredTypes, bool isAudioTrack);

// Seconds from the clip's left edge.
double clipDropTime(double x, double pixelsPerSecond);
// Ten points at the current scale, in seconds: finer as the timeline is zoomed in.
double clipEffectTolerance(double pixelsPerSecond);

// An effect description: a dictionary whose "name" is a known effect. Anything else is refused.
std::optional<PlistDictionary>
readEffectPayload(const std::vector<std::uint8_t>& bytes,
                  const std::function<bool(const std::string&)>& isKnownEffect);
// An animation group: a dictionary.
std::optional<PlistDictionary> readAnimationGroupPayload(const std::vector<std::uint8_t>& bytes);

// Puts what was dropped (the payload of the drag type of the kind) on the clip's object at the
// composition time, as one undo step: an effect joins a keyframe within the tolerance of the
// scale. Whether the object took it.
bool dropOnClip(const std::shared_ptr<CompositionBaseObject>& object, ClipDropKind kind,
                const std::vector<std::uint8_t>& payload, double compositionTime, double pixelsPerSecond,
                const std::function<bool(const std::string&)>& isKnownEffect);

// --- Transition settings on the clipboard

inline constexpr const char* transitionSettingsClipboardType = "VTLTransitionSettingsCopyPasteType";

// {transitionType, filterValues, helperFilterValues} as a binary property list.
std::vector<std::uint8_t> transitionSettingsPayload(const PlistDictionary& settings);
// Pasted settings: a known type (Dissolve to PageCurlWithShadow) and value maps holding only
// finite numbers, or text of finite numbers ("r g b a", "[x y]"). Anything else is refused whole.
std::optional<PlistDictionary> readTransitionSettingsPayload(const std::vector<std::uint8_t>& bytes);
// Gives the transition pasted settings, as one undo step.
Status pasteTransitionSettings(CompositionTransition& transition, const PlistDictionary& settings);

} // namespace vtl
