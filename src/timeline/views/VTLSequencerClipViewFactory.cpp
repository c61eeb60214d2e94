/*
 * Wraps an object and its context in a new clip view; a null object gives a null view.
 */
#include "timeline/views/VTLSequencerClipViewFactory.h"

#include "timeline/views/VTLClipBaseView.h"

namespace vtl {

VTLClipBaseView*
VTLSequencerClipViewFactory::clipViewForObject(const std::shared_ptr<CompositionBaseObject>& object,
                                               const ClipViewContext& context) {
    return object ? new VTLClipBaseView(object, context) : nullptr;
}

} // namespace vtl
