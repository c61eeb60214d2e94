#pragma once
// The clip details: a clip's start and duration as hours, minutes, seconds and hundredths, and
// what a typed entry does. A start moves the clip as a drag would (refused where a drag would be
// refused; an overlap that can become a transition does); a duration moves the clip's end as its
// trim handle would, and for a media clip the end within its media. A refused entry changes
// nothing. Each accepted entry is one undo step. Holds its object weakly: an entry after the
// object left the composition does nothing. Made by the details popover for one opening; borrows
// the container, which outlives the popover. Main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vtl {

struct TimeFields {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t hundredths = 0;
    friend bool operator==(const TimeFields&, const TimeFields&) = default;
};

// A double click opens the details, except on transitions, generated speech and objects whose
// time cannot be set by hand.
bool clipShowsDetailsOnDoubleClick(const CompositionBaseObject& object);

// Split after rounding to a microsecond, so 2.1 s shows 10 hundredths although the double lies
// just below it. Negative and unbounded times give zeros.
TimeFields timeFieldsFromSeconds(double seconds);
double secondsFromTimeFields(const TimeFields& fields);
// The value of a field's text: one or two digits and nothing else.
std::optional<std::int32_t> timeFieldValue(std::string_view text);

// A clip's rename from its label, as one undo step; fails, changing nothing, when the clip has
// left the composition or the composition cannot change now. The same name changes nothing.
Status renameClip(CompositionObjectsContainer& container,
                  const std::shared_ptr<CompositionBaseObject>& object, const std::string& name);

enum class ClipDetailsEntry {
    Accepted,
    Unchanged, // the fields say what the model says: nothing to do
    Refused,   // nothing changed; the fields are refilled from the model
    Gone,      // the object left the composition
};

class ClipDetailsEditor {
public:
    ClipDetailsEditor(CompositionObjectsContainer& container,
                      const std::shared_ptr<CompositionBaseObject>& object);

    std::shared_ptr<CompositionBaseObject> object() const;
    // What the fields show, from the model; none once the object is gone.
    std::optional<TimeFields> startFields() const;
    std::optional<TimeFields> durationFields() const;

    ClipDetailsEntry enterStart(const TimeFields& fields);
    ClipDetailsEntry enterDuration(const TimeFields& fields);

private:
    std::shared_ptr<CompositionBaseObject> presentObject() const;

    CompositionObjectsContainer& container_;
    std::weak_ptr<CompositionBaseObject> object_;
};

} // namespace vtl
