#include "document/ObjectMediaEntries.h"

#include "model/CompositionBaseObject.h"
#include "model/MediaTrackCapability.h"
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
    if (auto* image = dynamic_cast<CompositionImageObject*>(visual)) {
        image->setMediaEntryWithoutAlteringRect(entry);
        return;
    }
    MediaTrackCapability* media = object.asMediaTrack();
    const double start = object.startTime(), end = object.endTime();
    const double movieStart = media ? media->movieStartTime() : 0,
                 movieEnd = media ? media->movieEndTime() : 0;
    visual->setMediaEntry(entry);
    object.setStartTime(start);
    object.setEndTime(end);
    if (media) {
        media->setMovieStartTime(movieStart);
        media->setMovieEndTime(movieEnd);
    }
}

} // namespace vtl
