/*
 * Offers the document's visible objects at a given time and keeps the one picked, sharing its
 * ownership until tearDown.
 */
#include "snippets/SnippetAttributeInspectorTrack.h"

#include "document/CompositionDocument.h"
#include "model/CompositionBaseObject.h"

namespace vtl {

SnippetAttributeInspectorTrack::SnippetAttributeInspectorTrack(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Track), std::move(state),
                                 host) {}

// The end time is exclusive: an object from 2 to 5 is listed at 2 but not at 5, so of two objects
// that meet at 5 only the later one appears there.
ObjectList SnippetAttributeInspectorTrack::trackChoices(double timeSeconds) const {
    ObjectList choices;
    if (!document() || !document()->objectsContainer()) return choices;
    for (const auto& object : document()->objectsContainer()->allObjects()) {
        if (!object || object->isAudioObject()) continue;
        if (object->startTime() <= timeSeconds && timeSeconds < object->endTime()) choices.push_back(object);
    }
    return choices;
}

// Setting the track only refreshes the display; a pick also reports a change.
void SnippetAttributeInspectorTrack::trackChosen(std::shared_ptr<CompositionBaseObject> track) {
    setTrack(std::move(track));
    reportChange();
}

void SnippetAttributeInspectorTrack::tearDown() {
    track_.reset();
    SnippetShownValueInspector::tearDown();
}

} // namespace vtl
