/*
 * Finds the media entry by casting an object to the rectangular kind that carries one; other
 * objects answer null and are left unchanged.
 */
#include "document/ObjectMediaEntries.h"

#include "editing/timeline/TimelineModel.h"
#include "model/CompositionBaseObject.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionRectangularObject.h"

namespace vtl {

std::shared_ptr<CompositionMediaEntry> mediaEntryOfObject(const CompositionBaseObject& object) {
    const auto* visual = dynamic_cast<const CompositionRectangularObject*>(&object);
    return visual ? visual->mediaEntry() : nullptr;
}

void replaceMediaEntryKeepingTimes(CompositionBaseObject& object,
                                   const std::shared_ptr<CompositionMediaEntry>& entry) {
    auto* visual = dynamic_cast<CompositionRectangularObject*>(&object);
    if (!visual) return;
    // An image is a rectangular object too, so it must return here, or the general setter below
    // would run on it as well.
    if (auto* image = dynamic_cast<CompositionImageObject*>(visual)) {
        image->setMediaEntryWithoutAlteringRect(entry);
        return;
    }
    TimelineModel::keepingSpan(object, [&] { visual->setMediaEntry(entry); });
}

} // namespace vtl
