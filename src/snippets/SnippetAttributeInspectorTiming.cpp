/*
 * Keeps the snippet's duration and moves the end of the timed object to match. Only after the move
 * succeeds do the sheet, the done action and the listeners hear of the new value.
 */
#include "snippets/SnippetAttributeInspectorTiming.h"

#include "document/CompositionDocument.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionBaseObject.h"
#include "snippets/SnippetInspectorValues.h"

#include <cmath>

namespace vtl {

using detail::finiteNumber;

SnippetAttributeInspectorTiming::SnippetAttributeInspectorTiming(std::shared_ptr<ObservableObject> state,
                                                                 SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Timing), std::move(state),
                                 host) {
    // Read once here; afterwards only setDuration changes duration_. Without a timed object it
    // stays 0.
    if (const CompositionBaseObject* object = timedObject()) duration_ = object->duration();
}

CompositionBaseObject* SnippetAttributeInspectorTiming::timedObject() const {
    if (object_) return object_.get();
    if (const auto* keyframe = dynamic_cast<CompositionBaseState*>(state_.get()))
        return keyframe->baseObject();
    return nullptr;
}

// Exactly 0.25 passes and 0.2 is refused. An object starting at 2 and given 3 seconds gets its end
// edge at 5.
Status SnippetAttributeInspectorTiming::setDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < minimumDurationSeconds)
        return fail("A snippet lasts at least a quarter of a second.");
    const double previous = duration_;
    duration_ = seconds;
    if (CompositionBaseObject* object = timedObject()) {
        if (Status ended = TimelineModel::moveNewEdge(*object, TrimEdge::End, object->startTime() + seconds);
            !ended) {
            // The timeline refused the edge, so the old duration returns and nobody is notified.
            duration_ = previous;
            return ended;
        }
    }
    if (SnippetInspectorHost* sheet = host()) sheet->setSnippetDuration(seconds);
    runDoneAction();
    reportChange();
    shownValueChanged();
    return {};
}

Status SnippetAttributeInspectorTiming::configureWithData(const PropertyList& data) {
    const std::optional<double> seconds = finiteNumber(data);
    if (!seconds) return fail("A duration is stored as a number of seconds.");
    return setDuration(*seconds);
}

} // namespace vtl
