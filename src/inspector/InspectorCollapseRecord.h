#pragma once
// The inspector's memory per object, saved with the document: which groups are collapsed (by the
// group's serialization key) and where the pane was scrolled when it last left the object ("y",
// valid only for the visible height "validForHeight"). Keyed by the object's unique ID. Entries
// of the wrong type (a damaged document) read as absent and are never trusted. Owned by the pane.

#include "platform/foundation/PropertyList.h"

#include <functional>
#include <optional>
#include <string>

namespace vtl {

class InspectorCollapseRecord {
public:
    InspectorCollapseRecord() = default;
    explicit InspectorCollapseRecord(PlistDictionary stored)
        : record_(std::move(stored)) {}

    const PlistDictionary& dictionary() const { return record_; }
    void replace(PlistDictionary stored) { record_ = std::move(stored); }

    // A missing or malformed entry means expanded.
    bool isCollapsed(const std::string& objectID, const std::string& groupKey) const;
    void setCollapsed(const std::string& objectID, const std::string& groupKey, bool collapsed);

    // Remembers the scroll position of an object the pane leaves. Values that are not finite are
    // not stored.
    void saveScrollPosition(const std::string& objectID, double y, double visibleHeight);
    // The stored position when it was taken at this visible height (within half a point); a
    // position taken at another height, or malformed, is dropped and none is answered.
    std::optional<double> takeScrollPosition(const std::string& objectID, double visibleHeight);

    // The record without the entries of objects that no longer exist, for saving.
    PlistDictionary prunedCopy(const std::function<bool(const std::string& objectID)>& exists) const;

private:
    // A copy of the object's entry (empty when missing or malformed).
    PlistDictionary entryFor(const std::string& objectID) const;

    PlistDictionary record_;
};

} // namespace vtl
