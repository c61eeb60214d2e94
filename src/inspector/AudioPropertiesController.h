#pragma once
// The mute group of an audio track; muting is one undo step. Created by the pane through the group
// registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

namespace vtl {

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

} // namespace vtl
