#pragma once
// The keyframe of movie tracks, stored under its own class name. Owned by its track object.

#include "model/CompositionTrackState.h"

#include <memory>
#include <string>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;

// The keyframe of movie tracks; adds nothing to the track keyframe.
class CompositionMovieTrackState : public CompositionTrackState {
public:
    explicit CompositionMovieTrackState(CompositionBaseObject* owner)
        : CompositionTrackState(owner) {}
    std::string className() const override { return "CompositionMovieTrackState"; }

protected:
    std::shared_ptr<CompositionBaseState> makeEmptyCopy() const override;
};

} // namespace vtl
