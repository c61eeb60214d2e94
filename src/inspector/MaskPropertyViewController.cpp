/*
 * Reads the current object's mask into values_ and changes it by two routes: setMask only hands
 * the object to the window's opener, while removeMask edits the relation itself. Both check the
 * values last read, so these must be refreshed when the object or the opener changes.
 */
#include "inspector/MaskPropertyViewController.h"

#include "inspector/InspectorClassLabel.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VisualCapability.h"
#include "platform/foundation/Localization.h"

namespace vtl {

void MaskPropertyViewController::takeValuesFromObjectIsPlaying(bool) {
    values_ = {};
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    const VisualCapability* visual = object ? object->asVisual() : nullptr;
    if (!visual) return;
    std::shared_ptr<CompositionBaseObject> mask = visual->maskObject();
    values_.hasMask = mask != nullptr;
    values_.maskText =
        mask ? mask->name() + " (" + inspectorClassLabel(*mask) + ")" : localizedString("_No_mask_set");
    values_.removeEnabled = values_.hasMask;
    // A mask has to be removed before another is set, and an object that is itself a mask can't
    // get one.
    values_.setEnabled = !values_.hasMask && !visual->isAMask() && static_cast<bool>(openPopover_);
}

void MaskPropertyViewController::setMask() {
    if (!values_.setEnabled || !openPopover_) return;
    if (std::shared_ptr<CompositionBaseObject> object = currentObject()) openPopover_(object);
}

Status MaskPropertyViewController::removeMask() {
    if (!values_.hasMask) return fail("The object has no mask.");
    return edit("Remove Mask", [this](CompositionBaseObject& object) -> Status {
        // Passing a null mask for the object takes its relation away.
        container()->establishMaskRelation(
            nullptr, std::static_pointer_cast<CompositionBaseObject>(object.shared_from_this()));
        return {};
    });
}

} // namespace vtl
