#pragma once
// The number of objects the binary property-list form of a value would hold, counted without
// writing it: each container once, and each other value (strings and keys, numbers, booleans,
// dates, data, UIDs) once however often it occurs, as writeBinaryPropertyList numbers them. What a
// reader's limit on stored values sees. Values are added piece by piece as parts of one property
// list; the caller owns the counter. Not thread-safe. Internal to the property-list code, made by
// the writer (PropertyListBinaryWriter.cpp), whose numbering it shares.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace vtl::plist_detail {

class BinaryObjectCounter {
public:
    BinaryObjectCounter();
    ~BinaryObjectCounter();
    BinaryObjectCounter(const BinaryObjectCounter&) = delete;
    BinaryObjectCounter& operator=(const BinaryObjectCounter&) = delete;

    // A whole value, containers and all.
    Status add(const PropertyList& value);
    // One entry of a dictionary counted with addDictionary: its key and its value.
    Status addEntry(std::string_view key, const PropertyList& value);
    Status addKey(std::string_view key);
    Status addReference(std::uint64_t uid);
    // A dictionary whose entries, or an array whose items, are added one by one.
    void addDictionary();
    void addArray();
    std::uint64_t count() const;

private:
    struct Numbering;
    std::unique_ptr<Numbering> numbering_;
};

} // namespace vtl::plist_detail
