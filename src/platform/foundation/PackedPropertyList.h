#pragma once
// Property-list values packed one after another into a single byte buffer, for values made in
// great numbers (the objects of a keyed archive), where a tree of separately allocated values
// would take many times the bytes it stands for. Dictionary keys are stored once and referred to
// by number. A record may stand in for another appended elsewhere, so a container can name items
// packed before or after it. Owned by whoever packs; not thread-safe.

#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vtl {

class PackedPropertyList {
public:
    using Offset = std::uint64_t;

    // Packs the value; answers where its record starts.
    Offset append(const PropertyList& value);
    // An array or dictionary whose items are the records at the offsets.
    Offset appendArrayOf(std::span<const Offset> items);
    Offset appendDictionaryOf(std::span<const std::string_view> keys, std::span<const Offset> items);

    // The value of a record, unpacked into a tree.
    PropertyList unpack(Offset record) const;

    enum Tag : std::uint8_t {
        TagNone = 'N',
        TagDictionary = 'D',
        TagArray = 'A',
        TagString = 'S',
        TagInteger = 'I',
        TagReal = 'R',
        TagTrue = 'T',
        TagFalse = 'F',
        TagDate = 'd',
        TagData = 'B',
        TagUid = 'U',
        // Eight bytes: the offset of the record that stands here.
        TagRecord = '>',
    };

    // Reads records in the order they were packed; a dictionary holds its count, its key numbers,
    // then its values.
    class Cursor {
    public:
        Cursor(const PackedPropertyList& packed, Offset at)
            : packed_(&packed)
            , at_(at) {}
        Tag tag() { return Tag(packed_->bytes_[at_++]); }
        std::uint64_t count();
        std::uint64_t fixed();
        std::string_view text();
        const std::string& key() { return packed_->keys_[count()]; }

    private:
        const PackedPropertyList* packed_;
        Offset at_;
    };

private:
    void pack(const PropertyList& value);
    void putCount(std::uint64_t count);
    void putFixed(std::uint64_t value);
    void putKey(std::string_view key);
    PropertyList unpackAt(Cursor& cursor) const;

    PlistBytes bytes_;
    std::vector<std::string> keys_;
    std::map<std::string, std::uint64_t, std::less<>> keyNumbers_;
};

} // namespace vtl
