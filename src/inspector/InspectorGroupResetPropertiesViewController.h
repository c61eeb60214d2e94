#pragma once
// The reset group: reverts the object's values at the current time, as one undo step. Created by
// the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

namespace vtl {

class InspectorGroupResetPropertiesViewController final : public InspectorGroupViewController {
public:
    using InspectorGroupViewController::InspectorGroupViewController;
    Status resetProperties();
};

} // namespace vtl
