/*
 * Places each configuration's objects in the container, then keeps the main object, its end time,
 * and the point and number found among the attributes as state for the bubble trail. Attributes
 * are read before the initial action runs, because the trail is built from that state. The fields
 * are shared by all configurations of one call, so a later one overwrites what an earlier one
 * left.
 */
#include "snippets/VTLSnippetsProcessor.h"

#include "model/CompositionBaseObject.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetBubbleTrail.h"
#include "snippets/SnippetLayouter.h"

namespace vtl {

void VTLSnippetsProcessor::configureWithDictionaries(std::vector<SnippetConfiguration> configurations) {
    VTL_ASSERT(container_ != nullptr, "The preview processor needs its container before the builder runs.");
    if (!container_) return;
    for (SnippetConfiguration& configuration : configurations) {
        // The named object wins; without one the last of the list stands in, so a list of A, B, C
        // gives C. With neither, the main object is null and the end time stays as it was.
        mainObject_ = configuration.object;
        if (!mainObject_ && !configuration.objects.empty()) mainObject_ = configuration.objects.back();
        if (mainObject_) {
            mainObject_->setObjectsContainer(container_.get());
            maxTime_ = mainObject_->endTime();
            // With a list, the loop below does the adding; adding here as well would enter a
            // listed main object twice.
            if (configuration.objects.empty())
                container_->addObjectAndAssignFreeTrackID(mainObject_, TrackAssignment::FreeTrack);
        }
        for (const auto& object : configuration.objects) {
            if (!object) continue;
            container_->addObjectAndAssignFreeTrackID(object, TrackAssignment::FreeTrack);
            object->setObjectsContainer(container_.get());
        }
        std::shared_ptr<SnippetLayouter> layouter;
        for (SnippetAttribute& attribute : configuration.configurableAttributes) {
            if (attribute.snippetLayouter) layouter = attribute.snippetLayouter;
            if (attribute.kind == SnippetAttributeKind::Point && attribute.point)
                temporaryPoint1_ = *attribute.point;
            // The cast drops any fraction, so 5.8 would count as 5.
            if (attribute.kind == SnippetAttributeKind::Number && attribute.numberObject)
                temporarySnippetInt_ = static_cast<long>(*attribute.numberObject);
            // Nothing observes in a preview: the closures go now rather than holding the objects.
            attribute.observationInfo.clear();
            attribute.numberObjectChangeBlock = nullptr;
        }
        // The zooms lay out on the detached copy of the track inside the preview's container; the
        // document's track is never given to the layouter here.
        if (layouter) {
            // The container has to be in place before the relayout, which works on it.
            layouter->setContainer(container_);
            layouter->relayout();
        }
        if (configuration.initialAction == SnippetSheetAction::ConfigureBubbleAnimation) {
            ++initialActionsRun_;
            configureBubbleAnimation();
        } else if (configuration.initialAction != SnippetSheetAction::None) {
            // Other actions are only counted here, not performed.
            ++initialActionsRun_;
        }
    }
}

void VTLSnippetsProcessor::configureBubbleAnimation() {
    // The cast also gives null for a main object that is missing or not rectangular, and then no
    // trail is made.
    const auto callout = std::dynamic_pointer_cast<CompositionRectangularObject>(mainObject_);
    if (!callout || !container_) return;
    BubbleTrailInput input;
    input.callout = callout;
    input.start = temporaryPoint1_;
    input.circleCount = temporarySnippetInt_;
    input.startTime = callout->startTime();
    input.container = container_.get();
    input.target = BubbleTrailTarget::Preview;
    generateBubbleTrail(input);
    maxTime_ = callout->endTime();
}

} // namespace vtl
