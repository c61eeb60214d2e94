/*
 * Attaches time ranges to a timeline object, stored relative to its start and turned into global
 * times by adding that start. The range setters store through setObservedValue and then invalidate
 * the object; the event-driven state overrides them to rebuild its caches as well. Those caches
 * are built in order: the recorded mouse and focus lists are filtered by the range, then pointer
 * positions from the owning media track are tested against the focus rectangles to find enter and
 * leave moments. Range and object must therefore be in place before a rebuild.
 */
#include "model/CompositionBaseTriggeredState.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionTrackTriggeredState.h"
#include "model/MediaTrackCapability.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <cstdio>

namespace vtl {

namespace {

using Base = CompositionBaseTriggeredState;
using Event = CompositionEventTriggeredState;

// An entry with no number under "time" counts as time 0.
double timeOf(const PropertyList& entry) {
    return entry.numberForKey("time").value_or(0);
}

// Leave entries built further down carry no "focusRect", so they yield a default Rect here.
Rect focusRectOf(const PropertyList& entry) {
    if (const std::string* text = entry.stringForKey("focusRect")) return rectFromString(*text);
    return Rect();
}

} // namespace

// The setter pointers name virtual methods, so a call through them on an event-driven state runs
// its override and refreshes the caches. The keys are the same strings the setters pass to
// setObservedValue; change both together.
const ModelKeyTable<CompositionBaseTriggeredState>& CompositionBaseTriggeredState::keyValueTable() {
    static const auto table = ModelKeyTable<Base>()
                                  .undoable("startTime", &Base::startTime, &Base::setStartTime)
                                  .undoable("endTime", &Base::endTime, &Base::setEndTime);
    return table;
}

const ModelKeyTable<CompositionEventTriggeredState>& CompositionEventTriggeredState::keyValueTable() {
    static const auto table =
        ModelKeyTable<Event>()
            .undoable("kind", &Event::kind, &Event::setKind)
            .undoable("suspensionBehaviour", &Event::suspensionBehaviour, &Event::setSuspensionBehaviour)
            .undoable("followBehaviour", &Event::followBehaviour, &Event::setFollowBehaviour)
            .undoable("maximumZoomFactor", &Event::maximumZoomFactor, &Event::setMaximumZoomFactor)
            .undoable("zoomTime", &Event::zoomTime, &Event::setZoomTime);
    return table;
}

// --- CompositionBaseTriggeredState

void Base::setStartTime(double time) {
    setObservedValue("startTime", startTime_, time);
    invalidateOwner();
}

void Base::setEndTime(double time) {
    setObservedValue("endTime", endTime_, time);
    invalidateOwner();
}

// With the object at 10 and startTime_ at 2 this gives 12; setGlobalStartTime(15) on the same
// state stores 5. Without an object the offset is 0, so relative and global times coincide.
double Base::globalStartTime() const {
    return (object_ ? object_->startTime() : 0) + startTime_;
}

double Base::globalEndTime() const {
    return (object_ ? object_->startTime() : 0) + endTime_;
}

void Base::setGlobalStartTime(double time) {
    setStartTime(time - (object_ ? object_->startTime() : 0));
}

void Base::setGlobalEndTime(double time) {
    setEndTime(time - (object_ ? object_->startTime() : 0));
}

// Bypasses the virtual setters, so an event-driven state keeps its old caches until
// recacheRelevantEvents runs.
void Base::setStartTimeEndTimeObject(double start, double end, CompositionBaseObject* object) {
    startTime_ = start;
    endTime_ = end;
    object_ = object;
}

void Base::shiftStateBy(double delta, OwnerUpdate ownerUpdate) {
    if (delta == 0) return;
    // Both edges go through the virtual setters, so an override runs after each one. Between the
    // two calls the range can be inverted: 2 to 4 shifted by 5 is 7 to 4 for a moment.
    setStartTime(startTime_ + delta);
    setEndTime(endTime_ + delta);
    if (ownerUpdate == OwnerUpdate::Invalidate) invalidateOwner();
}

bool Base::refusesChanges(const std::string& key) const {
    return object_ && object_->refusesChangeDuringExport(key);
}

void Base::invalidateOwner() const {
    if (object_) object_->invalidate();
}

void Base::copyRangeInto(CompositionBaseTriggeredState& target) const {
    target.setStartTimeEndTimeObject(startTime_, endTime_, object_);
}

std::shared_ptr<CompositionBaseTriggeredState> Base::copy() const {
    auto target = makeModelObject<CompositionBaseTriggeredState>();
    copyRangeInto(*target);
    return target;
}

// The time is relative to the object, while the object is asked in global seconds. With the object
// at 10 and a range of 2 to 5, dragging to 4 asks about 14 to 17, since the length is kept.
// Without an object the answer is yes and inTheWay is left untouched.
bool Base::canBeDraggedToTime(double time, std::shared_ptr<CompositionBaseTriggeredState>* inTheWay) const {
    if (!object_) return true;
    const double start = object_->startTime();
    return object_->triggeredStateCanBeDragged(*this, start + time, start + time + duration(), inTheWay);
}

// Moves one edge only: in the same case, a start dragged to 4 asks about 14 to 15.
bool Base::startCanBeDraggedToTime(double time,
                                   std::shared_ptr<CompositionBaseTriggeredState>* inTheWay) const {
    if (!object_) return true;
    const double start = object_->startTime();
    return object_->triggeredStateCanBeDragged(*this, start + time, start + endTime_, inTheWay);
}

// Here the start stays put, so an end dragged to 4 asks about 12 to 14.
bool Base::endCanBeDraggedToTime(double time,
                                 std::shared_ptr<CompositionBaseTriggeredState>* inTheWay) const {
    if (!object_) return true;
    const double start = object_->startTime();
    return object_->triggeredStateCanBeDragged(*this, start + startTime_, start + time, inTheWay);
}

CompositionUndoManager* Base::undoManager() const {
    return object_ ? object_->undoManager() : nullptr;
}

void Base::updateAfterUndo() {
    if (object_) object_->updateAfterUndo();
}

std::string Base::description() const {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "<%s: %p>, object: %p from %f to %f", className().c_str(),
                  static_cast<const void*>(this), static_cast<const void*>(object_), startTime_, endTime_);
    return buffer;
}

void Base::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeDouble("startTime", startTime_);
    coder.encodeDouble("endTime", endTime_);
    coder.encodeObject("key_triggeredStateObject", object_);
}

void Base::initWithCoder(KeyedUnarchiver& coder) {
    startTime_ = coder.decodeDoubleForKey("startTime");
    endTime_ = coder.decodeDoubleForKey("endTime");
    // Keeps only the raw pointer, so the state takes no share in owning the object whose list owns
    // the state.
    object_ = coder.decodeObjectOfClass<CompositionBaseObject>("key_triggeredStateObject").get();
}

// --- CompositionEventTriggeredState

Event::CompositionEventTriggeredState(double startTime, double endTime)
    : ModelKeyCoding(startTime, endTime)
    , zoomTime_(0.5) {}

// The base setter runs first because the rebuild filters by the stored startTime_.
void Event::setStartTime(double time) {
    Base::setStartTime(time);
    recacheRelevantEvents();
}

void Event::setEndTime(double time) {
    Base::setEndTime(time);
    recacheRelevantEvents();
}

void Event::shiftStateBy(double delta, OwnerUpdate ownerUpdate) {
    Base::shiftStateBy(delta, ownerUpdate);
    // This rebuild sees both edges moved. It also runs for a zero delta, where the base returns
    // early.
    recacheRelevantEvents();
}

void Event::setKind(int32_t kind) {
    setObservedValue("kind", kind_, kind);
    recacheMouseEnterLeaveEvents();
    invalidateOwner();
}

void Event::setSuspensionBehaviour(int32_t behaviour) {
    setObservedValue("suspensionBehaviour", suspensionBehaviour_, behaviour);
    recacheMouseEnterLeaveEvents();
}

void Event::setFollowBehaviour(int32_t behaviour) {
    setObservedValue("followBehaviour", followBehaviour_, behaviour);
}

void Event::setMaximumZoomFactor(double factor) {
    setObservedValue("maximumZoomFactor", maximumZoomFactor_, factor);
    invalidateOwner();
}

void Event::setZoomTime(double seconds) {
    setObservedValue("zoomTime", zoomTime_, seconds);
    invalidateOwner();
}

// Either list may be set first, since each call rebuilds from whatever both hold at that moment.
void Event::setMouseEvents(const PlistArray& events) {
    events_ = events;
    recacheRelevantEvents();
}

void Event::setFocusEvents(const PlistArray& events) {
    focusEvents_ = events;
    recacheRelevantEvents();
}

// Events on either edge of the range count as inside. A focus stays in force until the next one,
// so the last focus before the range is kept too: with focuses at 1, 4 and 9, a range of 5 to 10
// yields 4 and 9, and a range of 5 to 8 yields just 4.
void Event::recacheRelevantEvents() {
    relevantEvents_.clear();
    relevantFocusEvents_.clear();
    for (const PropertyList& event : events_) {
        const double time = timeOf(event);
        if (time >= startTime_ && time <= endTime_) relevantEvents_.push_back(event);
    }
    // The list size serves as the mark for "none found yet".
    std::size_t firstRelevant = focusEvents_.size();
    for (std::size_t i = 0; i < focusEvents_.size(); ++i) {
        const double time = timeOf(focusEvents_[i]);
        if (time >= startTime_ && time <= endTime_) {
            if (firstRelevant == focusEvents_.size()) firstRelevant = i;
            relevantFocusEvents_.push_back(focusEvents_[i]);
        }
    }
    if (!focusEvents_.empty()) {
        if (!relevantFocusEvents_.empty()) {
            // The focus in force when the range begins.
            if (firstRelevant > 0)
                relevantFocusEvents_.insert(relevantFocusEvents_.begin(), focusEvents_[firstRelevant - 1]);
        } else {
            // Nothing fell inside the range, so search backwards: the first hit is the latest
            // focus before the start. If the focuses all come after the range, the list stays
            // empty.
            for (std::size_t i = focusEvents_.size(); i > 0; --i) {
                if (timeOf(focusEvents_[i - 1]) < startTime_) {
                    relevantFocusEvents_.push_back(focusEvents_[i - 1]);
                    break;
                }
            }
        }
    }
    recacheMouseEnterLeaveEvents();
}

// Works in two passes: the first merges focuses and pointer positions by time and records changes
// between inside and outside, the second removes brief leaves. The list stays empty without focus
// events or pointer positions, which includes a state whose object is missing or is not a media
// track. Setting the object does not trigger this, so rebuild afterwards.
void Event::recacheMouseEnterLeaveEvents() {
    mouseEnterLeaveFocusRectEvents_.clear();
    static const PlistArray noLocations;
    const MediaTrackCapability* track = object_ ? object_->asMediaTrack() : nullptr;
    const PlistArray& locations = track ? track->mouseLocationsArray() : noLocations;
    if (focusEvents_.empty() || locations.empty()) return;
    PlistArray& list = mouseEnterLeaveFocusRectEvents_;
    std::size_t m = 0;
    bool previousInside = false;
    // Both lists must ascend by time, because m carries on from one focus to the next and never
    // goes back. A position exactly at the next focus's time is tested against that next focus.
    for (std::size_t i = 0; i < focusEvents_.size() && m < locations.size(); ++i) {
        const double until = i + 1 < focusEvents_.size() ? timeOf(focusEvents_[i + 1]) : duration();
        const Rect focus = focusRectOf(focusEvents_[i]);
        while (m < locations.size() && timeOf(locations[m]) < until) {
            const std::string* pointText = locations[m].stringForKey("point");
            const bool inside = pointText && focus.containsPoint(pointFromString(*pointText));
            // The first position is recorded whichever side it is on, to give the starting state;
            // later ones are recorded only when the side changes.
            if (list.empty() || inside != previousInside) {
                PlistDictionary entry{{"inside", PropertyList(inside)},
                                      {"time", PropertyList(timeOf(locations[m]))}};
                if (inside) entry.set("focusRect", PropertyList(stringFromRect(focus)));
                list.push_back(PropertyList(std::move(entry)));
                previousInside = inside;
            }
            ++m;
        }
    }
    // No pointer position fell before the end of the last focus.
    if (list.empty()) return;
    // A leave followed by a re-entry of the same rectangle within a second is no leave at all.
    double previousTime = timeOf(list.front());
    // If the list opens with a leave, this is a default Rect, and the first entry into a different
    // rectangle replaces it.
    Rect previousRect = focusRectOf(list.front());
    std::size_t k = 1;
    while (k < list.size()) {
        const bool inside = list[k].boolForKey("inside").value_or(false);
        if (inside) {
            const Rect rect = focusRectOf(list[k]);
            if (!(rect == previousRect)) {
                previousRect = rect;
            } else if (timeOf(list[k]) - previousTime < quickReentrySeconds) {
                // Take enter at 1, leave at 3, enter at 3.4 and leave at 6, all for one rectangle.
                // At k = 2 the gap is 0.4, so the re-entry goes and the leave at 6 slides into its
                // place; erasing k - 1 then drops the leave at 3. What remains is enter at 1,
                // leave at 6.
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
                if (k < list.size()) {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(k - 1));
                    continue;
                }
                break;
            }
        }
        previousTime = timeOf(list[k]);
        ++k;
    }
}

std::shared_ptr<CompositionBaseTriggeredState> Event::copy() const {
    auto target = makeModelObject<CompositionEventTriggeredState>();
    // Range and object are copied first because the rebuild at the end needs them. The caches are
    // derived again rather than copied.
    copyRangeInto(*target);
    target->kind_ = kind_;
    target->maximumZoomFactor_ = maximumZoomFactor_;
    target->zoomTime_ = zoomTime_;
    target->suspensionBehaviour_ = suspensionBehaviour_;
    target->followBehaviour_ = followBehaviour_;
    target->events_ = events_;
    target->focusEvents_ = focusEvents_;
    target->recacheRelevantEvents();
    return target;
}

std::string Event::description() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "From %f to %f", startTime_, endTime_);
    return Base::description() + buffer;
}

// The recorded events and the caches are not archived, so a decoded state has empty caches until
// the event lists are set again.
void Event::encodeWithCoder(KeyedArchiver& coder) const {
    Base::encodeWithCoder(coder);
    coder.encodeInt32("key_triggeredStateKind", kind_);
    coder.encodeInt32("key_triggeredStateSuspensionBehaviour", suspensionBehaviour_);
    coder.encodeInt32("key_triggeredStateFollowBehaviour", followBehaviour_);
    coder.encodeDouble("key_maximumZoomFactor", maximumZoomFactor_);
    coder.encodeNumber("key_triggeredStateZoomTime", zoomTime_);
}

void Event::initWithCoder(KeyedUnarchiver& coder) {
    Base::initWithCoder(coder);
    kind_ = coder.decodeInt32ForKey("key_triggeredStateKind");
    suspensionBehaviour_ = coder.decodeInt32ForKey("key_triggeredStateSuspensionBehaviour");
    followBehaviour_ = coder.decodeInt32ForKey("key_triggeredStateFollowBehaviour");
    maximumZoomFactor_ = coder.decodeDoubleForKey("key_maximumZoomFactor");
    // Archives without this key get the same 0.5 the range constructor uses, while a stored 0 is
    // kept.
    zoomTime_ = coder.decodeNumberForKey("key_triggeredStateZoomTime").value_or(0.5);
}

// --- CompositionTrackTriggeredState

double CompositionTrackTriggeredState::cropCorrectedStartTime() const {
    // Subtracts the track's movie start: a start of 5 with a movie start of 2 gives 3. For an
    // object that is not a media track the start is returned unchanged.
    const MediaTrackCapability* track = object_ ? object_->asMediaTrack() : nullptr;
    return startTime_ - (track ? track->movieStartTime() : 0);
}

std::shared_ptr<CompositionBaseTriggeredState> CompositionTrackTriggeredState::copy() const {
    auto target = makeModelObject<CompositionTrackTriggeredState>();
    copyRangeInto(*target);
    return target;
}

} // namespace vtl
