/*
 * Keeps one ordered list of shared presets, filled from the user defaults and written back whole
 * by synchronize(). Loading checks each archived entry against the hooks of the derived store and
 * falls back to the built-ins when no entry survives. Additions and removals go through
 * changeList(), which wraps them in the change notifications, while the filtered getters return
 * sorted copies and leave the list's own order alone. Changes stay in memory until synchronize()
 * is called.
 */
#include "inspector/BaseVisualizationController.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <set>

namespace vtl {

namespace {

// The list comes by value, so sorting never disturbs the caller's order. The sort is stable:
// presets with equal names keep the order they have in the store.
VisualizationList sortedByName(VisualizationList list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    return list;
}

template <typename Keep> VisualizationList filteredByName(const VisualizationList& all, Keep keep) {
    VisualizationList kept;
    for (const auto& v : all)
        if (keep(*v)) kept.push_back(v);
    return sortedByName(std::move(kept));
}

bool isUserPreset(const BaseVisualization& v) {
    return !v.vistrelOwn && !v.isProjectCopy && !v.documentSpecific;
}

} // namespace

BaseVisualizationController::BaseVisualizationController(UserDefaults& defaults, std::string key)
    : defaults_(defaults)
    , key_(std::move(key)) {}

BaseVisualizationController::~BaseVisualizationController() = default;

void BaseVisualizationController::loadStoredVisualizations() {
    // A missing key or empty data is no fault and leads straight to the built-ins; a value of
    // another type, or data that fails to decode, is first kept aside.
    std::optional<PropertyList> stored = defaults_.objectForKey(key_);
    if (stored) {
        const PlistBytes* data = stored->dataValue();
        if (!data) {
            keepUnreadableList("it is no archive");
        } else if (!data->empty()) {
            KeyedUnarchiver coder;
            std::string fault;
            if (Status opened = coder.open(*data); !opened) {
                fault = opened.error();
            } else {
                // finishDecoding() has to follow the decoding of the array, since it reports the
                // faults met on the way. Its verdict is therefore read before the items are looked
                // at.
                std::optional<ArchivedArray> items = coder.decodeArrayForKey(KeyedArchiver::rootKey);
                if (Status finished = coder.finishDecoding(); !finished) {
                    // The decoder's objects may be half made: none of them is taken.
                    fault = finished.error();
                } else if (!items) {
                    fault = "it holds no list";
                } else {
                    // The uid is inserted as the last test of an entry, so a refused entry does
                    // not reserve its uid. With the entries A (uid 1), the same A again and B (uid
                    // 1), A is taken, its repeat is skipped without being counted, and B is
                    // refused, which makes the count 1.
                    std::set<std::string> uids;
                    std::set<const BaseVisualization*> taken;
                    std::size_t refused = 0;
                    for (const ArchivedValue& item : *items) {
                        auto v = item.objectAs<BaseVisualization>();
                        // The same preset listed twice is taken once.
                        if (v && taken.count(v.get())) continue;
                        // Another preset with a known uid would be mistaken for the first.
                        if (!v || !acceptsVisualization(*v) || v->anonymous() || !hasSaneValues(*v) ||
                            !uids.insert(v->uid).second) {
                            ++refused;
                            continue;
                        }
                        taken.insert(v.get());
                        visualizations_.push_back(v);
                    }
                    if (refused) fault = std::to_string(refused) + " of its entries are unusable";
                }
            }
            // The usable entries of a partly damaged list stay; the whole list is kept aside.
            if (!fault.empty()) keepUnreadableList(fault);
        }
    }
    // Also reached when every entry was refused. The built-ins are set without a change
    // notification and are not stored until synchronize() runs.
    if (visualizations_.empty()) visualizations_ = makeStandardVisualizations();
}

void BaseVisualizationController::keepUnreadableList(const std::string& why) {
    // Copies the raw stored value, not the decoded entries, so whatever could not be read is still
    // in the copy. A copy already present is left alone: with two damaged lists in a row, the
    // first one stays.
    const std::string aside = unreadableKey();
    if (defaults_.objectForKey(aside)) {
        logMessage("The stored presets \"" + key_ + "\" could not be read whole (" + why +
                   "); an earlier unreadable list is kept under \"" + aside + "\".");
        return;
    }
    std::optional<PropertyList> stored = defaults_.objectForKey(key_);
    if (!stored) return;
    if (Status kept = defaults_.set(aside, std::move(*stored)); !kept) {
        logMessage("The unreadable presets \"" + key_ + "\" could not be kept aside: " + kept.error());
        return;
    }
    logMessage("The stored presets \"" + key_ + "\" could not be read whole (" + why +
               "); they are kept under \"" + aside + "\".");
    // Written out at once, so the copy does not depend on a later synchronize() to reach the disk.
    // A failure is only logged and loading goes on.
    if (Status written = defaults_.synchronize(); !written)
        logMessage("The user defaults could not be written: " + written.error());
}

Status BaseVisualizationController::synchronize() {
    KeyedArchiver coder;
    coder.encodeArray(KeyedArchiver::rootKey, visualizations_);
    // The defaults are touched only after the encoding succeeded, so a failed encoding leaves the
    // previously stored list as it was.
    Result<PlistBytes> data = coder.finishEncoding();
    if (!data) return data.asFailure();
    if (Status stored = defaults_.set(key_, PropertyList(std::move(data).value())); !stored) return stored;
    return defaults_.synchronize();
}

std::shared_ptr<BaseVisualization>
BaseVisualizationController::visualizationAtIndex(std::size_t index) const {
    if (visualizations_.empty()) return nullptr;
    return index < visualizations_.size() ? visualizations_[index] : visualizations_.front();
}

std::shared_ptr<BaseVisualization>
BaseVisualizationController::visualizationWithUid(const std::string& uid) const {
    for (const auto& v : visualizations_)
        if (v->uid == uid) return v;
    return nullptr;
}

VisualizationList BaseVisualizationController::visualizationsVistrelOwn() const {
    return filteredByName(visualizations_, [](const BaseVisualization& v) { return v.vistrelOwn; });
}

VisualizationList BaseVisualizationController::visualizationsDocumentSpecific() const {
    return filteredByName(visualizations_, [](const BaseVisualization& v) { return v.documentSpecific; });
}

VisualizationList BaseVisualizationController::visualizationsUser() const {
    return filteredByName(visualizations_, isUserPreset);
}

VisualizationList
BaseVisualizationController::visualizationsUserExclude(const VisualizationList& excluded) const {
    // Exclusion goes by identity, not by uid or name: a separate preset with the same values as an
    // excluded one is still returned.
    return filteredByName(visualizations_, [&](const BaseVisualization& v) {
        return isUserPreset(v) &&
               std::none_of(excluded.begin(), excluded.end(), [&](const auto& e) { return e.get() == &v; });
    });
}

VisualizationList BaseVisualizationController::visualizationsDocument(CompositionObjectsContainer*) const {
    return {};
}

// The change has to happen wholly inside the callback, between the two notifications. Callers test
// beforehand whether there is anything to change, so that observers are not told of a change that
// did not take place.
void BaseVisualizationController::changeList(const std::function<void()>& change) {
    willChangeValueForKey("visualizations");
    change();
    didChangeValueForKey("visualizations");
}

std::shared_ptr<BaseVisualization> BaseVisualizationController::addNewVisualization() {
    std::shared_ptr<BaseVisualization> v = makeVisualization();
    addVisualization(v);
    return v;
}

std::shared_ptr<BaseVisualization>
BaseVisualizationController::copyOfVisualization(const BaseVisualization& v) {
    std::shared_ptr<BaseVisualization> copy = v.copy();
    // A copy that is missing or of another kind gives null, and the list stays as it was.
    if (!copy || !acceptsVisualization(*copy)) return nullptr;
    // The flags are cleared before the preset is added, so observers of the list never see the
    // copy as a built-in or a project copy.
    copy->isProjectCopy = false;
    copy->vistrelOwn = false;
    addVisualization(copy);
    return copy;
}

std::shared_ptr<BaseVisualization>
BaseVisualizationController::projectCopyOfVisualization(const BaseVisualization& v) const {
    return v.projectCopy();
}

void BaseVisualizationController::addVisualization(const std::shared_ptr<BaseVisualization>& v) {
    // Null and presets of another kind are dropped silently, without a notification.
    if (!v || !acceptsVisualization(*v)) return;
    changeList([&] { visualizations_.push_back(v); });
}

void BaseVisualizationController::removeVisualization(const std::shared_ptr<BaseVisualization>& v) {
    // Removing a preset that is not listed, null included, sends no notification. The comparison
    // is by pointer, so an equal copy does not count as listed.
    if (std::find(visualizations_.begin(), visualizations_.end(), v) == visualizations_.end()) return;
    changeList([&] { std::erase(visualizations_, v); });
}

} // namespace vtl
