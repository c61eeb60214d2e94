#pragma once
// Reads binary property lists straight into values, one object at a time if asked: a reader keeps
// the bytes' offset table, and each object is read (with what it refers to) only when wanted, so a
// large archive need not be held as a tree beside its bytes. The bytes must have passed
// checkBinaryPropertyList; the reader still refuses what lies outside them. Internal to the
// property-list and keyed-archive code; the bytes must outlive the reader.

#include "platform/foundation/LargeMemory.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vtl::plist_detail {

// One entry of a dictionary as it lies in the bytes: its key's text and the object it holds.
struct DictionaryEntry {
    std::string_view key;
    std::uint64_t value = 0;
};

class BinaryPropertyListReader {
public:
    // Reads the trailer and the offset table.
    static Result<BinaryPropertyListReader> open(std::span<const std::uint8_t> bytes);

    std::uint64_t objectCount() const { return offsets_.size(); }
    std::uint64_t topObject() const { return topObject_; }

    // The object and everything it refers to, shared objects copied at each use.
    Result<PropertyList> read(std::uint64_t object) const;
    // The same into a value the caller keeps.
    Status read(std::uint64_t object, PropertyList& out) const { return readInto(object, 1, out); }

    bool isDictionary(std::uint64_t object) const {
        return object < offsets_.size() && (bytes_[offsets_[static_cast<std::size_t>(object)]] >> 4) == 0xd;
    }
    // Whether the object is a boolean, number, date, text or data: a value read whole, holding no
    // reference.
    bool isPlainValue(std::uint64_t object) const;
    // The objects an array names, without reading them; nullopt when the object is no array.
    std::optional<std::vector<std::uint64_t>> arrayReferences(std::uint64_t object) const;
    // The same where they lie in the bytes, each read when asked for (`arrayReference`, with an
    // index below `count`): a table of hundreds of thousands of objects is not copied.
    struct ArrayReferences {
        std::uint64_t body = 0;
        std::uint64_t count = 0;
    };
    std::optional<ArrayReferences> arrayReferencesInPlace(std::uint64_t object) const;
    std::uint64_t arrayReference(const ArrayReferences& array, std::uint64_t index) const {
        return reference(array.body + index * refSize_);
    }
    // The object a dictionary holds under the key (the key read as text); nullopt when absent or
    // the object is no dictionary.
    std::optional<std::uint64_t> dictionaryReference(std::uint64_t object, std::string_view key) const;
    // The same, for one key asked of many dictionaries that share their key objects: `keyMemo`
    // (empty at first, kept between calls for the same key) remembers which objects hold its text.
    std::optional<std::uint64_t> dictionaryReference(std::uint64_t object, std::string_view key,
                                                     std::vector<std::int8_t>& keyMemo) const;
    // A dictionary's entries without reading their values, so that a reader asks only for the
    // values it uses. Only for a dictionary whose keys are all one-byte text and whose values are
    // all scalars, texts, data, references or lists of references that read() accepts: its values
    // read one at a time then fail exactly where reading it whole would. Otherwise false, `entries`
    // left empty.
    bool plainDictionaryEntries(std::uint64_t object, std::vector<DictionaryEntry>& entries) const;
    // The value of a UID object; nullopt for any other object.
    std::optional<std::uint64_t> uidValue(std::uint64_t object) const;
    // The bytes a string's or data's body spans (two a unit in a UTF-16 string); 0 for any other
    // object. Tells a long value from a short one before it is read.
    std::uint64_t bodyBytes(std::uint64_t object) const;

private:
    BinaryPropertyListReader() = default;
    Status readInto(std::uint64_t object, int depth, PropertyList& out) const;
    // Where an object's count and body start, for strings, data and containers.
    bool countAndBody(std::uint64_t offset, std::uint64_t& count, std::uint64_t& body) const;
    std::uint64_t reference(std::uint64_t at) const;
    // The object a dictionary holds under the last key object `isKey` accepts.
    template <class IsKey>
    std::optional<std::uint64_t> findInDictionary(std::uint64_t object, IsKey isKey) const;
    std::optional<std::string> text(std::uint64_t object) const;
    // Whether reading the object alone cannot fail: a scalar, text, data, a UID of up to eight
    // bytes, or (if asked) a list of such UIDs.
    bool readableAlone(std::uint64_t object, bool listOfReferences) const;
    // Whether the object is a string of this text.
    bool textEquals(std::uint64_t object, std::string_view key) const;

    std::span<const std::uint8_t> bytes_;
    LargeArray<std::uint64_t> offsets_;
    std::uint64_t objectsEnd_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t topObject_ = 0;
};

} // namespace vtl::plist_detail
