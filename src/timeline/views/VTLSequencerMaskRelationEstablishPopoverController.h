#pragma once
// The list popover that makes a chosen clip an object's mask. Made by the popover manager under
// its class name, which owns it.

#include "timeline/views/ClipRelationPopoverController.h"

namespace vtl {

class VTLSequencerMaskRelationEstablishPopoverController final : public ClipRelationPopoverController {
public:
    explicit VTLSequencerMaskRelationEstablishPopoverController(CompositionMainWindowController& window);
    void setAsMask() { act(); }

protected:
    bool relate(CompositionObjectsContainer& container, const std::shared_ptr<CompositionBaseObject>& object,
                const std::shared_ptr<CompositionBaseObject>& clip) override;
};

} // namespace vtl
