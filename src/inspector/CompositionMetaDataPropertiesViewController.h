#pragma once
// The metadata group, shown with nothing selected: the composition's metadata as key and value.
// Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "platform/foundation/PropertyList.h"

namespace vtl {

class CompositionMetaDataPropertiesViewController final : public InspectorGroupViewController {
public:
    using InspectorGroupViewController::InspectorGroupViewController;
    // Shown read-only: the model keeps no undo for metadata edits yet.
    const PlistDictionary& values() const { return values_; }

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    PlistDictionary values_;
};

} // namespace vtl
