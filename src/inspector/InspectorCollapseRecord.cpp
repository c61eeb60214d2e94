/*
 * Keeps one dictionary per object ID, in which the collapsed flags of the groups sit beside the
 * two scroll keys. The writers copy an object's entry, change the copy and put it back, so its
 * other keys survive; a stored entry that is no dictionary is replaced by a fresh one.
 */
#include "inspector/InspectorCollapseRecord.h"

#include <cmath>

namespace vtl {

namespace {
// Both keys share a dictionary with the group keys, so no group may use "y" or "validForHeight" as
// its serialization key.
constexpr const char* scrollYKey = "y";
constexpr const char* validForHeightKey = "validForHeight";
} // namespace

bool InspectorCollapseRecord::isCollapsed(const std::string& objectID, const std::string& groupKey) const {
    const PropertyList* entry = record_.find(objectID);
    if (!entry || !entry->isDictionary()) return false;
    return entry->boolForKey(groupKey).value_or(false);
}

PlistDictionary InspectorCollapseRecord::entryFor(const std::string& objectID) const {
    const PropertyList* entry = record_.find(objectID);
    const PlistDictionary* dictionary = entry ? entry->dictionaryValue() : nullptr;
    return dictionary ? *dictionary : PlistDictionary();
}

void InspectorCollapseRecord::setCollapsed(const std::string& objectID, const std::string& groupKey,
                                           bool collapsed) {
    PlistDictionary entry = entryFor(objectID);
    entry.set(groupKey, PropertyList(collapsed));
    record_.set(objectID, PropertyList(std::move(entry)));
}

void InspectorCollapseRecord::saveScrollPosition(const std::string& objectID, double y,
                                                 double visibleHeight) {
    if (!std::isfinite(y) || !std::isfinite(visibleHeight)) return;
    PlistDictionary entry = entryFor(objectID);
    entry.set(scrollYKey, PropertyList(static_cast<float>(y)));
    entry.set(validForHeightKey, PropertyList(static_cast<float>(visibleHeight)));
    record_.set(objectID, PropertyList(std::move(entry)));
}

std::optional<double> InspectorCollapseRecord::takeScrollPosition(const std::string& objectID,
                                                                  double visibleHeight) {
    PlistDictionary entry = entryFor(objectID);
    if (!entry.contains(scrollYKey)) return std::nullopt;
    const PropertyList* y = entry.find(scrollYKey);
    const PropertyList* height = entry.find(validForHeightKey);
    // A missing or non-numeric value becomes NaN, which the finite check turns down. A position
    // saved at height 600 is answered at 600.3 but dropped at 601.
    const double storedY = y ? y->numberValue().value_or(NAN) : NAN;
    const double storedHeight = height ? height->numberValue().value_or(NAN) : NAN;
    // The stored values went through floats; half a point is well below anything on screen.
    if (std::isfinite(storedY) && std::isfinite(storedHeight) && std::abs(storedHeight - visibleHeight) < 0.5)
        return storedY;
    // Only the scroll keys go; the collapsed flags stay. A position that is answered is not
    // removed, so it can be taken again.
    entry.remove(scrollYKey);
    entry.remove(validForHeightKey);
    record_.set(objectID, PropertyList(std::move(entry)));
    return std::nullopt;
}

PlistDictionary
InspectorCollapseRecord::prunedCopy(const std::function<bool(const std::string& objectID)>& exists) const {
    // record_ keeps the entries of missing objects; only the returned copy lacks them.
    PlistDictionary kept;
    for (const auto& [objectID, entry] : record_)
        if (exists(objectID)) kept.set(objectID, entry);
    return kept;
}

} // namespace vtl
