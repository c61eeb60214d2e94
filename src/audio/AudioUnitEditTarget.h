#pragma once
// What an effect unit's editing view edits through: the unit for as long as it lasts (a track's
// chain is replaced on every move, removal and undo, so a view must never keep the unit itself),
// and the bracket of a drag, whose changes the owner may record as one step. The default
// behaviour writes to the unit directly. Owned by whoever shows the view, shared with it.

#include "audio/AudioEffectUnit.h"

#include <cstdint>

namespace vtl {

class AudioUnitEditTarget {
public:
    virtual ~AudioUnitEditTarget() = default;

    // Null once the unit has gone: the view then shows nothing and writes nothing.
    virtual AudioEffectUnit* unit() const = 0;
    // A drag of a control: what is set between the two is one change.
    virtual void beginParameterGesture() {}
    virtual void endParameterGesture() {}
    // False when nothing changed (no unit, an unknown parameter, a value that is not finite).
    virtual bool setParameter(std::uint32_t parameterID, float value) {
        AudioEffectUnit* edited = unit();
        return edited && edited->setParameter(parameterID, value);
    }
    virtual bool choosePreset(std::int32_t presetNumber) {
        AudioEffectUnit* edited = unit();
        return edited && edited->selectFactoryPreset(presetNumber);
    }
};

// A target that is the unit itself, for a unit that outlives its view.
class DirectAudioUnitEditTarget final : public AudioUnitEditTarget {
public:
    explicit DirectAudioUnitEditTarget(AudioEffectUnit& unit)
        : unit_(unit) {}
    AudioEffectUnit* unit() const override { return &unit_; }

private:
    AudioEffectUnit& unit_;
};

} // namespace vtl
