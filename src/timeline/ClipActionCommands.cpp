/*
 * Carries out the commands of a clip's action menu and answers which of them are possible, in both
 * cases by way of the document. The queries pass their time on unchanged, so the caller must
 * supply global or object time as each one expects. perform() first checks that the object is
 * still in the composition, then reads the playhead once and runs one command. Marker, mute and
 * smart zoom are wrapped in a transaction here, while cut and still image go straight to the
 * document.
 */
#include "timeline/ClipActionCommands.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Log.h"

namespace vtl {

ClipActionCommands::ClipActionCommands(CompositionDocument& document, EditingState& editing,
                                       ShowTriggeredState showTriggeredState)
    : document_(document)
    , editing_(editing)
    , showTriggeredState_(std::move(showTriggeredState)) {}

bool ClipActionCommands::canSplitObject(const CompositionBaseObject& object, double globalTime) const {
    return document_.canSplitObjectAtGlobalTime(object, globalTime);
}

bool ClipActionCommands::canAddAnimationMarker(const CompositionBaseObject& object, double globalTime) const {
    return document_.canAddAnimationMarkerToObjectAtGlobalTime(object, globalTime);
}

bool ClipActionCommands::canAddMutePhase(const CompositionBaseObject& object, double objectTime) const {
    return document_.canAddMutePhaseToObjectAtTime(object, objectTime);
}

bool ClipActionCommands::canAddSmartZoom(const CompositionBaseObject& object, double objectTime) const {
    return document_.canAddSmartZoomToObjectAtTime(object, objectTime);
}

bool ClipActionCommands::isInComposition(const CompositionBaseObject& object) const {
    const auto& container = document_.objectsContainer();
    return container && container->containsObject(&object);
}

// The membership check also proves that the container exists, which the dereference after it
// relies on.
void ClipActionCommands::perform(ClipAction action, const std::shared_ptr<CompositionBaseObject>& object) {
    if (!object || !isInComposition(*object)) return;
    CompositionObjectsContainer& container = *document_.objectsContainer();
    const double time = editing_.currentTime();
    switch (action) {
    case ClipAction::Cut:
        document_.splitSingleObject(object);
        return;
    // Replaces whatever was selected, and this function does not put the earlier selection back.
    case ClipAction::InsertStillImage:
        // The document's command works on the selection at the playhead.
        editing_.setSelectedObjects({object});
        document_.insertStillImage();
        return;
    case ClipAction::AddAnimationMarker: {
        EditTransaction edit(container, "Add Animation Marks");
        document_.addAnimationMarkToObject(object);
        if (Status done = edit.commit(); !done) logMessage("Animation mark: " + done.error());
        return;
    }
    // The check takes object time and the command global time: with the playhead at 12 and the
    // object starting at 10, the check gets 2 and the command 12.
    case ClipAction::AddMutePhase: {
        // A phase that does not fit at the playhead is left out silently.
        if (!document_.canAddMutePhaseToObjectAtTime(*object, time - object->startTime())) return;
        EditTransaction edit(container, "Add Mute");
        document_.addMutePhaseToObject(object, time);
        if (Status done = edit.commit(); !done) logMessage("Mute: " + done.error());
        return;
    }
    case ClipAction::AddSmartZoom: {
        // Declared outside the inner block so that the transaction is destroyed before the
        // callback runs with the new phase.
        std::shared_ptr<CompositionBaseTriggeredState> state;
        {
            EditTransaction edit(container, "Add Smart Zoom");
            state = document_.addSmartZoomPhaseToObject(object, time);
            if (Status done = edit.commit(); !done) {
                logMessage("Smart zoom: " + done.error());
                return;
            }
        }
        // The callback is optional and may be empty, and calling an empty std::function would
        // throw.
        if (state && showTriggeredState_) showTriggeredState_(state);
        return;
    }
    }
}

} // namespace vtl
