/*
 * Maps a track's stored volume change to a slider and back, the slider being the change plus a
 * half. Reading also happens during playback; writing goes through edit as one step.
 */
#include "inspector/AudioTrackVolumeDeltaController.h"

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

void AudioTrackVolumeDeltaController::takeValuesFromObjectIsPlaying(bool) {
    std::shared_ptr<CompositionAudioTrackObject> track = asAudioTrack(currentObject());
    values_.enabled = track != nullptr;
    if (track) values_.slider = sliderForVolumeDelta(track->volumeDelta());
}

Status AudioTrackVolumeDeltaController::volumeDeltaChanged(double slider) {
    // Refused before the clamp, which would let NaN through; the values are read again so that the
    // slider returns to the stored change.
    if (!std::isfinite(slider)) {
        takeValuesFromObject();
        return fail("The volume is not a number.");
    }
    // A slider of 0.75 stores 0.25; 1.4 is clamped to 1 and stores 0.5.
    const float delta = static_cast<float>(volumeDeltaForSlider(std::clamp(slider, 0.0, 1.0)));
    return edit("Volume", [delta](CompositionBaseObject& object) -> Status {
        auto* track = dynamic_cast<CompositionAudioTrackObject*>(&object);
        if (!track) return fail("The object has no sound.");
        track->setVolumeDelta(delta);
        return {};
    });
}

} // namespace vtl
