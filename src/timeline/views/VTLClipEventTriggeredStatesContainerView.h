#pragma once
// The triggered-state strip of a video track, which also shows the recorded mouse clicks. Owned by
// the clip's root item; main thread only.

#include "timeline/views/VTLClipTriggeredStatesContainerView.h"

namespace vtl {

class VTLClipEventTriggeredStatesContainerView : public VTLClipTriggeredStatesContainerView {
    Q_OBJECT
public:
    using VTLClipTriggeredStatesContainerView::VTLClipTriggeredStatesContainerView;
};

} // namespace vtl
