#pragma once
// The animations popover's live preview: a private container, never a document's and without undo,
// holding one image object of the program's picture, alive from 0 to 1 s, that plays the chosen
// animation group. Owned by the popover; main thread.

#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"

#include <functional>
#include <memory>

namespace vtl {

class CompositionImageObject;
class CompositionObjectsContainer;

class AnimationPreviewSample {
public:
    static constexpr const char* imageName = "AppIconBig";

    // A null image leaves the object empty (the viewer shows its grey).
    explicit AnimationPreviewSample(ImageRef image);
    ~AnimationPreviewSample();
    AnimationPreviewSample(const AnimationPreviewSample&) = delete;
    AnimationPreviewSample& operator=(const AnimationPreviewSample&) = delete;

    const std::shared_ptr<CompositionObjectsContainer>& container() const { return container_; }
    const std::shared_ptr<CompositionImageObject>& sampleObject() const { return sample_; }

    // Back to the object's plain look, then the group from time 0 (none: plain).
    void showAnimationGroup(const PlistDictionary* group);

private:
    std::shared_ptr<CompositionObjectsContainer> container_;
    std::shared_ptr<CompositionImageObject> sample_;
};

} // namespace vtl
