/*
 * Turns a keyed archive back into values and model objects, either from binary property list
 * bytes, read piece by piece as they are needed, or from a property list already in memory.
 * Opening checks the layout and sets "$top" and the limits on work and copying, and has to come
 * before any decoding. A decode call looks up its key in the innermost frame, or in "$top" when no
 * object is being decoded, and follows references through decodeReference. For a model object that
 * pushes a frame and runs initWithCoder, which calls back into the same decode methods. The first
 * fault is kept in error_; later lookups then find nothing, so a caller can decode straight
 * through and ask finishDecoding at the end.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/PropertyListBinaryCheck.h"
#include "platform/foundation/StringConcat.h"
#include "platform/foundation/TurnTakingThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vtl {
namespace {

using Kind = archive_format::BuiltinKind;

// Objects decoded between two looks at the interrupt signals: a few hundred keyframes at most, so
// that a read taking turns with the main thread gives its turn back within a frame or two.
constexpr std::uint64_t interruptCheckInterval = 256;
// Texts and data from this size on are read apart from the rest, and not copied again.
constexpr std::uint64_t largeValueBytes = std::uint64_t(1) << 20;
// The counting pass and decodeReference both stop with this text, unless an earlier fault has
// already been recorded.
constexpr const char* interruptedMessage = "the reading was interrupted";

// Gives a phrase that fits after "found " in a fault. The texts are literals, so the pointer stays
// valid however long it is kept.
const char* describePlist(const PropertyList& v) {
    switch (v.type()) {
    case PropertyList::Type::None:
        return "nothing";
    case PropertyList::Type::Dictionary:
        return "a dictionary";
    case PropertyList::Type::Array:
        return "an array";
    case PropertyList::Type::String:
        return "a string";
    case PropertyList::Type::Integer:
        return "an integer";
    case PropertyList::Type::Real:
        return "a real number";
    case PropertyList::Type::Boolean:
        return "a boolean";
    case PropertyList::Type::Date:
        return "a date";
    case PropertyList::Type::Data:
        return "data";
    case PropertyList::Type::Uid:
        return "an object reference";
    }
    // Reached only by a type outside the enumerators; with no default case above, a compiler can
    // still warn about a new type left out.
    return "an unknown value";
}

// The key as stored: one beginning with '$' takes another, apart from the archive's own keys. Only
// such a key is copied, into `storage`.
std::string_view storedKeyName(std::string_view key, std::string& storage) {
    // "name" comes back as it is, "$name" becomes "$$name". The result views either the caller's
    // key or `storage`, so both must outlive its use. The empty test comes first because front()
    // needs a character.
    if (key.empty() || key.front() != '$') return key;
    storage = concat({"$", key});
    return storage;
}

// Keeps the nesting counter right on every way out of a decode.
class DepthScope {
public:
    // Holds the counter by reference, so the counter must outlive the scope.
    explicit DepthScope(int& depth)
        : depth_(depth) {
        ++depth_;
    }
    ~DepthScope() { --depth_; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int& depth_;
};

// Rough size of a value once copied: its text and data, and a little for every value.
std::uint64_t copySizeBytes(const PropertyList& v) {
    // The dictionary {"ab": "cde"} counts 16 for itself, 2 for the key and 16 + 3 for the text, 37
    // in all. Nested values are added by recursion, as deep as the value nests.
    std::uint64_t size = 16;
    if (const std::string* s = v.stringValue()) size += s->size();
    if (const PlistBytes* d = v.dataValue()) size += d->size();
    if (const PlistArray* a = v.arrayValue())
        for (const PropertyList& item : *a)
            size += copySizeBytes(item);
    if (const PlistDictionary* d = v.dictionaryValue())
        for (const auto& [key, item] : *d)
            size += key.size() + copySizeBytes(item);
    return size;
}

} // namespace

KeyedUnarchiver::KeyedUnarchiver(const ArchiveClassRegistry& registry)
    : registry_(registry) {}

// Bytes that begin as a binary list and are within the size limit are read object by object
// through openBinary. Everything else is parsed whole first and then decoded from memory.
Status KeyedUnarchiver::open(std::span<const std::uint8_t> bytes) {
    // The length is tested before memcmp, so an input shorter than the six header bytes is not
    // read past its end.
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0 &&
        bytes.size() <= PropertyList::maximumInputBytes)
        return openBinary(bytes);
    Result<PropertyList> parsed = PropertyList::fromBytes(bytes);
    if (!parsed) {
        // Drops pointers that an earlier open may have set, since they belong to another archive.
        objects_ = nullptr;
        top_ = nullptr;
        fail("the keyed archive could not be read: " + parsed.error());
        return finishDecoding();
    }
    return openPropertyList(std::move(parsed).value());
}

// Clears what one archive's decoding has built up, so that uids of a new archive cannot meet
// objects or class records cached for another. error_ is left alone: an unarchiver that has failed
// stays failed when it is opened again. archive_ and collectionsInProgress_ are set by the two
// openers.
void KeyedUnarchiver::resetDecoding() {
    objects_ = nullptr;
    top_ = nullptr;
    reader_.reset();
    objectTable_ = {};
    loaded_.clear();
    frames_.clear();
    spareKeys_.clear();
    decodedObjects_.clear();
    classRecords_.clear();
    work_ = 0;
    copiedBytes_ = 0;
    depth_ = 0;
}

// Leaves objects_ null, which is how the other methods tell that objects must be fetched through
// reader_ instead of from a parsed table.
Status KeyedUnarchiver::openBinary(std::span<const std::uint8_t> bytes) {
    resetDecoding();
    auto unreadable = [this](const std::string& why) {
        fail("the keyed archive could not be read: " + why);
        return finishDecoding();
    };
    // Filled by the check below and used at the end to set the copy limit from the sizes found
    // there.
    plist_detail::BinaryCheckMeasures measures;
    if (Status checked = plist_detail::checkBinaryPropertyList(
            bytes, plist_detail::storedBinaryLimits(bytes.size(), PropertyList::maximumDepth), &measures);
        !checked)
        return unreadable(checked.error());
    Result<plist_detail::BinaryPropertyListReader> reader =
        plist_detail::BinaryPropertyListReader::open(bytes);
    if (!reader) return unreadable(reader.error());
    reader_.emplace(std::move(reader).value());
    // The outer dictionary without its object table, which stays in the bytes.
    const std::uint64_t outer = reader_->topObject();
    // A missing "$objects", or one that is not an array, leaves `references` empty and the key out
    // of the shallow dictionary. The table itself is not read here, only located.
    std::optional<std::uint64_t> objects = reader_->dictionaryReference(outer, "$objects");
    std::optional<plist_detail::BinaryPropertyListReader::ArrayReferences> references =
        objects ? reader_->arrayReferencesInPlace(*objects) : std::nullopt;
    PlistDictionary shallow;
    for (const char* key : {"$archiver", "$version", "$top"}) {
        if (std::optional<std::uint64_t> value = reader_->dictionaryReference(outer, key)) {
            Result<PropertyList> read = reader_->read(*value);
            if (!read) return unreadable(read.error());
            shallow.set(key, std::move(read).value());
        }
    }
    // Stands in for the table, so the layout is checked as for any archive.
    if (references) shallow.set("$objects", PropertyList(PlistArray(references->count == 0 ? 0 : 1)));
    // An outer value that is not a dictionary is replaced by an empty array, so that readLayout
    // still sees the wrong kind of value and not an empty dictionary.
    archive_ = reader_->isDictionary(outer) ? PropertyList(std::move(shallow)) : PropertyList(PlistArray());
    Result<archive_format::Layout> layout = archive_format::readLayout(archive_);
    if (!layout) {
        fail(layout.error());
        return finishDecoding();
    }
    // This relies on readLayout having refused an archive without "$objects": that is the case in
    // which `references` is empty.
    objectTable_ = *references;
    // Points into archive_, which must therefore stay unchanged while decoding goes on.
    top_ = layout->top;
    collectionsInProgress_.assign(objectTable_.count, 0);
    workLimit_ = archive_format::workLimit(objectTable_.count);
    // 64 MiB plus sixteen times the expanded size, with 16 bytes counted for each object as
    // copySizeBytes does. For 1,000 objects and 50,000 bytes that is 67,108,864 + 16 * (16,000 +
    // 50,000) = 68,164,864.
    copyLimitBytes_ =
        (std::uint64_t(64) << 20) + 16 * (16 * measures.expandedObjects + measures.expandedBytes);
    return finishDecoding();
}

// Counts entry 0 as well, so valid uids are those below this number. Before a successful open
// there is no table and the answer is 0, which puts every uid out of range.
std::uint64_t KeyedUnarchiver::objectCount() const {
    if (objects_) return objects_->size();
    return reader_ ? objectTable_.count : 0;
}

// Gives the table entry whole. The uid must already be known to be below objectCount, as it is not
// checked here. From the bytes an entry is read once and cached in loaded_; the pointer is good
// until releaseStoredObject drops it.
const PropertyList* KeyedUnarchiver::storedObject(std::uint64_t uid) {
    if (objects_) return &(*objects_)[static_cast<std::size_t>(uid)];
    if (auto it = loaded_.find(uid); it != loaded_.end()) return it->second.get();
    Result<PropertyList> read = reader_->read(storedReference(uid));
    if (!read) {
        fail("the keyed archive could not be read: " + read.error());
        return nullptr;
    }
    const PropertyList* stored =
        loaded_.emplace(uid, std::make_unique<PropertyList>(std::move(read).value())).first->second.get();
    // Noted in the frame of the object whose decoding caused the read, so the entry can be dropped
    // when that object is finished. An entry that was cached already stays with the frame that
    // first read it.
    if (!frames_.empty()) frames_.back().loaded.push_back(uid);
    return stored;
}

// A parsed table belongs to archive_ and has nothing to release. In the cache, erasing a uid that
// is not there does nothing, so releasing twice is harmless. Pointers from storedObject to this
// entry end here.
void KeyedUnarchiver::releaseStoredObject(std::uint64_t uid) {
    if (!objects_) loaded_.erase(uid);
}

// archive_ is replaced first because the layout's pointers lead into it; the reset right after
// drops the pointers into the previous one.
Status KeyedUnarchiver::openPropertyList(PropertyList archive) {
    archive_ = std::move(archive);
    resetDecoding();
    Result<archive_format::Layout> layout = archive_format::readLayout(archive_);
    if (!layout) {
        fail(layout.error());
        return finishDecoding();
    }
    objects_ = layout->objects;
    top_ = layout->top;
    // One flag for each table entry, indexed by uid; decodeClassedObjectWith uses them to notice a
    // collection that contains itself.
    collectionsInProgress_.assign(objects_->size(), 0);
    workLimit_ = archive_format::workLimit(objects_->size());
    copyLimitBytes_ = (std::uint64_t(64) << 20) + 16 * copySizeBytes(archive_);
    return finishDecoding();
}

// Walks the whole table without creating any object, so records that nothing refers to are counted
// too. Entries without a "$class" reference, and those whose class record cannot be read, are
// passed over without a fault.
Result<std::map<std::string, std::uint64_t, std::less<>>> KeyedUnarchiver::countObjectsByClass() {
    std::map<std::string, std::uint64_t, std::less<>> counts;
    if (failed()) return vtl::fail(error_);
    // Class names by the uid of their record; empty for one that cannot be read.
    std::unordered_map<std::uint64_t, std::string> names;
    // A class that cannot be read is remembered under an empty name, so its record is tried once
    // and not again for each of its objects. The returned reference stays good because
    // unordered_map does not move its elements when it grows.
    auto nameOf = [&](std::uint64_t classUid) -> const std::string& {
        if (auto it = names.find(classUid); it != names.end()) return it->second;
        std::string name;
        if (objects_) {
            if (Result<archive_format::ClassInfo> info =
                    archive_format::readClassRecord(*objects_, PropertyList(PlistUid{classUid})))
                name = std::move(info->name);
        } else if (classUid < objectTable_.count) {
            // Read straight from the bytes and not through storedObject, so nothing is left in the
            // cache and a bad record does not fail the archive.
            if (Result<PropertyList> record = reader_->read(storedReference(classUid)))
                if (Result<archive_format::ClassInfo> info =
                        archive_format::readClassRecordValue(record.value(), classUid))
                    name = std::move(info->name);
        }
        return names.emplace(classUid, std::move(name)).first->second;
    };
    // Which of the file's objects are the text "$class": the records share their key objects.
    std::vector<std::int8_t> classKeys;
    const std::uint64_t total = objectCount();
    // Starts at 1 because entry 0 is "$null".
    for (std::uint64_t uid = 1; uid < total; ++uid) {
        // Looks at the signals at uids 256, 512 and so on. An interruption is recorded as a fault,
        // so the unarchiver cannot be used for decoding afterwards.
        if (uid % interruptCheckInterval == 0 && interrupts::readingInterrupted()) {
            fail(interruptedMessage);
            return vtl::fail(error_);
        }
        std::optional<std::uint64_t> classUid;
        if (objects_) {
            const PropertyList* reference = (*objects_)[std::size_t(uid)].get("$class");
            if (std::optional<PlistUid> value = reference ? reference->uidValue() : std::nullopt)
                classUid = value->value;
        } else if (const std::uint64_t object = storedReference(uid); reader_->isDictionary(object)) {
            if (std::optional<std::uint64_t> reference =
                    reader_->dictionaryReference(object, "$class", classKeys))
                classUid = reader_->uidValue(*reference);
        }
        if (!classUid) continue;
        if (const std::string& name = nameOf(*classUid); !name.empty()) ++counts[name];
    }
    return counts;
}

// Only reports the state, so it may be asked at any time and more than once.
Status KeyedUnarchiver::finishDecoding() const {
    if (failed()) return vtl::fail(error_);
    return {};
}

// Outside any object a static empty string is returned, so that there is something to refer to.
// Otherwise the reference leads into the innermost frame and ends with it.
const std::string& KeyedUnarchiver::currentClassName() const {
    static const std::string none;
    return frames_.empty() ? none : frames_.back().className;
}

// The first fault is kept, since later ones are often only its consequences. An empty error_ means
// that nothing has failed, so an empty message is replaced by a general text.
void KeyedUnarchiver::fail(std::string message) {
    if (error_.empty())
        error_ = message.empty() ? "the keyed archive could not be decoded" : std::move(message);
}

// Puts the place before the message: key "width" of Shape: expected a number, found a string.
// Outside any object it reads: key "width" at the top, and so on.
void KeyedUnarchiver::failAt(std::string_view key, const std::string& message) {
    const std::string& owner = currentClassName();
    fail("key \"" + std::string(key) + "\"" + (owner.empty() ? std::string(" at the top") : " of " + owner) +
         ": " + message);
}

// For a model object the class name says more than its kind, so it replaces the general
// description.
void KeyedUnarchiver::failWrongType(std::string_view key, const char* expected, const ArchivedValue& found) {
    std::string foundText = ArchivedValue::describe(found.type());
    if (auto object = found.objectValue()) foundText = "an object of class " + object->archivedClassName();
    failAt(key, std::string("expected ") + expected + ", found " + foundText);
}

// Serves both forms of an object's keys: a whole dictionary, or entries whose values are still in
// the bytes and are read when first asked for. Null means that the key is absent or that its value
// could not be read; error_ tells the two apart.
const PropertyList* KeyedUnarchiver::find(StoredKeys& keys, std::string_view storedKey) {
    if (keys.dictionary) return keys.dictionary->find(storedKey);
    // The last of repeated keys holds, as when the dictionary is read whole.
    for (std::size_t i = keys.entries.size(); i-- > 0;) {
        if (keys.entries[i].key != storedKey) continue;
        // Sized once for all the entries, so reading another value later does not move those
        // already handed out by pointer.
        if (keys.values.empty()) keys.values.resize(keys.entries.size());
        PropertyList& value = keys.values[i];
        // None marks a slot that has not been read yet; a filled slot is returned without going
        // back to the bytes.
        if (value.type() == PropertyList::Type::None) {
            if (Status read = reader_->read(keys.entries[i].value, value); !read) {
                fail("the keyed archive could not be read: " + read.error());
                return nullptr;
            }
        }
        return &value;
    }
    return nullptr;
}

// After a fault every key looks absent, which makes the decode methods return their zero, empty or
// nil results without reading on.
const PropertyList* KeyedUnarchiver::lookup(std::string_view key) {
    if (failed() || !top_) return nullptr;
    std::string storage;
    const std::string_view stored = storedKeyName(key, storage);
    return frames_.empty() ? top_->find(stored) : find(frames_.back().keys, stored);
}

// Looks at the key alone and reads no value, so a key that holds a reference to nil still counts
// as present.
bool KeyedUnarchiver::containsValueForKey(std::string_view key) const {
    if (failed() || !top_) return false;
    std::string storage;
    const std::string_view stored = storedKeyName(key, storage);
    if (frames_.empty()) return top_->contains(stored);
    const StoredKeys& keys = frames_.back().keys;
    if (keys.dictionary) return keys.dictionary->contains(stored);
    return std::ranges::any_of(keys.entries,
                               [stored](const plist_detail::DictionaryEntry& e) { return e.key == stored; });
}

// A reference is followed only when it leads to a number or boolean. Otherwise the reference
// itself is returned, also for uid 0 and for one out of range, so the caller's fault says that it
// found an object reference.
const PropertyList* KeyedUnarchiver::lookupScalar(std::string_view key) {
    const PropertyList* v = lookup(key);
    if (!v) return nullptr;
    // A number written as an object (a boxed number) is accepted where a scalar is read.
    if (std::optional<PlistUid> uid = v->uidValue(); uid && uid->value != 0 && uid->value < objectCount()) {
        const PropertyList* stored = storedObject(uid->value);
        if (!stored) return nullptr;
        const auto t = stored->type();
        if (t == PropertyList::Type::Integer || t == PropertyList::Type::Real ||
            t == PropertyList::Type::Boolean)
            return stored;
    }
    return v;
}

// A missing key gives false without a fault. Numbers are accepted as well: 0 is false, anything
// else true.
bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) {
    const PropertyList* v = lookupScalar(key);
    if (!v) return false;
    if (auto b = v->boolValue()) return *b;
    if (auto i = v->integerValue()) return *i != 0;
    if (auto r = v->realValue()) return *r != 0;
    failAt(key, std::string("expected a boolean, found ") + describePlist(*v));
    return false;
}

std::int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key) {
    const PropertyList* v = lookupScalar(key);
    if (!v) return 0;
    if (auto i = v->integerValue()) return *i;
    if (auto b = v->boolValue()) return *b ? 1 : 0;
    // The bounds are -2^63, which fits, and 2^63, which does not, hence >= below and < above. The
    // cast is undefined outside them. Within them -2.7 gives -2.
    if (auto r = v->realValue()) {
        // Truncated toward zero, as integers read from reals are.
        if (std::isfinite(*r) && *r >= -9.2233720368547758e18 && *r < 9.2233720368547758e18)
            return static_cast<std::int64_t>(*r);
        // Infinities and values that are not a number end here too.
        failAt(key, "the number is out of the integer range");
        return 0;
    }
    failAt(key, std::string("expected an integer, found ") + describePlist(*v));
    return 0;
}

// Range-checked and not cut off: 3000000000 is above 2147483647, so it is a fault and gives 0.
// When decodeInt64ForKey has failed its 0 passes the check, and its fault stands.
std::int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key) {
    const std::int64_t v = decodeInt64ForKey(key);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        failAt(key, "the number " + std::to_string(v) + " is out of the 32-bit range");
        return 0;
    }
    return static_cast<std::int32_t>(v);
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) {
    const PropertyList* v = lookupScalar(key);
    if (!v) return 0;
    if (auto n = v->numberValue()) return *n;
    if (auto b = v->boolValue()) return *b ? 1 : 0;
    failAt(key, std::string("expected a number, found ") + describePlist(*v));
    return 0;
}

// Goes through the double form, so it accepts the same stored values and reports the same faults,
// and then rounds to float.
float KeyedUnarchiver::decodeFloatForKey(std::string_view key) {
    return static_cast<float>(decodeDoubleForKey(key));
}

// A missing key, a nil reference and data of no length all give empty bytes without a fault. A
// caller that must tell the first case apart can ask containsValueForKey.
PlistBytes KeyedUnarchiver::decodeBytesForKey(std::string_view key) {
    const PropertyList* v = lookup(key);
    if (!v) return {};
    if (const PlistBytes* d = v->dataValue()) return *d;
    if (v->uidValue()) {
        // Following the reference through decodeObjectForKey accepts both plain data in the table
        // and a classed data record.
        ArchivedValue value = decodeObjectForKey(key);
        if (value.isNil()) return {};
        if (const PlistBytes* d = value.dataValue()) return *d;
        failWrongType(key, "data", value);
        return {};
    }
    failAt(key, std::string("expected data, found ") + describePlist(*v));
    return {};
}

// Geometry is stored in its text form, inline or as a string object, or as a value object.
template <class Value>
Value KeyedUnarchiver::decodeGeometryForKey(std::string_view key, Value (*fromString)(std::string_view),
                                            std::optional<Value> (ArchivedValue::*fromValue)() const,
                                            const char* expected) {
    // Inline text is parsed at once; anything else is decoded as an object, which may be a value
    // record, read by the accessor given as `fromValue`, or a string, parsed by `fromString`. A
    // missing key or nil gives a value-initialised result without a fault.
    const PropertyList* v = lookup(key);
    if (!v) return {};
    if (const std::string* s = v->stringValue()) return fromString(*s);
    ArchivedValue value = decodeObjectForKey(key);
    if (auto p = (value.*fromValue)()) return *p;
    if (const std::string* s = value.stringValue()) return fromString(*s);
    if (!value.isNil()) failWrongType(key, expected, value);
    return {};
}

Point KeyedUnarchiver::decodePointForKey(std::string_view key) {
    return decodeGeometryForKey<Point>(key, pointFromString, &ArchivedValue::pointValue, "a point");
}

Size KeyedUnarchiver::decodeSizeForKey(std::string_view key) {
    return decodeGeometryForKey<Size>(key, sizeFromString, &ArchivedValue::sizeValue, "a size");
}

Rect KeyedUnarchiver::decodeRectForKey(std::string_view key) {
    return decodeGeometryForKey<Rect>(key, rectFromString, &ArchivedValue::rectValue, "a rectangle");
}

// A missing key and a reference to entry 0 both give nil.
ArchivedValue KeyedUnarchiver::decodeObjectForKey(std::string_view key) {
    const PropertyList* v = lookup(key);
    if (!v) return {};
    if (std::optional<PlistUid> uid = v->uidValue()) return decodeReference(uid->value);
    // Inline scalars are accepted as the objects they stand for.
    switch (v->type()) {
    case PropertyList::Type::String:
    case PropertyList::Type::Integer:
    case PropertyList::Type::Real:
    case PropertyList::Type::Boolean:
    case PropertyList::Type::Data:
    case PropertyList::Type::Date:
        return copyStored(*v);
    // Arrays and dictionaries are refused here: collections are expected behind a reference, as
    // classed records.
    default:
        failAt(key, std::string("expected an object reference, found ") + describePlist(*v));
        return {};
    }
}

// An object of one kind: nil gives nullopt, another kind is a fault.
template <typename T, typename Get>
std::optional<T> KeyedUnarchiver::decodeObjectOfKind(std::string_view key, const char* expected, Get get) {
    // `value` is local, so `get` may hand out something inside it and the content can be moved
    // from there. Nil covers a missing key, a nil reference and a decode that has failed.
    ArchivedValue value = decodeObjectForKey(key);
    if (value.isNil()) return std::nullopt;
    if (auto found = get(value)) return std::optional<T>(std::move(*found));
    failWrongType(key, expected, value);
    return std::nullopt;
}

std::optional<std::string> KeyedUnarchiver::decodeStringForKey(std::string_view key) {
    return decodeObjectOfKind<std::string>(key, "a string", [](ArchivedValue& v) { return v.stringValue(); });
}

std::optional<double> KeyedUnarchiver::decodeNumberForKey(std::string_view key) {
    return decodeObjectOfKind<double>(key, "a number", [](ArchivedValue& v) { return v.numberValue(); });
}

std::optional<PlistDate> KeyedUnarchiver::decodeDateForKey(std::string_view key) {
    return decodeObjectOfKind<PlistDate>(key, "a date", [](ArchivedValue& v) { return v.dateValue(); });
}

std::optional<ArchivedColor> KeyedUnarchiver::decodeColorForKey(std::string_view key) {
    return decodeObjectOfKind<ArchivedColor>(key, "a colour",
                                             [](ArchivedValue& v) { return v.colorValue(); });
}

std::optional<ArchivedFont> KeyedUnarchiver::decodeFontForKey(std::string_view key) {
    return decodeObjectOfKind<ArchivedFont>(key, "a font", [](ArchivedValue& v) { return v.fontValue(); });
}

std::optional<ArchivedImage> KeyedUnarchiver::decodeImageForKey(std::string_view key) {
    return decodeObjectOfKind<ArchivedImage>(key, "an image",
                                             [](ArchivedValue& v) { return v.imageValue(); });
}

// Gives up this unarchiver's hold on the objects it made; those shared elsewhere live on. A later
// reference to one of them would no longer find it and would make a second object.
void KeyedUnarchiver::releaseMadeObjects() {
    std::uint64_t released = 0;
    for (auto it = decodedObjects_.begin(); it != decodedObjects_.end();) {
        it = decodedObjects_.erase(it);
        // Called for its effect of giving the turn back during a long release. The answer is not
        // used, because the release has to run to its end either way.
        if (++released % interruptCheckInterval == 0) interrupts::readingInterrupted();
    }
}

std::optional<ArchivedArray> KeyedUnarchiver::decodeArrayForKey(std::string_view key) {
    return decodeObjectOfKind<ArchivedArray>(key, "an array",
                                             [](ArchivedValue& v) { return v.arrayValue(); });
}

std::optional<ArchivedDictionary> KeyedUnarchiver::decodeDictionaryForKey(std::string_view key) {
    return decodeObjectOfKind<ArchivedDictionary>(key, "a dictionary",
                                                  [](ArchivedValue& v) { return v.dictionaryValue(); });
}

// The number wins, and the flag is read only when there is none. A number of 5 gives Present with
// 5, no number and a flag of YES gives Absent, and with neither the state keeps its initial value.
KeyedUnarchiver::OptionalNumber KeyedUnarchiver::decodeOptionalNumber(std::string_view numberKey,
                                                                      std::string_view absentFlagKey) {
    OptionalNumber out;
    if (std::optional<double> n = decodeNumberForKey(numberKey)) {
        out.state = OptionalNumberState::Present;
        out.value = *n;
    } else if (decodeBoolForKey(absentFlagKey)) {
        out.state = OptionalNumberState::Absent;
    }
    return out;
}

// Each class record is parsed once and then found by its uid, since many objects share one. Null
// means that a fault has been recorded.
const KeyedUnarchiver::ClassRecord* KeyedUnarchiver::classRecord(const PropertyList& reference) {
    const std::optional<PlistUid> uid = reference.uidValue();
    if (uid) {
        if (auto it = classRecords_.find(uid->value); it != classRecords_.end()) return &it->second;
    }
    // Starts as the fault for a "$class" that is not a reference, which stands in the binary case
    // when no branch below replaces it.
    Result<archive_format::ClassInfo> info = vtl::fail("an object's \"$class\" is not a reference");
    if (objects_) {
        info = archive_format::readClassRecord(*objects_, reference);
    } else if (uid && (uid->value == 0 || uid->value >= objectCount())) {
        info = vtl::fail("an object's \"$class\" refers to a missing class record");
    } else if (uid) {
        const PropertyList* record = storedObject(uid->value);
        if (!record) return nullptr;
        info = archive_format::readClassRecordValue(*record, uid->value);
    }
    if (!info) {
        fail("the keyed archive is damaged: " + info.error());
        return nullptr;
    }
    // By now uid is set: the binary branches need one to succeed, and for a parsed table
    // readClassRecord is relied on to refuse anything that is not a reference.
    auto [it, inserted] =
        classRecords_.emplace(uid->value, ClassRecord{std::move(info->name), std::move(info->chain)});
    return &it->second;
}

// Charged before the copy is made, and again for every copy: a text of 1,000 bytes referred to 500
// times costs 500 * 1,016 = 508,000. The total grows over the whole decoding, so a small file
// cannot unfold into an enormous result.
bool KeyedUnarchiver::chargeCopy(const PropertyList& stored) {
    copiedBytes_ += copySizeBytes(stored);
    if (copiedBytes_ <= copyLimitBytes_) return true;
    fail("the keyed archive describes too large an object graph");
    return false;
}

// For values that stay where they are, in the archive or in the cache, and are needed there again.
ArchivedValue KeyedUnarchiver::copyStored(const PropertyList& stored) {
    if (!chargeCopy(stored)) return {};
    return ArchivedValue::fromPropertyList(stored);
}

// For a value read for one use and owned by the caller, which can be given up instead of copied.
// It is charged like a copy, so the limit does not depend on the way a value was read.
ArchivedValue KeyedUnarchiver::takeStored(PropertyList&& stored) {
    if (!chargeCopy(stored)) return {};
    return ArchivedValue::fromPropertyList(std::move(stored));
}

ArchivedValue KeyedUnarchiver::decodeLargeValue(std::uint64_t object) {
    // Needs some value to start with, because the real one is assigned inside the block below.
    Result<PropertyList> read = vtl::fail("the value was not read");
    {
        // Copying a long text or data out of the bytes touches nothing but them: a read taking
        // turns with the main thread does it beside the main thread.
        TurnTakingThread::OwnDataStretch ownData;
        read = reader_->read(object);
    }
    // Checked after the block has ended, since fail writes to this object and the block must touch
    // nothing but the bytes.
    if (!read) {
        fail("the keyed archive could not be read: " + read.error());
        return {};
    }
    // Read for this one use, never cached: its bytes are taken over, not copied again.
    return takeStored(std::move(read).value());
}

// The one way from a uid to a value. Only model objects are remembered, so two references to one
// give the same object, while strings and collections are decoded anew at each reference.
ArchivedValue KeyedUnarchiver::decodeReference(std::uint64_t uid) {
    if (failed() || (!objects_ && !reader_)) return {};
    if (uid == 0) return {};
    // With 5 entries the valid uids are 0 to 4, and 5 is a fault.
    if (uid >= objectCount()) {
        fail("the keyed archive is damaged: a reference points at object " + std::to_string(uid) + " of " +
             std::to_string(objectCount()));
        return {};
    }
    // Looked up before work_ is counted, so further references to a finished object do not use up
    // the work limit. An object still inside its initWithCoder is found here too, which is what
    // lets cycles end.
    if (auto it = decodedObjects_.find(uid); it != decodedObjects_.end()) {
        // Each costs little, but a list of tens of thousands of objects made already reaches the
        // check now and then too.
        if (++madeReferences_ % interruptCheckInterval == 0 && interrupts::readingInterrupted()) {
            fail(interruptedMessage);
            return {};
        }
        return ArchivedValue(it->second);
    }
    // Counts decodes and not table entries: a collection reached by many paths is charged on each
    // of them, along with its contents.
    if (++work_ > workLimit_) {
        fail("the keyed archive describes too large an object graph");
        return {};
    }
    // A process asked to end stops a long read at once, however large the archive.
    if (work_ % interruptCheckInterval == 0 && interrupts::readingInterrupted()) {
        fail(interruptedMessage);
        return {};
    }
    // Lives until this call returns, so it also covers the nested decodes made from collections
    // and from initWithCoder.
    DepthScope scope(depth_);
    if (depth_ > maximumDepth) {
        fail("the keyed archive is nested too deeply");
        return {};
    }
    // From the bytes, large values, plain values and dictionaries with easily listed keys are
    // taken directly. What is left goes through storedObject below.
    if (!objects_) {
        const std::uint64_t object = storedReference(uid);
        // From 1,048,576 bytes on, a value goes this way and does not enter the cache.
        if (reader_->bodyBytes(object) >= largeValueBytes) return decodeLargeValue(object);
        // A text or number is read for its one use, not kept for others.
        if (reader_->isPlainValue(object)) {
            PropertyList value;
            if (Status read = reader_->read(object, value); !read) {
                fail("the keyed archive could not be read: " + read.error());
                return {};
            }
            return takeStored(std::move(value));
        }
        // An object's keys stay in the bytes; only those it asks for are read.
        StoredKeys keys = takeSpareKeys();
        if (reader_->plainDictionaryEntries(object, keys.entries) &&
            std::ranges::any_of(keys.entries,
                                [](const plist_detail::DictionaryEntry& e) { return e.key == "$class"; }))
            return decodeClassedObject(uid, std::move(keys));
        // Not a classed object in this form, so the buffers are free again and the entry is read
        // whole below.
        giveBackKeys(keys);
    }
    const PropertyList* storedPointer = storedObject(uid);
    if (!storedPointer) return {};
    const PropertyList& stored = *storedPointer;
    switch (stored.type()) {
    case PropertyList::Type::String:
    case PropertyList::Type::Integer:
    case PropertyList::Type::Real:
    case PropertyList::Type::Boolean:
    case PropertyList::Type::Data:
    case PropertyList::Type::Date:
        return copyStored(stored);
    case PropertyList::Type::Dictionary:
        // These keys point into the stored entry, which therefore must not be released until the
        // object is decoded.
        if (stored.get("$class"))
            return decodeClassedObject(uid, StoredKeys{stored.dictionaryValue(), {}, {}});
        break;
    default:
        break;
    }
    fail("the keyed archive is damaged: object " + std::to_string(uid) + " is " + describePlist(stored) +
         " without a class");
    return {};
}

// Reuses the buffers of an object already finished, so that a long run of objects does not
// allocate anew for each. What comes out is empty, as giveBackKeys cleared it.
KeyedUnarchiver::StoredKeys KeyedUnarchiver::takeSpareKeys() {
    if (spareKeys_.empty()) return {};
    StoredKeys keys = std::move(spareKeys_.back());
    spareKeys_.pop_back();
    return keys;
}

void KeyedUnarchiver::giveBackKeys(StoredKeys& keys) {
    // As many as objects nest, at most: one decoding waits on another only within it.
    constexpr std::size_t kept = 64;
    // Keys without buffers, such as those that only point at a dictionary or were moved into a
    // frame, are not worth keeping.
    if (keys.entries.capacity() == 0 && keys.values.capacity() == 0) return;
    if (spareKeys_.size() >= kept) return;
    // Must be cleared, as find would otherwise look in the old dictionary and ignore the entries
    // of the next object.
    keys.dictionary = nullptr;
    // clear keeps the capacity, which is the point of storing the buffers.
    keys.entries.clear();
    keys.values.clear();
    spareKeys_.push_back(std::move(keys));
}

// Keeps the return of the buffers in one place, whichever of the many ways out the decoding takes.
// For a model object they have moved into its frame and are given back from there.
ArchivedValue KeyedUnarchiver::decodeClassedObject(std::uint64_t uid, StoredKeys keys) {
    ArchivedValue decoded = decodeClassedObjectWith(uid, keys);
    giveBackKeys(keys);
    return decoded;
}

ArchivedValue KeyedUnarchiver::decodeClassedObjectWith(std::uint64_t uid, StoredKeys& keys) {
    // Both callers have already seen "$class" among the keys, so null here means that reading it
    // failed and the fault is recorded.
    const PropertyList* classReference = find(keys, "$class");
    if (!classReference) return {};
    const ClassRecord* record = classRecord(*classReference);
    if (!record) return {};
    // A copy of its own, because decoding nested objects adds to classRecords_ while the name is
    // still in use.
    const std::string className = record->name;
    // Returns nil, so that a case can record its fault and leave in one statement.
    auto damaged = [&](const std::string& what) {
        fail("the keyed archive is damaged: " + className + " object " + std::to_string(uid) + " " + what);
        return ArchivedValue();
    };
    // Elements of a collection given as a list of references.
    auto references = [&](const char* key, ArchivedArray& out) -> bool {
        const PropertyList* list = find(keys, key);
        // A missing list counts as an empty collection, not as damage.
        if (!list) return true;
        const PlistArray* items = list->arrayValue();
        if (!items) {
            damaged(std::string("has a damaged \"") + key + "\" list");
            return false;
        }
        out.reserve(items->size());
        for (const PropertyList& item : *items) {
            std::optional<PlistUid> ref = item.uidValue();
            if (!ref) {
                damaged(std::string("has a non-reference in \"") + key + "\"");
                return false;
            }
            // Nil elements are kept in their place, so positions still match between a
            // dictionary's keys and its values.
            out.push_back(decodeReference(ref->value));
            if (failed()) return false;
        }
        return true;
    };
    // A value stored inline or behind a reference.
    auto field = [&](const char* key) -> ArchivedValue {
        // A missing key gives nil without a fault; each case below decides whether that is damage.
        const PropertyList* v = find(keys, key);
        if (!v) return {};
        if (std::optional<PlistUid> ref = v->uidValue()) return decodeReference(ref->value);
        return copyStored(*v);
    };

    std::uint8_t& inProgress = collectionsInProgress_[static_cast<std::size_t>(uid)];
    switch (archive_format::builtinKind(className)) {
    case Kind::Array:
    case Kind::Set: {
        // Collections are not entered in decodedObjects_, so without this flag one that contains
        // itself would be entered again and again until the depth limit. An array with uid 5 that
        // lists 5 fails here; one that lists 7 twice is fine, because the flag of 7 is cleared
        // between the two. Sets come out as arrays too, with repeated elements kept.
        if (inProgress) return damaged("contains itself");
        inProgress = 1;
        ArchivedArray items;
        const bool ok = references("NS.objects", items);
        // Cleared before the result is looked at, so it does not stay set after a fault.
        collectionsInProgress_[static_cast<std::size_t>(uid)] = 0;
        if (!ok) return {};
        return ArchivedValue(std::move(items));
    }
    case Kind::Dictionary: {
        if (inProgress) return damaged("contains itself");
        inProgress = 1;
        // Hides the parameter `keys` from here on; the `references` lambda still reads the
        // object's own keys, as it captured the outer name.
        ArchivedArray keys, values;
        const bool ok = references("NS.keys", keys) && references("NS.objects", values);
        collectionsInProgress_[static_cast<std::size_t>(uid)] = 0;
        if (!ok) return {};
        // Checked before pairing, since the loop below indexes the values by the position of the
        // key.
        if (keys.size() != values.size()) return damaged("has different numbers of keys and values");
        ArchivedDictionary out;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Keys may be any object in the archive, but the result is keyed by text, so others
            // are refused.
            const std::string* k = keys[i].stringValue();
            if (!k) return damaged("has a key that is not text");
            out.set(*k, std::move(values[i]));
        }
        return ArchivedValue(std::move(out));
    }
    case Kind::String: {
        ArchivedValue s = field("NS.string");
        if (!s.stringValue()) return damaged("holds no text");
        return s;
    }
    case Kind::Data: {
        ArchivedValue d = field("NS.data");
        if (!d.dataValue()) return damaged("holds no data");
        return d;
    }
    case Kind::Date: {
        // Must be an inline number, as a reference is not followed here. It is passed on as
        // stored, without conversion.
        const PropertyList* t = find(keys, "NS.time");
        std::optional<double> seconds = t ? t->numberValue() : std::nullopt;
        if (!seconds) return damaged("holds no time");
        return ArchivedValue(PlistDate{*seconds});
    }
    case Kind::Value: {
        const PropertyList* special = find(keys, "NS.special");
        const std::optional<std::int64_t> kind = special ? special->integerValue() : std::nullopt;
        // The kind selects which key holds the text. A missing kind is an empty optional, which
        // equals none of the three, and so is refused like an unknown one.
        const char* key = kind == archive_format::specialPoint  ? "NS.pointval"
                          : kind == archive_format::specialSize ? "NS.sizeval"
                          : kind == archive_format::specialRect ? "NS.rectval"
                                                                : nullptr;
        if (!key) return damaged("holds a kind of value that is not supported");
        ArchivedValue text = field(key);
        const std::string* s = text.stringValue();
        if (!s) return damaged("holds no value text");
        if (kind == archive_format::specialPoint) return ArchivedValue(pointFromString(*s));
        if (kind == archive_format::specialSize) return ArchivedValue(sizeFromString(*s));
        return ArchivedValue(rectFromString(*s));
    }
    case Kind::Color: {
        const PropertyList* spaceValue = find(keys, "NSColorSpace");
        const std::optional<std::int64_t> space = spaceValue ? spaceValue->integerValue() : std::nullopt;
        // Spaces 1 and 2 read "NSRGB", 3 and 4 read "NSWhite"; the odd ones become calibrated and
        // the even ones device colours. Space 3 is thus a grey read from "NSWhite" and given as
        // calibrated RGB.
        if (space == 1 || space == 2 || space == 3 || space == 4) {
            const bool gray = *space >= 3;
            ArchivedValue components = field(gray ? "NSWhite" : "NSRGB");
            const PlistBytes* text = components.dataValue();
            // Grey colours become the matching RGB space.
            const int rgbSpace =
                (*space == 1 || *space == 3) ? ArchivedColor::calibratedRgb : ArchivedColor::deviceRgb;
            std::optional<ArchivedColor> color =
                text ? archive_format::parseColorComponents(*text, gray, rgbSpace) : std::nullopt;
            if (!color) return damaged("holds no readable colour components");
            return ArchivedValue(*color);
        }
        return damaged("uses a colour space that is not supported");
    }
    case Kind::Font: {
        ArchivedValue name = field("NSName");
        // The size must be inline, while the name may also be a reference to a string.
        const PropertyList* size = find(keys, "NSSize");
        const std::optional<double> points = size ? size->numberValue() : std::nullopt;
        if (!name.stringValue() || !points) return damaged("holds no font name and size");
        return ArchivedValue(ArchivedFont{*name.stringValue(), *points});
    }
    case Kind::Image: {
        ArchivedValue png = field("NSImagePNGData");
        // Only the presence of data is checked; whether the bytes form an image is not looked at
        // here.
        if (!png.dataValue()) return damaged("holds no image data");
        return ArchivedValue(ArchivedImage{*png.dataValue()});
    }
    // An ordinary nil, not a fault.
    case Kind::Null:
        return {};
    case Kind::Number:
        // Numbers are stored as plain numbers; a classed record is not a form this reader knows.
        return damaged("is stored in a form that is not supported");
    case Kind::None:
        break;
    }

    // Any name that is not a built-in kind is looked up in the registry, so a model class has to
    // be registered before an archive with its objects is decoded.
    std::shared_ptr<Archivable> object = registry_.create(className);
    if (!object) {
        fail(registry_.contains(className)
                 ? "the archived class \"" + className + "\" cannot be created"
                 : "the archive holds an object of unknown class \"" + className + "\"");
        return {};
    }
    // Registered before its keys are read, so references back to it resolve to this object.
    decodedObjects_.emplace(uid, object);
    // From here on lookups go to this object's keys. They are moved into the frame, so the
    // parameter must not be read afterwards.
    frames_.push_back(Frame{std::move(keys), className, {}});
    // Decode calls made in here come back through decodeReference and push and pop frames of their
    // own, so the last frame is this object's again afterwards. An object that refers back to this
    // one receives it before it is fully initialised.
    object->initWithCoder(*this);
    // Taken out before the frame is popped, as the list would be lost with it.
    const std::vector<std::uint64_t> loaded = std::move(frames_.back().loaded);
    giveBackKeys(frames_.back().keys);
    frames_.pop_back();
    // What this object's decoding read is done with, and so is its own record: it is decoded once.
    for (std::uint64_t done : loaded)
        releaseStoredObject(done);
    releaseStoredObject(uid);
    // A fault anywhere among the object's keys gives nil, so a half-read object is not returned as
    // if it were complete.
    if (failed()) return {};
    return ArchivedValue(std::move(object));
}

} // namespace vtl
