#pragma once
// What an effect unit's editing view edits through. The chain is replaced whenever an effect is
// moved, removed or added, and on undo, so a group never keeps a unit: the handle answers null as
// soon as the chain it was made for has gone (or the group has ended). Shared by the group and the
// view, which may outlive the group by an event-loop pass; main thread only.

#include "audio/AudioUnitEditTarget.h"

#include <cstdint>

namespace vtl {

class AudioEffectUnit;
class AudioUnitPropertiesViewController;

class AudioUnitEditHandle final : public AudioUnitEditTarget {
public:
    // Null once the chain the group was made for was replaced, or the group has ended.
    AudioEffectUnit* unit() const override;
    // A drag: the parameters it sets land in one undo step at the release.
    void beginParameterGesture() override;
    void endParameterGesture() override;
    // One parameter set outside a drag (a menu, a key): one undo step.
    bool setParameter(std::uint32_t parameterID, float value) override;
    // One undo step; the pane then rebuilds.
    bool choosePreset(std::int32_t presetNumber) override;

private:
    friend class AudioUnitPropertiesViewController;
    AudioUnitPropertiesViewController* group_ = nullptr;
};

} // namespace vtl
