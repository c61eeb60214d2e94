#pragma once
// What the groups of an audio track share: the shown object as an audio track.

#include "model/CompositionBaseObject.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <memory>

namespace vtl::detail {

inline std::shared_ptr<CompositionAudioTrackObject>
asAudioTrack(const std::shared_ptr<CompositionBaseObject>& object) {
    return std::dynamic_pointer_cast<CompositionAudioTrackObject>(object);
}

} // namespace vtl::detail
