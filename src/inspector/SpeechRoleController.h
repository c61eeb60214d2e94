#pragma once
// The speaker role group of generated speech. Every action is one undo step. Created by the pane
// through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

#include <string>
#include <vector>

namespace vtl {

class SpeechRoleController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        int role = 0;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    static std::vector<std::string> roleTitles();
    const Values& values() const { return values_; }
    Status speechRoleChanged(int role);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Values values_;
};

} // namespace vtl
