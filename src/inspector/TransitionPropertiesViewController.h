#pragma once
// The general group of a transition: its type, and its start and end within the overlap it spans,
// relative to its snapped start and bounded by its duration. Choosing another type changes which
// groups the transition has: the pane is emptied and filled around the change. Every change is one
// undo step. Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

#include <string>
#include <vector>

namespace vtl {

class TransitionPropertiesViewController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        int type = 0;
        // Both sliders span 0 … duration; the times are counted from the snapped start.
        double duration = 0;
        double start = 0;
        double end = 0;
    };

    using InspectorGroupViewController::InspectorGroupViewController;

    // The type pop-up's titles, by type number.
    static std::vector<std::string> typeTitles();

    const Values& values() const { return values_; }
    // The pane rebuilds on the way: the caller must not touch the group afterwards.
    Status transitionChosen(int type);
    Status transitionStartTimeSet(double secondsFromSnappedStart);
    Status transitionEndTimeSet(double secondsFromSnappedStart);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Status setTime(double secondsFromSnappedStart, bool start);

    Values values_;
};

} // namespace vtl
