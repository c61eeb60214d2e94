#include "timeline/ClipDetails.h"

#include "editing/EditTransaction.h"
#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/TimelineModel.h"
#include "platform/foundation/Log.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Far beyond any composition (the hours field holds two digits); keeps the integer maths safe.
constexpr double largestShownSeconds = 100.0 * 3600;
// A media end this close past the media's own end still counts as its end.
constexpr double mediaEndToleranceSeconds = 1e-6;

} // namespace

bool clipShowsDetailsOnDoubleClick(const CompositionBaseObject& object) {
    return !object.isTransition() && !dynamic_cast<const CompositionGeneratedSpeechTrackObject*>(&object) &&
           !detail::timeCantManuallyBeSet(object);
}

TimeFields timeFieldsFromSeconds(double seconds) {
    if (!(seconds >= 0) || !(seconds < largestShownSeconds)) return {};
    // Whole microseconds: every field comes from one integer, never from a product that may land a
    // hair below a hundredth.
    const auto micro = static_cast<std::int64_t>(std::llround(seconds * 1e6));
    const std::int64_t whole = micro / 1000000;
    return TimeFields{static_cast<std::int32_t>(whole / 3600), static_cast<std::int32_t>(whole % 3600 / 60),
                      static_cast<std::int32_t>(whole % 60), static_cast<std::int32_t>(micro / 10000 % 100)};
}

double secondsFromTimeFields(const TimeFields& fields) {
    return fields.hours * 3600.0 + fields.minutes * 60.0 + fields.seconds + fields.hundredths * 0.01;
}

std::optional<std::int32_t> timeFieldValue(std::string_view text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    std::int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

Status renameClip(CompositionObjectsContainer& container,
                  const std::shared_ptr<CompositionBaseObject>& object, const std::string& name) {
    if (!object || !container.containsObject(object.get()))
        return fail("The clip is no longer in the composition.");
    if (name == object->name()) return {};
    EditTransaction edit(container, "Rename");
    edit.step([&] {
        object->setName(name);
        return Status{};
    });
    return edit.commit();
}

ClipDetailsEditor::ClipDetailsEditor(CompositionObjectsContainer& container,
                                     const std::shared_ptr<CompositionBaseObject>& object)
    : container_(container)
    , object_(object) {}

std::shared_ptr<CompositionBaseObject> ClipDetailsEditor::object() const {
    return object_.lock();
}

std::shared_ptr<CompositionBaseObject> ClipDetailsEditor::presentObject() const {
    auto object = object_.lock();
    return object && container_.containsObject(object.get()) ? object : nullptr;
}

std::optional<TimeFields> ClipDetailsEditor::startFields() const {
    const auto object = presentObject();
    if (!object) return std::nullopt;
    return timeFieldsFromSeconds(object->snapStartTime());
}

std::optional<TimeFields> ClipDetailsEditor::durationFields() const {
    const auto object = presentObject();
    if (!object) return std::nullopt;
    return timeFieldsFromSeconds(object->snapDuration());
}

ClipDetailsEntry ClipDetailsEditor::enterStart(const TimeFields& fields) {
    const auto object = presentObject();
    if (!object) return ClipDetailsEntry::Gone;
    // The fields round the model's time: leaving them as shown must not move the clip.
    if (startFields() == fields) return ClipDetailsEntry::Unchanged;
    if (detail::timeCantManuallyBeSet(*object)) return ClipDetailsEntry::Refused;
    const double delta = secondsFromTimeFields(fields) - object->snapStartTime();
    // Moved as a drag moves it, its dependent clips along: the transitions the move leaves go, an
    // overlap becomes one.
    TimelineModel model(container_);
    const ClipMove move{{object}, 0, delta};
    const DragCheck check = model.check(move);
    if (!check.allowed || check.tooFarLeftOfZero > 0) return ClipDetailsEntry::Refused;
    EditTransaction edit(container_, "Start Time");
    edit.step([&] { return model.move(move); });
    if (Status done = edit.commit(); !done) {
        logMessage("Clip start: " + done.error());
        return ClipDetailsEntry::Refused;
    }
    return ClipDetailsEntry::Accepted;
}

ClipDetailsEntry ClipDetailsEditor::enterDuration(const TimeFields& fields) {
    const auto object = presentObject();
    if (!object) return ClipDetailsEntry::Gone;
    if (durationFields() == fields) return ClipDetailsEntry::Unchanged;
    const double duration = secondsFromTimeFields(fields);
    if (detail::timeCantManuallyBeSet(*object) || duration < minimumClipSeconds)
        return ClipDetailsEntry::Refused;
    const double newEnd = object->snapStartTime() + duration;
    const EdgeCheck check = canDragEdge(TrimEdge::End, *object, newEnd);
    if (!check.allowed) return ClipDetailsEntry::Refused;
    auto* media = detail::mediaTrackOf(*object);
    auto* rectangular = detail::rectangularOf(*object);
    if (media) {
        // The end lies within the media, and past an incoming transition as a trim keeps it.
        const double mediaEnd = newEnd - object->startTime();
        if (mediaEnd > object->duration() + mediaEndToleranceSeconds) return ClipDetailsEntry::Refused;
        if (const auto incoming = detail::fromTransitionOf(*object);
            incoming && mediaEnd < incoming->endTime() + minimumClipSeconds - object->startTime())
            return ClipDetailsEntry::Refused;
    } else if (rectangular && !rectangular->shouldSetEndTime(newEnd)) {
        return ClipDetailsEntry::Refused;
    }
    EditTransaction edit(container_, "Duration");
    // Trimmed as the end handle trims it (within the media), its dependents following.
    edit.step([&] { return TimelineModel(container_).trimEdge(object, TrimEdge::End, newEnd); });
    if (Status done = edit.commit(); !done) {
        logMessage("Clip duration: " + done.error());
        return ClipDetailsEntry::Refused;
    }
    return ClipDetailsEntry::Accepted;
}

} // namespace vtl
