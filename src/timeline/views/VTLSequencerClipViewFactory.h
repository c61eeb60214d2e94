#pragma once
// Builds a clip's item tree for an object; the caller (the sequencer scene) owns what it returns.

#include "timeline/views/ClipViewContext.h"

#include <memory>

namespace vtl {

class CompositionBaseObject;
class VTLClipBaseView;

class VTLSequencerClipViewFactory {
public:
    static VTLClipBaseView* clipViewForObject(const std::shared_ptr<CompositionBaseObject>& object,
                                              const ClipViewContext& context);
};

} // namespace vtl
