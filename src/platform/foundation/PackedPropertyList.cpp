/*
 * Encodes each value as a tag byte followed by its payload, with the items of a container written
 * straight after its header. Appending answers the offset where a record starts, and unpacking
 * runs a cursor from such an offset, so the reading order must mirror the writing order exactly.
 * Dictionary keys go into a table shared by the whole buffer, and the records hold their numbers.
 * Container items may also be references by offset, which unpacking follows.
 */
#include "platform/foundation/PackedPropertyList.h"

#include <bit>

namespace vtl {

// Writes seven bits a byte, lowest first, with the high bit set while more follow. 300 becomes
// 0xAC 0x02: the low seven bits 0x2C with the high bit set, then 300 >> 7 = 2. Counts below 128
// take one byte.
void PackedPropertyList::putCount(std::uint64_t count) {
    while (count >= 0x80) {
        bytes_.push_back(static_cast<std::uint8_t>(count | 0x80));
        count >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(count));
}

// Lowest byte first whatever the host's byte order, and eight bytes whatever the value;
// Cursor::fixed reverses it.
void PackedPropertyList::putFixed(std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PackedPropertyList::putKey(std::string_view key) {
    // The number given to a new key is its index in keys_, so the map and the list must grow
    // together. Existing numbers must not change, since packed records refer to them.
    auto found = keyNumbers_.find(key);
    if (found == keyNumbers_.end()) {
        found = keyNumbers_.emplace(std::string(key), keys_.size()).first;
        keys_.emplace_back(key);
    }
    putCount(found->second);
}

std::uint64_t PackedPropertyList::Cursor::count() {
    std::uint64_t value = 0;
    // Each byte adds its seven bits above those already read: 0xAC 0x02 gives 0x2C + (2 << 7) = 44
    // + 256 = 300. There is no bounds check, so the cursor must stand on a count that putCount
    // wrote.
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = packed_->bytes_[at_++];
        value |= std::uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
    }
}

std::uint64_t PackedPropertyList::Cursor::fixed() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(packed_->bytes_[at_++]) << (8 * i);
    return value;
}

// The view points into the packed buffer, so a later append that makes the buffer grow invalidates
// it. Strings and data share this form, a length and then the bytes.
std::string_view PackedPropertyList::Cursor::text() {
    const std::uint64_t length = count();
    const std::string_view text(reinterpret_cast<const char*>(packed_->bytes_.data() + at_), length);
    at_ += length;
    return text;
}

PackedPropertyList::Offset PackedPropertyList::append(const PropertyList& value) {
    // Taken before packing, because the record begins at the current end of the buffer.
    const Offset at = bytes_.size();
    pack(value);
    return at;
}

PackedPropertyList::Offset PackedPropertyList::appendArrayOf(std::span<const Offset> items) {
    const Offset at = bytes_.size();
    bytes_.push_back(TagArray);
    putCount(items.size());
    // Each item takes nine bytes here, a tag and an offset, however large the record it names.
    for (Offset item : items) {
        bytes_.push_back(TagRecord);
        putFixed(item);
    }
    return at;
}

PackedPropertyList::Offset PackedPropertyList::appendDictionaryOf(std::span<const std::string_view> keys,
                                                                  std::span<const Offset> items) {
    // Only the number of keys is stored, so `items` must hold one offset for each key, in the same
    // order.
    const Offset at = bytes_.size();
    bytes_.push_back(TagDictionary);
    putCount(keys.size());
    for (std::string_view key : keys)
        putKey(key);
    for (Offset item : items) {
        bytes_.push_back(TagRecord);
        putFixed(item);
    }
    return at;
}

void PackedPropertyList::pack(const PropertyList& value) {
    using T = PropertyList::Type;
    switch (value.type()) {
    case T::None:
        bytes_.push_back(TagNone);
        return;
    case T::Dictionary: {
        const PlistDictionary& dictionary = *value.dictionaryValue();
        bytes_.push_back(TagDictionary);
        putCount(dictionary.size());
        // Two passes over the same order: all key numbers first, then all values. unpackAt pairs
        // them again by position.
        for (const auto& entry : dictionary)
            putKey(entry.first);
        for (const auto& entry : dictionary)
            pack(entry.second);
        return;
    }
    case T::Array:
        bytes_.push_back(TagArray);
        putCount(value.arrayValue()->size());
        for (const PropertyList& item : *value.arrayValue())
            pack(item);
        return;
    case T::String: {
        const std::string& text = *value.stringValue();
        bytes_.push_back(TagString);
        putCount(text.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return;
    }
    case T::Integer:
        bytes_.push_back(TagInteger);
        // The signed value is kept as its 64-bit pattern, so -1 is stored as eight 0xFF bytes and
        // reads back as -1.
        putFixed(static_cast<std::uint64_t>(*value.integerValue()));
        return;
    case T::Real:
        bytes_.push_back(TagReal);
        putFixed(std::bit_cast<std::uint64_t>(*value.realValue()));
        return;
    case T::Boolean:
        bytes_.push_back(*value.boolValue() ? TagTrue : TagFalse);
        return;
    case T::Date:
        bytes_.push_back(TagDate);
        putFixed(std::bit_cast<std::uint64_t>(value.dateValue()->secondsSince2001));
        return;
    case T::Data: {
        const PlistBytes& data = *value.dataValue();
        bytes_.push_back(TagData);
        putCount(data.size());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return;
    }
    case T::Uid:
        bytes_.push_back(TagUid);
        putFixed(value.uidValue()->value);
        return;
    }
    bytes_.push_back(TagNone);
}

PropertyList PackedPropertyList::unpack(Offset record) const {
    Cursor cursor(*this, record);
    return unpackAt(cursor);
}

PropertyList PackedPropertyList::unpackAt(Cursor& cursor) const {
    switch (cursor.tag()) {
    case TagDictionary: {
        const std::uint64_t count = cursor.count();
        // The keys come before all the values, so their names are held until the values are read.
        // The pointers into keys_ stay valid because unpacking adds no keys.
        std::vector<const std::string*> names;
        names.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i)
            names.push_back(&cursor.key());
        PlistDictionary dictionary;
        for (const std::string* name : names)
            dictionary.set(*name, unpackAt(cursor));
        return PropertyList(std::move(dictionary));
    }
    case TagArray: {
        const std::uint64_t count = cursor.count();
        PlistArray items;
        items.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i)
            items.push_back(unpackAt(cursor));
        return PropertyList(std::move(items));
    }
    case TagString:
        return PropertyList(std::string(cursor.text()));
    case TagInteger:
        return PropertyList(static_cast<std::int64_t>(cursor.fixed()));
    case TagReal:
        return PropertyList(std::bit_cast<double>(cursor.fixed()));
    case TagTrue:
        return PropertyList(true);
    case TagFalse:
        return PropertyList(false);
    case TagDate:
        return PropertyList(PlistDate{std::bit_cast<double>(cursor.fixed())});
    case TagData: {
        const std::string_view data = cursor.text();
        const auto* begin = reinterpret_cast<const std::uint8_t*>(data.data());
        return PropertyList(PlistBytes(begin, begin + data.size()));
    }
    case TagUid:
        return PropertyList(PlistUid{cursor.fixed()});
    case TagRecord:
        // The referenced record is read with a cursor of its own, so this one goes on right after
        // the eight offset bytes. References must not lead back to a record that contains them, or
        // the recursion would not end.
        return unpack(cursor.fixed());
    case TagNone:
        break;
    }
    return PropertyList();
}

} // namespace vtl
