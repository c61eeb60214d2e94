#pragma once
// The triggered-state strip above a clip's body, empty for the same reason as the keyframe-state
// strip. Owned by the clip's root item; main thread only.

#include "timeline/views/VTLClipStatesContainerView.h"

namespace vtl {

class VTLClipTriggeredStatesContainerView : public VTLClipStatesContainerView {
    Q_OBJECT
public:
    using VTLClipStatesContainerView::VTLClipStatesContainerView;
};

} // namespace vtl
