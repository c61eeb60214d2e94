/*
 * Passes a view's edits on to the group for as long as group_ is set. The group sets that pointer
 * when it is built and clears it when it ends; from then on unit answers null, gestures do nothing
 * and edits return false.
 */
#include "inspector/AudioUnitEditHandle.h"

#include "audio/AudioEffectUnit.h"
#include "audio/AudioTrackPlayer.h"
#include "audio/AudioUnitParameterInfo.h"
#include "inspector/AudioGroupSupport.h"
#include "inspector/AudioUnitPropertiesViewController.h"
#include "inspector/CompositionObjectPropertiesViewController.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <algorithm>
#include <cmath>

namespace vtl {

AudioEffectUnit* AudioUnitEditHandle::unit() const {
    return group_ ? group_->unit() : nullptr;
}

void AudioUnitEditHandle::beginParameterGesture() {
    if (group_) group_->beginParameterGesture();
}

void AudioUnitEditHandle::endParameterGesture() {
    if (group_) group_->endParameterGesture();
}

bool AudioUnitEditHandle::setParameter(std::uint32_t parameterID, float value) {
    // The group's Status shrinks to a bool here, so the view learns that an edit failed but not
    // why.
    return group_ && group_->setParameter(parameterID, value).ok();
}

bool AudioUnitEditHandle::choosePreset(std::int32_t presetNumber) {
    return group_ && group_->choosePreset(presetNumber).ok();
}

} // namespace vtl
