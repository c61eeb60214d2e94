#pragma once
// The group of one effect unit of an audio track's chain, which hosts the unit's editing view
// through an AudioUnitEditHandle. A slider drag in that view is one undo step from press to
// release, and so is a preset. A unit without a view (the track's media is missing) still gets its
// group, with the title bar's buttons and a note. Created by the pane through the group registry;
// main thread only.

#include "audio/UnitConfigurations.h"
#include "inspector/AudioUnitEditHandle.h"
#include "inspector/InspectorGroupViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class AudioEffectUnit;
class AudioTrackPlayer;
class CompositionAudioTrackObject;

class AudioUnitPropertiesViewController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        // False: the group shows the note instead of the unit's view.
        bool hasUnitView = false;
        std::string note;
    };

    explicit AudioUnitPropertiesViewController(InspectorGroupSpec spec);
    ~AudioUnitPropertiesViewController() override;

    const Values& values() const { return values_; }
    std::size_t unitIndex() const { return spec().effectIndex; }
    const std::string& unitName() const { return spec().effectName; }
    std::shared_ptr<CompositionAudioTrackObject> track() const;
    // For the view; see AudioUnitEditHandle.
    const std::shared_ptr<AudioUnitEditHandle>& handle() const { return handle_; }
    AudioEffectUnit* unit() const;

    void beginParameterGesture();
    void endParameterGesture();
    Status setParameter(std::uint32_t parameterID, float value);
    bool isInParameterGesture() const { return gesture_.has_value(); }
    // Selects the unit's factory preset as one undo step; the pane then rebuilds (the caller
    // must not touch the group afterwards).
    Status choosePreset(std::int32_t presetNumber);

    std::vector<TitleBarPreset> titleBarPresets() const override;
    void titleBarPresetChosen(std::size_t index) override;
    void moveEffectUp() override;
    void moveEffectDown() override;
    void removeEffect() override;
    void tearDown() override;

protected:
    void currentObjectChanged() override;
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    AudioTrackPlayer* player() const;
    void moveBy(int delta);
    void detach();

    struct Gesture {
        std::uint64_t generation = 0;
        UnitConfigurations previous;
    };
    std::shared_ptr<AudioUnitEditHandle> handle_ = std::make_shared<AudioUnitEditHandle>();
    // The chain the group was made for.
    const AudioTrackPlayer* madeForPlayer_ = nullptr;
    std::uint64_t madeForGeneration_ = 0;
    std::optional<Gesture> gesture_;
    Values values_;
};

} // namespace vtl
