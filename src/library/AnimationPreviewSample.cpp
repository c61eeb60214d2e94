/*
 * Sets up the one-object container that the preview plays, and the looping clock that gives its
 * time. The sample object is placed from 0 for loopSeconds, the same length the clock wraps at, so
 * the times the clock returns fall within the object's life.
 */
#include "library/AnimationPreviewSample.h"

#include "editing/timeline/TimelineModel.h"
#include "library/AnimationPreviewClock.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionImageObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"

#include <cmath>

namespace vtl {

AnimationPreviewSample::AnimationPreviewSample(ImageRef image)
    : container_(makeModelObject<CompositionObjectsContainer>()) {
    container_->setIsOffscreen(true);
    // The canvas takes the pixel size of the first representation, or 256 by 256 without a valid
    // image.
    const Size size = image && image->isValid() ? Size{double(image->representations().front().pixelsWide()),
                                                       double(image->representations().front().pixelsHigh())}
                                                : Size{256, 256};
    container_->setCanvasSize(size);
    sample_ = makeModelObject<CompositionImageObject>(container_.get());
    container_->addObject(sample_);
    if (image) sample_->setImage(image);
    sample_->setOriginalImageSize(size);
    logIfFailed(TimelineModel::placeNew(*sample_, 0, AnimationPreviewClock::loopSeconds),
                "Animation preview");
}

AnimationPreviewSample::~AnimationPreviewSample() = default;

void AnimationPreviewSample::showAnimationGroup(const PlistDictionary* group) {
    // The old states go before the new group is added, so groups shown one after another do not
    // pile up.
    sample_->removeAllStates();
    sample_->revertAtTime(0);
    if (group) sample_->addAnimationGroupFromDictionary(*group, 0);
}

AnimationPreviewClock::AnimationPreviewClock(std::function<double()> now)
    : now_(now ? std::move(now) : std::function<double()>(monotonicSeconds)) {
    start();
}

void AnimationPreviewClock::start() {
    startSeconds_ = now_();
}

double AnimationPreviewClock::time() const {
    const double elapsed = now_() - startSeconds_;
    // A clock that runs backwards or gives no finite number shows the first frame. Otherwise 2.25
    // s after start() gives 0.25.
    if (!std::isfinite(elapsed) || elapsed < 0) return 0;
    return std::fmod(elapsed, loopSeconds);
}

} // namespace vtl
