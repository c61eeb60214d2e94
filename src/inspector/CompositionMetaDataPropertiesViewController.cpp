/*
 * Copies the container's metadata, during playback too; without a container the last copy stays.
 */
#include "inspector/CompositionMetaDataPropertiesViewController.h"

#include "model/CompositionObjectsContainer.h"

namespace vtl {

void CompositionMetaDataPropertiesViewController::takeValuesFromObjectIsPlaying(bool) {
    if (container()) values_ = container()->metaData();
}

} // namespace vtl
