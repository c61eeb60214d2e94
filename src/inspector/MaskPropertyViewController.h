#pragma once
// The mask group of an object: the mask it has, and the buttons that set and remove it. The popover
// that chooses a new one belongs to the window, which hands in its opener; without one the button
// that opens it stays disabled. Removing a relation is one undo step. Created by the pane through
// the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

#include <functional>
#include <string>

namespace vtl {

class MaskPropertyViewController final : public InspectorGroupViewController {
public:
    struct Values {
        // "name (kind)" of the mask, or the "no mask" text.
        std::string maskText;
        bool hasMask = false;
        bool setEnabled = false;
        bool removeEnabled = false;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    const Values& values() const { return values_; }
    // Opens the window's mask popover for the object.
    void setMaskPopoverOpener(std::function<void(const std::shared_ptr<CompositionBaseObject>&)> opener) {
        openPopover_ = std::move(opener);
        takeValuesFromObject();
    }
    void setMask();
    Status removeMask();

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Values values_;
    std::function<void(const std::shared_ptr<CompositionBaseObject>&)> openPopover_;
};

} // namespace vtl
