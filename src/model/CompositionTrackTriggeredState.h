#pragma once
// A triggered state of a media track, aware of the part of the movie cut away at its start. Owned
// by its track object's list of triggered states.

#include "model/CompositionBaseTriggeredState.h"

#include <memory>
#include <string>

namespace vtl {

// A triggered state of a media track, aware of the part of the movie cut away at its start.
class CompositionTrackTriggeredState : public CompositionBaseTriggeredState {
public:
    using CompositionBaseTriggeredState::CompositionBaseTriggeredState;
    std::string className() const override { return "CompositionTrackTriggeredState"; }
    double cropCorrectedStartTime() const;
    double cropCorrectedEndTime() const { return cropCorrectedStartTime() + duration(); }
    std::shared_ptr<CompositionBaseTriggeredState> copy() const override;
};

} // namespace vtl
