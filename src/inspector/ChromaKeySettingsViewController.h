#pragma once
// The chroma key group: the key colour, its threshold and its smoothing; each change is one undo
// step at the current time. Created by the pane's effect pass through the group registry; main
// thread only.

#include "inspector/EffectGroupViewController.h"
#include "model/RGBAColor.h"

namespace vtl {

class ChromaKeySettingsViewController final : public EffectGroupViewController {
public:
    struct Values {
        bool enabled = false;
        RGBAColor color;
        double threshold = 0;
        double smoothing = 0;
    };
    static constexpr const char* thresholdKey = "inputThreshold";
    static constexpr const char* smoothingKey = "inputSmoothing";
    static constexpr const char* colorKey = "inputColor";

    using EffectGroupViewController::EffectGroupViewController;

    const Values& values() const { return values_; }
    Status setThreshold(double threshold);
    Status setSmoothing(double smoothing);
    Status setColor(const RGBAColor& color);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Status setNumber(const char* attribute, double value);

    Values values_;
};

} // namespace vtl
