#pragma once
// The groups of an audio track: mute, the volume change, and one group per effect unit of its
// chain, which hosts the unit's editing view. The chain is replaced whenever an effect is moved,
// removed or added, and on undo, so a group never keeps a unit: its view reaches the unit through
// a handle that answers null as soon as the chain it was made for has gone (or the group has
// ended). A slider drag in that view is one undo step from press to release, and so is a preset.
// A unit without a view (the track's media is missing) still gets its group, with the title
// bar's buttons and a note. Created by the pane through the group registry; main thread only.

#include "audio/AudioUnitEditTarget.h"
#include "audio/UnitConfigurations.h"
#include "inspector/InspectorGroupViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

class AudioEffectUnit;
class AudioTrackPlayer;
class CompositionAudioTrackObject;
class AudioUnitPropertiesViewController;

class AudioPropertiesController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        bool muted = false;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    const Values& values() const { return values_; }
    Status setMuted(bool muted);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Values values_;
};

class AudioTrackVolumeDeltaController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        // 0 … 1, the stored change plus a half.
        double slider = 0.5;
    };
    static double sliderForVolumeDelta(double delta) { return delta + 0.5; }
    static double volumeDeltaForSlider(double slider) { return slider - 0.5; }

    using InspectorGroupViewController::InspectorGroupViewController;
    const Values& values() const { return values_; }
    Status volumeDeltaChanged(double slider);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Values values_;
};

// What a unit's editing view edits through. Shared by the group and the view, which may outlive
// the group by an event-loop pass.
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
