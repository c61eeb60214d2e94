#pragma once
// The volume change group of an audio track: a slider over 0 … 1, the stored change plus a half;
// each change is one undo step. Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

namespace vtl {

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

} // namespace vtl
