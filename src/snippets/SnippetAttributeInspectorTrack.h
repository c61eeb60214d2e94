#pragma once
// One of the objects shown at a time, audio left out. Made by makeSnippetAttributeInspector; owned
// by the sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "model/CompositionObjectsContainer.h"
#include "snippets/SnippetShownValueInspector.h"

#include <memory>

namespace vtl {

class CompositionBaseObject;

class SnippetAttributeInspectorTrack final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorTrack(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    // What the popup lists: the document's objects shown at the time.
    ObjectList trackChoices(double timeSeconds) const;
    void setTrack(std::shared_ptr<CompositionBaseObject> track) {
        track_ = std::move(track), shownValueChanged();
    }
    const std::shared_ptr<CompositionBaseObject>& track() const { return track_; }
    // The user picked an object in the popup.
    void trackChosen(std::shared_ptr<CompositionBaseObject> track);
    void tearDown() override;

private:
    std::shared_ptr<CompositionBaseObject> track_;
};

} // namespace vtl
