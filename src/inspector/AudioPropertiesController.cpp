/*
 * Shows and changes whether an audio track is muted. Values are read from the current object,
 * while a change goes through edit, which hands the object to a lambda that fails if it is no
 * audio track.
 */
#include "inspector/AudioPropertiesController.h"

#include "audio/AudioEffectUnit.h"
#include "audio/AudioTrackPlayer.h"
#include "audio/AudioUnitParameterInfo.h"
#include "inspector/AudioGroupSupport.h"
#include "inspector/CompositionObjectPropertiesViewController.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <algorithm>
#include <cmath>

namespace vtl {

using detail::asAudioTrack;

void AudioPropertiesController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionAudioTrackObject> track = asAudioTrack(currentObject());
    values_.enabled = track != nullptr;
    // During playback only enabled is refreshed; muted keeps the value last read while not
    // playing.
    if (!track || playing) return;
    values_.muted = track->muted();
}

Status AudioPropertiesController::setMuted(bool muted) {
    return edit("Mute", [muted](CompositionBaseObject& object) -> Status {
        auto* track = dynamic_cast<CompositionAudioTrackObject*>(&object);
        if (!track) return fail("The object has no sound.");
        track->setMuted(muted);
        return {};
    });
}

} // namespace vtl
