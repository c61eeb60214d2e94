#pragma once
// Reads keyed archives written by KeyedArchiver (or any writer of the standard layout) back into
// model objects through the class registry. Defensive: the bytes come from disk and the clipboard,
// so every fault (damaged property list, dangling reference, unknown class, wrong value type, too
// deep or too large a graph) becomes an error message, never a crash. After the first fault every
// decode call gives a neutral value. One unarchiver reads one archive; the caller owns it. The
// unarchiver keeps every decoded object alive while it lives; afterwards objects live only through
// the owning references of the graph (an object reached only through raw back-pointers is gone).
// A hostile archive can make owning references form a cycle; classes that must not leak then check
// the shape of what they decoded.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/KeyedArchivable.h"
#include "platform/foundation/KeyedArchiveRegistry.h"
#include "platform/foundation/KeyedArchiveValue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListBinaryReader.h"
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
#include <unordered_set>
#include <vector>

namespace vtl {

class KeyedUnarchiver {
public:
    // Nesting of objects and collections deeper than this is refused.
    static constexpr int maximumDepth = 200;

    explicit KeyedUnarchiver(const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared());
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // Reads the archive's outer layout; decode calls then read from "$top". The bytes must stay
    // alive until decoding ends.
    Status open(std::span<const std::uint8_t> bytes);
    // The same for an archive already read as a property list.
    Status openPropertyList(PropertyList archive);

    // Decodes the object stored under "root" (or another top key) and checks its class.
    template <typename T>
    static Result<std::shared_ptr<T>>
    unarchive(std::span<const std::uint8_t> bytes,
              const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared(),
              std::string_view key = "root") {
        KeyedUnarchiver coder(registry);
        if (Status status = coder.open(bytes); !status) return status.asFailure();
        std::shared_ptr<T> object = coder.decodeObjectOfClass<T>(key);
        if (!object && !coder.failed())
            coder.fail("the archive has no object under \"" + std::string(key) + "\"");
        if (Status status = coder.finishDecoding(); !status) return status.asFailure();
        return object;
    }

    // Keys of the object being decoded (or of "$top").
    bool containsValueForKey(std::string_view key) const;

    // Scalars: a missing key gives 0 or false; a value of another kind is a fault. Numbers convert
    // between booleans, integers and reals; integers out of range are a fault.
    bool decodeBoolForKey(std::string_view key);
    std::int32_t decodeInt32ForKey(std::string_view key);
    std::int64_t decodeInt64ForKey(std::string_view key);
    float decodeFloatForKey(std::string_view key);
    double decodeDoubleForKey(std::string_view key);
    // Inline bytes or a data object; empty when missing.
    PlistBytes decodeBytesForKey(std::string_view key);
    // Geometry from its text form (read leniently, as stored files expect) or from a value object;
    // zero when missing.
    Point decodePointForKey(std::string_view key);
    Size decodeSizeForKey(std::string_view key);
    Rect decodeRectForKey(std::string_view key);

    // Objects: nil when missing.
    ArchivedValue decodeObjectForKey(std::string_view key);
    std::optional<std::string> decodeStringForKey(std::string_view key);
    // A number object (or an inline number).
    std::optional<double> decodeNumberForKey(std::string_view key);
    std::optional<PlistDate> decodeDateForKey(std::string_view key);
    std::optional<ArchivedColor> decodeColorForKey(std::string_view key);
    std::optional<ArchivedFont> decodeFontForKey(std::string_view key);
    std::optional<ArchivedImage> decodeImageForKey(std::string_view key);
    std::optional<ArchivedArray> decodeArrayForKey(std::string_view key);
    std::optional<ArchivedDictionary> decodeDictionaryForKey(std::string_view key);

    // A model object of class T (or a subclass); another class is a fault.
    template <typename T> std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        ArchivedValue value = decodeObjectForKey(key);
        if (value.isNil()) return nullptr;
        std::shared_ptr<T> object = value.objectAs<T>();
        if (!object) failWrongType(key, "an object of the expected class", value);
        return object;
    }

    // A list of model objects of class T; nil elements are skipped, other values are a fault.
    template <typename T> std::vector<std::shared_ptr<T>> decodeArrayOfObjects(std::string_view key) {
        std::vector<std::shared_ptr<T>> out;
        std::optional<ArchivedArray> items = decodeArrayForKey(key);
        if (!items) return out;
        out.reserve(items->size());
        for (const ArchivedValue& item : *items) {
            if (item.isNil()) continue;
            std::shared_ptr<T> object = item.objectAs<T>();
            if (!object) {
                failWrongType(key, "a list of objects of the expected class", item);
                return {};
            }
            out.push_back(std::move(object));
        }
        return out;
    }

    // decodeArrayOfObjects for lists that are sets: an object listed again is dropped, so an
    // archive that names one object many times costs what one object costs.
    template <typename T> std::vector<std::shared_ptr<T>> decodeDistinctObjects(std::string_view key) {
        std::vector<std::shared_ptr<T>> objects = decodeArrayOfObjects<T>(key);
        std::unordered_set<const T*> seen;
        seen.reserve(objects.size());
        std::erase_if(
            objects, [&seen](const std::shared_ptr<T>& object) { return !seen.insert(object.get()).second; });
        return objects;
    }

    // An optional number written with KeyedArchiver::encodeOptionalNumber.
    enum class OptionalNumberState {
        Present, // the number object was found
        Absent,  // the flag says there is no value
        Missing  // neither key: an older archive, the caller reads its older key
    };
    struct OptionalNumber {
        OptionalNumberState state = OptionalNumberState::Missing;
        double value = 0;
    };
    OptionalNumber decodeOptionalNumber(std::string_view numberKey, std::string_view absentFlagKey);

    // How many stored objects of each archived class the archive holds, read from their class
    // references alone, before anything is decoded: the most that decoding it can make of each
    // (a stored object is made once, however often it is referred to). Records that name no
    // readable class are passed over; decoding reports them if it reaches them. Fails after an
    // earlier fault, or when the process is asked to end while it counts (an interruptible read).
    Result<std::map<std::string, std::uint64_t, std::less<>>> countObjectsByClass();

    // Class name of the object being decoded (empty at the top).
    const std::string& currentClassName() const;

    // Records a fault; later decode calls give neutral values.
    void fail(std::string message);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // The first fault, if any.
    Status finishDecoding() const;
    // Lets go of the objects decoding made (their users keep theirs), reaching the reading's
    // check (interrupts::readingInterrupted) every few hundred; what it answers is left to the
    // caller's next check. What the unarchiver holds afterwards is its own data.
    void releaseMadeObjects();

private:
    struct ClassRecord {
        std::string name;
        std::vector<std::string> chain;
    };
    // The keys of a stored object: a dictionary read whole, or (binary archives) its entries where
    // they lie in the bytes, each value read the first time it is asked for, so that the keys an
    // object never asks for cost no copy.
    struct StoredKeys {
        const PlistDictionary* dictionary = nullptr;
        std::vector<plist_detail::DictionaryEntry> entries;
        // The entries' values, None until read.
        std::vector<PropertyList> values;
    };
    struct Frame {
        StoredKeys keys;
        std::string className;
        // Stored objects read from the bytes while this object was decoded, let go at its end.
        std::vector<std::uint64_t> loaded;
    };

    // Binary archives are read from their bytes one stored object at a time, each let go once it
    // was decoded, so memory follows the objects made rather than a tree of the whole archive.
    Status openBinary(std::span<const std::uint8_t> bytes);
    // Forgets what an earlier open decoded.
    void resetDecoding();
    std::uint64_t objectCount() const;
    // The object of the binary reader's that a uid (in range) names.
    std::uint64_t storedReference(std::uint64_t uid) const {
        return reader_->arrayReference(objectTable_, uid);
    }
    // The stored object of the uid (in range); null after a fault reading it.
    const PropertyList* storedObject(std::uint64_t uid);
    void releaseStoredObject(std::uint64_t uid);

    // The value under a key as stored (not escaped); null when absent or after a fault.
    const PropertyList* find(StoredKeys& keys, std::string_view storedKey);
    // The value under a key of the object being decoded (or of "$top").
    const PropertyList* lookup(std::string_view key);
    // An inline value, or the stored object an inline UID points at (for scalars read leniently).
    const PropertyList* lookupScalar(std::string_view key);
    // Adds a copy's size to the copy budget; false (a fault) once the budget is spent.
    bool chargeCopy(const PropertyList& stored);
    // A stored value as an archived value, charged to the copy budget.
    ArchivedValue copyStored(const PropertyList& stored);
    // The same for a value read for this one use, taken over rather than copied.
    ArchivedValue takeStored(PropertyList&& stored);
    // A long text or data of the binary reader's, read for its one use.
    ArchivedValue decodeLargeValue(std::uint64_t object);
    ArchivedValue decodeReference(std::uint64_t uid);
    ArchivedValue decodeClassedObject(std::uint64_t uid, StoredKeys keys);
    ArchivedValue decodeClassedObjectWith(std::uint64_t uid, StoredKeys& keys);
    // Key lists for the next stored object, and those of one decoded handed back: an archive of
    // thousands of objects would otherwise allocate and free two lists an object.
    StoredKeys takeSpareKeys();
    void giveBackKeys(StoredKeys& keys);
    const ClassRecord* classRecord(const PropertyList& reference);
    void failWrongType(std::string_view key, const char* expected, const ArchivedValue& found);
    template <typename T, typename Get>
    std::optional<T> decodeObjectOfKind(std::string_view key, const char* expected, Get get);
    template <class Value>
    Value decodeGeometryForKey(std::string_view key, Value (*fromString)(std::string_view),
                               std::optional<Value> (ArchivedValue::*fromValue)() const,
                               const char* expected);
    void failAt(std::string_view key, const std::string& message);

    const ArchiveClassRegistry& registry_;
    PropertyList archive_;
    const PlistArray* objects_ = nullptr;
    // Binary archives: the reader over the bytes (which outlive decoding), the object each uid
    // names, and the stored objects read so far and not let go.
    std::optional<plist_detail::BinaryPropertyListReader> reader_;
    plist_detail::BinaryPropertyListReader::ArrayReferences objectTable_;
    std::unordered_map<std::uint64_t, std::unique_ptr<PropertyList>> loaded_;
    const PlistDictionary* top_ = nullptr;
    std::vector<Frame> frames_;
    std::vector<StoredKeys> spareKeys_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Archivable>> decodedObjects_;
    std::unordered_map<std::uint64_t, ClassRecord> classRecords_;
    std::vector<std::uint8_t> collectionsInProgress_;
    std::uint64_t work_ = 0;
    // References met to objects made already.
    std::uint64_t madeReferences_ = 0;
    std::uint64_t workLimit_ = 0;
    // Collections and boxed values are copied at each reference: bytes copied so far and allowed.
    std::uint64_t copiedBytes_ = 0;
    std::uint64_t copyLimitBytes_ = 0;
    int depth_ = 0;
    std::string error_;
};

} // namespace vtl
