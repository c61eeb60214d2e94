#include "snippets/SnippetInsertionSplit.h"

#include "editing/timeline/TimelineModel.h"
#include "model/CompositionBaseObject.h"
#include "platform/foundation/Log.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <algorithm>
#include <cmath>

namespace vtl {

double snippetInsertionShift(double durationSeconds, double transitionTimeSeconds) {
    return std::max(durationSeconds - 2 * transitionTimeSeconds, minimumSnippetInsertionShiftSeconds);
}

Status splitForSnippetInsertionIfNecessary(CompositionObjectsContainer& container, SnippetInsertMode mode,
                                           double transitionTimeSeconds, double durationSeconds,
                                           double timeSeconds, const ObjectList& except) {
    if (mode != SnippetInsertMode::Insert) return {};
    if (!std::isfinite(timeSeconds) || !std::isfinite(durationSeconds) ||
        !std::isfinite(transitionTimeSeconds))
        return fail("The snippet cannot be inserted at a time that is not finite.");
    if (container.isInExport()) return fail("The composition cannot change while it is exported.");
    ObjectList across;
    for (const auto& object : container.allObjects()) {
        if (!object || !(object->snapStartTime() < timeSeconds && object->snapEndTime() > timeSeconds))
            continue;
        if (object->isTransition() ||
            dynamic_cast<const CompositionGeneratedSpeechTrackObject*>(object.get()))
            continue;
        if (std::find(except.begin(), except.end(), object) != except.end()) continue;
        across.push_back(object);
    }
    // Each later piece takes along the dependent clips on its side, so they move with it; those
    // left whole here stay with the earlier piece.
    TimelineModel model(container);
    // A clip that cannot be cut there stays whole where it lies, as the later ones make room.
    if (!across.empty())
        if (const Result<ObjectList> pieces =
                model.split(across, timeSeconds,
                            [&](const CompositionBaseObject& dependent) {
                                return std::any_of(across.begin(), across.end(), [&](const auto& object) {
                                    return object.get() == &dependent;
                                });
                            });
            !pieces)
            logMessage("Snippet insertion: " + pieces.error());
    return model.shiftLater(timeSeconds, snippetInsertionShift(durationSeconds, transitionTimeSeconds));
}

} // namespace vtl
