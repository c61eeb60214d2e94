#pragma once
// Writes an object graph as a keyed archive: a binary property list with "$archiver", "$version"
// (100000), "$top" and "$objects" (entry 0 is "$null"), objects referenced by UID, each model object
// a dictionary whose "$class" points at a class record ("$classname", "$classes"). Shared objects are
// written once; cycles work; conditional references are kept only for objects also written
// unconditionally. One archiver writes one archive; the caller owns it. Not thread-safe.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/KeyedArchivable.h"
#include "platform/foundation/KeyedArchiveRegistry.h"
#include "platform/foundation/KeyedArchiveValue.h"
#include "platform/foundation/PackedPropertyList.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vtl {

namespace plist_detail {
class BinaryObjectCounter;
}

// Writing an archive, or only counting what it would hold (the same encode calls, without building
// or keeping the archive: a writer looks before it writes what a reader would refuse).
enum class ArchivePurpose { Write, Count };

// What a counting archiver found: the values of the file it would write and its records by class.
struct ArchiveCount {
    std::uint64_t storedValues = 0;
    std::map<std::string, std::uint64_t, std::less<>> recordsByClass;
};

class KeyedArchiver {
public:
    // The key under which the convenience functions store the root object.
    static constexpr std::string_view rootKey = "root";

    explicit KeyedArchiver(const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared());
    KeyedArchiver(ArchivePurpose purpose,
                  const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared());
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // Archives one object under "root".
    static Result<PlistBytes>
    archivedData(const std::shared_ptr<Archivable>& root,
                 const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared());

    // Every encode call writes into the object being encoded, or into "$top" outside any object.
    // Scalars are stored inline in the object's dictionary.
    void encodeBool(std::string_view key, bool value);
    void encodeInt32(std::string_view key, std::int32_t value);
    void encodeInt64(std::string_view key, std::int64_t value);
    void encodeFloat(std::string_view key, float value);
    void encodeDouble(std::string_view key, double value);
    // Inline bytes.
    void encodeBytes(std::string_view key, std::span<const std::uint8_t> bytes);
    // Geometry as inline text: "{x, y}", "{w, h}", "{{x, y}, {w, h}}".
    void encodePoint(std::string_view key, Point value);
    void encodeSize(std::string_view key, Size value);
    void encodeRect(std::string_view key, const Rect& value);

    // Objects are stored in "$objects" and referenced by UID: strings as strings (NSString), numbers
    // as numbers (NSNumber), data as data (NSData), dates (NSDate), arrays (NSMutableArray),
    // dictionaries (NSMutableDictionary), geometry values (NSValue), colours (NSColor), fonts
    // (NSFont), images (NSImage) and model objects under their own class names.
    void encodeObject(std::string_view key, const ArchivedValue& value);
    // A model object by pointer (for back-pointers held raw); nullptr writes nil.
    void encodeObject(std::string_view key, const Archivable* object);
    void encodeString(std::string_view key, std::string_view value) {
        encodeObject(key, ArchivedValue(value));
    }
    void encodeNumber(std::string_view key, double value) { encodeObject(key, ArchivedValue(value)); }
    void encodeColor(std::string_view key, const ArchivedColor& value) {
        encodeObject(key, ArchivedValue(value));
    }
    void encodeFont(std::string_view key, const ArchivedFont& value) {
        encodeObject(key, ArchivedValue(value));
    }
    void encodeImage(std::string_view key, const ArchivedImage& value) {
        encodeObject(key, ArchivedValue(value));
    }
    template <typename T>
    requires std::derived_from<T, Archivable>
    void encodeArray(std::string_view key, const std::vector<std::shared_ptr<T>>& objects) {
        encodeObject(key, ArchivedValue::array(objects));
    }

    // Writes a reference to the object only if the object is also encoded unconditionally
    // somewhere in this archive (before or after); otherwise nil.
    void encodeConditionalObject(std::string_view key, const Archivable* object);

    // An optional number: the number object under numberKey when present, otherwise YES under
    // absentFlagKey (the older archives' convention for optional properties).
    void encodeOptionalNumber(std::string_view numberKey, std::string_view absentFlagKey,
                              std::optional<double> value);

    // Fails the archive, with `message`, once it would hold more than `records` records: model
    // objects, arrays, dictionaries and the other classed values, each a value of its own in the
    // file however equal to another. A writer that must stay within what a reader takes stops there
    // instead of writing the rest. Unlimited unless set.
    void setRecordLimit(std::uint64_t records, std::string message);

    // Asked every few thousand records (and while the file is laid out): once it answers true the
    // archive fails with `message`, so that a long write stops when its process is asked to end.
    void setCancellation(std::function<bool()> cancelled, std::string message);

    // Records a fault found by a model class; finishEncoding then fails with it.
    void fail(std::string message);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // The archive as a binary property list, or the first fault. Ends this archiver's use.
    Result<PlistBytes> finishEncoding();
    // The archive as a property-list value (for tests and tools). Ends this archiver's use.
    Result<PropertyList> finishEncodingAsPropertyList();
    // What an archiver made to count found: the values finishEncoding would have written (the
    // object count of the binary form) and the records of each class. Ends this archiver's use.
    Result<ArchiveCount> finishCounting();

private:
    std::uint64_t referenceFor(const ArchivedValue& value, int depth);
    std::uint64_t referenceForObject(const Archivable* object, const std::shared_ptr<Archivable>* owner,
                                     int depth);
    std::uint64_t classReference(std::string_view className);
    std::uint64_t classReference(std::string_view className, const std::vector<std::string>& chain);
    std::uint64_t appendObject(const PropertyList& value);
    void setObject(std::uint64_t uid, const PropertyList& value);
    // The "$top" and "$objects" of the archive, packed as the whole archive's record.
    PackedPropertyList::Offset packArchive();
    PlistDictionary& current();
    void put(std::string_view key, PropertyList value);

    struct PendingConditional {
        std::size_t holder; // index into objects_, or topHolder
        std::string key;
        const Archivable* object;
    };
    static constexpr std::size_t topHolder = SIZE_MAX;

    const ArchiveClassRegistry& registry_;
    // Each finished object is packed at once: an archive of very many objects then takes about
    // the room it will take on the disk, not a tree of values many times that size.
    PackedPropertyList packed_;
    std::vector<PackedPropertyList::Offset> objects_;
    PlistDictionary top_;
    // Dictionaries of the model objects being encoded, innermost last, with their object indexes.
    std::vector<std::pair<std::size_t, PlistDictionary>> stack_;
    std::unordered_map<const Archivable*, std::uint64_t> objectUids_;
    std::map<std::string, std::uint64_t, std::less<>> stringUids_;
    std::map<std::string, std::uint64_t, std::less<>> classUids_;
    std::vector<PendingConditional> conditionals_;
    // Objects kept alive while encoding so identities stay unique.
    std::vector<std::shared_ptr<Archivable>> retained_;
    std::string error_;
    bool finished_ = false;
    std::uint64_t records_ = 0;
    std::uint64_t recordLimit_ = UINT64_MAX;
    std::string recordLimitMessage_;
    std::function<bool()> cancelled_;
    std::string cancelledMessage_;
    // Counts one record more; false (and the archive failed) beyond the limit or once cancelled.
    bool countRecord();
    bool cancelledNow();

    // Counting: the values are numbered as the binary writer would, nothing is kept.
    bool counting() const { return counter_ != nullptr; }
    void countValue(const PropertyList& value);
    void countEntry(std::string_view key, const PropertyList& value);
    void countReference(std::uint64_t uid);
    void countClassedRecord(const char* className);
    void countKeyedArray(std::string_view key);
    std::unique_ptr<plist_detail::BinaryObjectCounter> counter_;
    // The object numbers handed out while counting.
    std::uint64_t countedObjects_ = 0;
    // Conditional references left open while counting: their keys are counted, the reference once
    // it is known whether the object was written.
    std::vector<const Archivable*> countedConditionals_;
    std::map<std::string, std::uint64_t, std::less<>> recordsByClass_;
};

} // namespace vtl
