#pragma once
// The list popover that makes a chosen clip a dependent track of an object; the clip then joins
// the selection. Made by the popover manager under its class name, which owns it.

#include "timeline/views/ClipRelationPopoverController.h"

namespace vtl {

class VTLSequencerDepentTrackGenerationPopoverController final : public ClipRelationPopoverController {
public:
    explicit VTLSequencerDepentTrackGenerationPopoverController(CompositionMainWindowController& window);
    void generateDepencency() { act(); }

protected:
    bool relate(CompositionObjectsContainer& container, const std::shared_ptr<CompositionBaseObject>& object,
                const std::shared_ptr<CompositionBaseObject>& clip) override;
};

} // namespace vtl
