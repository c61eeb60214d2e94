/*
 * Turns a graph of model objects into a flat list of records that refer to one another by uid, and
 * wraps it in the archive's outer dictionary. encodeObject asks for a value's uid, which writes
 * the value if it is new; an object's encodeWithCoder calls back into the same encode methods
 * while the stack names the open record. An archiver either packs the records for writing or feeds
 * them to a counter without keeping them. The first failure stays in error_ and silences later
 * encoding until a finish method, which may succeed once, reports it.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/BinaryObjectCounter.h"
#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/PropertyListBinaryWriter.h"
#include "platform/foundation/StringConcat.h"

namespace vtl {
namespace {

// Bounds the recursion. Depth starts at the number of open objects and grows by one for each
// container entered, so both kinds of nesting count.
constexpr std::size_t maximumEncodeDepth = 512;
// Records between two looks at the cancellation: few enough that a save taking turns with the
// main thread, whose turns end only at a look, holds it no longer than a few frames.
constexpr std::uint64_t recordsPerCancellationCheck = 512;

// Keys beginning with "$" would collide with the layout's own keys; they get one more "$".
std::string escapedKey(std::string_view key) {
    // "$class" becomes "$$class". An empty key passes unchanged, and must be tested first because
    // front() needs a character.
    if (!key.empty() && key.front() == '$') return concat({"$", key});
    return std::string(key);
}

PropertyList uidList(const std::vector<std::uint64_t>& uids) {
    PlistArray items;
    items.reserve(uids.size());
    for (std::uint64_t uid : uids)
        items.emplace_back(PlistUid{uid});
    return PropertyList(std::move(items));
}

} // namespace

KeyedArchiver::KeyedArchiver(const ArchiveClassRegistry& registry)
    : KeyedArchiver(ArchivePurpose::Write, registry) {}

KeyedArchiver::KeyedArchiver(ArchivePurpose purpose, const ArchiveClassRegistry& registry)
    : registry_(registry) {
    // The counter must exist before the first appendObject, which works differently when counting.
    if (purpose == ArchivePurpose::Count) counter_ = std::make_unique<plist_detail::BinaryObjectCounter>();
    // Takes uid 0, which the reference methods return for nil and on failure, so it must stay the
    // first object.
    appendObject(PropertyList(std::string(archive_format::nullMarker)));
}

KeyedArchiver::~KeyedArchiver() = default;

Result<PlistBytes> KeyedArchiver::archivedData(const std::shared_ptr<Archivable>& root,
                                               const ArchiveClassRegistry& registry) {
    KeyedArchiver archiver(registry);
    // A null root becomes nil and is archived as uid 0. Errors are not tested here, since
    // finishEncoding returns the first one.
    archiver.encodeObject(rootKey, ArchivedValue(root));
    return archiver.finishEncoding();
}

// The dictionary that receives the next key: that of the innermost open object, or the top level's
// when no object is open.
PlistDictionary& KeyedArchiver::current() {
    return stack_.empty() ? top_ : stack_.back().second;
}

void KeyedArchiver::put(std::string_view key, PropertyList value) {
    if (finished_ || failed()) return;
    // Counting, a record's keys and values are numbered as they come; the record is not kept.
    if (counting() && !stack_.empty()) {
        // Only a "$" key is copied to be escaped; others are counted straight from the caller's
        // text. Top-level entries do not come here: they are kept in top_ in both modes, and
        // finishCounting counts them together.
        Status counted = !key.empty() && key.front() == '$' ? counter_->addEntry(escapedKey(key), value)
                                                            : counter_->addEntry(key, value);
        if (!counted) fail(counted.error());
        return;
    }
    current().set(escapedKey(key), std::move(value));
}

void KeyedArchiver::countValue(const PropertyList& value) {
    if (Status counted = counter_->add(value); !counted) fail(counted.error());
}

void KeyedArchiver::countEntry(std::string_view key, const PropertyList& value) {
    if (Status counted = counter_->addEntry(key, value); !counted) fail(counted.error());
}

void KeyedArchiver::countReference(std::uint64_t uid) {
    if (Status counted = counter_->addReference(uid); !counted) fail(counted.error());
}

// A built-in record's dictionary with its class, its own entries counted after it; as `classed`
// lays it out, without making it.
void KeyedArchiver::countClassedRecord(const char* className) {
    counter_->addDictionary();
    // On the first use of the class this also appends its description, which takes the next uid.
    countEntry("$class", PropertyList(PlistUid{classReference(className)}));
}

// An entry whose value is an array of references, counted after it.
void KeyedArchiver::countKeyedArray(std::string_view key) {
    if (Status counted = counter_->addKey(key); !counted) fail(counted.error());
    counter_->addArray();
}

// Returns the new object's uid, its index in "$objects". A None value reserves the number until
// setObject supplies the contents. When writing, objects_ holds one packed offset for each uid.
std::uint64_t KeyedArchiver::appendObject(const PropertyList& value) {
    if (counting()) {
        // A slot reserved for a value set later is counted then.
        if (value.type() != PropertyList::Type::None) countValue(value);
        return countedObjects_++;
    }
    objects_.push_back(packed_.append(value));
    return objects_.size() - 1;
}

// Counting ignores the uid, as appendObject gave it out and left the value uncounted. Writing
// packs the value and points the reserved slot to it.
void KeyedArchiver::setObject(std::uint64_t uid, const PropertyList& value) {
    if (counting()) {
        countValue(value);
        return;
    }
    objects_[static_cast<std::size_t>(uid)] = packed_.append(value);
}

// This and the other plain encoders store the value inside the open record, without a uid of its
// own or a step towards the record limit.
void KeyedArchiver::encodeBool(std::string_view key, bool value) {
    put(key, PropertyList(value));
}
void KeyedArchiver::encodeInt32(std::string_view key, std::int32_t value) {
    put(key, PropertyList(value));
}
void KeyedArchiver::encodeInt64(std::string_view key, std::int64_t value) {
    put(key, PropertyList(value));
}
void KeyedArchiver::encodeFloat(std::string_view key, float value) {
    // Widening is exact, so a reader that narrows the double gets the same float back: 0.1f is
    // stored as about 0.10000000149.
    put(key, PropertyList(static_cast<double>(value)));
}
void KeyedArchiver::encodeDouble(std::string_view key, double value) {
    put(key, PropertyList(value));
}

void KeyedArchiver::encodeBytes(std::string_view key, std::span<const std::uint8_t> bytes) {
    put(key, PropertyList::data(bytes));
}

// Geometry given directly is stored as text in the open record, unlike a Point passed to
// encodeObject, which becomes a separate NSValue record.
void KeyedArchiver::encodePoint(std::string_view key, Point value) {
    put(key, PropertyList(stringFromPoint(value)));
}
void KeyedArchiver::encodeSize(std::string_view key, Size value) {
    put(key, PropertyList(stringFromSize(value)));
}
void KeyedArchiver::encodeRect(std::string_view key, const Rect& value) {
    put(key, PropertyList(stringFromRect(value)));
}

void KeyedArchiver::encodeObject(std::string_view key, const ArchivedValue& value) {
    if (finished_ || failed()) return;
    // The value gets its uid, and is written if new, before the key is put. On failure the uid is
    // 0 and put drops the entry.
    const std::uint64_t uid = referenceFor(value, static_cast<int>(stack_.size()));
    put(key, PropertyList(PlistUid{uid}));
}

// There is no shared pointer to retain here, so the caller must keep the object alive until the
// archive is finished: objects are recognised by address, and a new one at a freed address would
// be taken for the old.
void KeyedArchiver::encodeObject(std::string_view key, const Archivable* object) {
    if (finished_ || failed()) return;
    const std::uint64_t uid = referenceForObject(object, nullptr, static_cast<int>(stack_.size()));
    put(key, PropertyList(PlistUid{uid}));
}

// Refers to an object without causing it to be written. If something else writes it, before or
// after this call, the key gets its uid; otherwise the key stays nil.
void KeyedArchiver::encodeConditionalObject(std::string_view key, const Archivable* object) {
    if (finished_ || failed()) return;
    if (object) {
        if (auto it = objectUids_.find(object); it != objectUids_.end()) {
            put(key, PropertyList(PlistUid{it->second}));
            return;
        }
        if (counting() && !stack_.empty()) {
            // The key is counted now and its reference at the end, when it is known whether the
            // object got a uid.
            if (Status counted = counter_->addKey(escapedKey(key)); !counted) fail(counted.error());
            countedConditionals_.push_back(object);
            return;
        }
        // Remembers which record holds the key. The uid 0 put below keeps the key's place until
        // packArchive replaces it.
        conditionals_.push_back({stack_.empty() ? topHolder : stack_.back().first, escapedKey(key), object});
    }
    put(key, PropertyList(PlistUid{0}));
}

void KeyedArchiver::encodeOptionalNumber(std::string_view numberKey, std::string_view absentFlagKey,
                                         std::optional<double> value) {
    // One of the two keys is written, not both: 2.5 becomes a real number with its own uid under
    // numberKey, while nullopt sets absentFlagKey to true and leaves numberKey out.
    if (value)
        encodeObject(numberKey, ArchivedValue(*value));
    else
        encodeBool(absentFlagKey, true);
}

void KeyedArchiver::setRecordLimit(std::uint64_t records, std::string message) {
    // The limit is inclusive: with 3, the third record passes and the fourth fails. Records
    // counted before this call still count.
    recordLimit_ = records;
    recordLimitMessage_ = std::move(message);
}

void KeyedArchiver::setCancellation(std::function<bool()> cancelled, std::string message) {
    cancelled_ = std::move(cancelled);
    cancelledMessage_ = std::move(message);
}

bool KeyedArchiver::cancelledNow() {
    // An unset callback means that nothing is cancelled. A true answer becomes an ordinary
    // failure, so callers stop as they do for an error.
    if (!cancelled_ || !cancelled_()) return false;
    fail(cancelledMessage_);
    return true;
}

bool KeyedArchiver::countRecord() {
    if (++records_ > recordLimit_) {
        fail(recordLimitMessage_);
        return false;
    }
    // The callback is asked at records 512, 1024 and so on; for those between, the left side is
    // true and the right is skipped.
    return records_ % recordsPerCancellationCheck != 0 || !cancelledNow();
}

void KeyedArchiver::fail(std::string message) {
    // Later errors are dropped. An empty message gets a default text, because an empty error_
    // stands for no failure.
    if (error_.empty()) error_ = message.empty() ? "the archive could not be written" : std::move(message);
}

std::uint64_t KeyedArchiver::classReference(std::string_view className) {
    // Looked up before the chain is made: every record asks for its class.
    if (auto it = classUids_.find(className); it != classUids_.end()) return it->second;
    // Built-in names take their chain from the archive format, so a registration under such a name
    // does not alter it.
    return classReference(className,
                          archive_format::builtinKind(className) != archive_format::BuiltinKind::None
                              ? archive_format::builtinChain(className)
                              : registry_.classChain(className));
}

std::uint64_t KeyedArchiver::classReference(std::string_view className,
                                            const std::vector<std::string>& chain) {
    if (auto it = classUids_.find(className); it != classUids_.end()) return it->second;
    PlistArray classes;
    for (const std::string& name : chain)
        classes.emplace_back(name);
    // The description is an object with its own uid, made once for each name. For B under A,
    // "$classes" lists B, A, NSObject and "$classname" is B.
    const std::uint64_t uid = appendObject(PropertyList::dictionary(
        {{"$classes", PropertyList(std::move(classes))}, {"$classname", std::string(className)}}));
    classUids_.emplace(std::string(className), uid);
    return uid;
}

std::uint64_t KeyedArchiver::referenceForObject(const Archivable* object,
                                                const std::shared_ptr<Archivable>* owner, int depth) {
    if (!object || failed()) return 0;
    // Tested before the record is counted, so an object referenced ten times is still one record.
    if (auto it = objectUids_.find(object); it != objectUids_.end()) return it->second;
    // Depth also includes containers, which open no stack entry.
    if (stack_.size() >= maximumEncodeDepth || depth >= static_cast<int>(maximumEncodeDepth)) {
        fail("the object graph is nested too deeply to be archived");
        return 0;
    }
    const std::string className = object->archivedClassName();
    if (className.empty() || className.front() == '$') {
        fail("an object has no usable archived class name");
        return 0;
    }
    if (!countRecord()) return 0;
    // The slot is reserved before the keys are written so references back to this object (cycles)
    // resolve to it.
    const std::uint64_t uid = appendObject(PropertyList());
    // Entered before encodeWithCoder, or a cycle would recurse up to the depth limit. Say A is
    // archived first and its child B, of another class, points back to it: A is 1, A's class 2, B
    // 3, B's class 4, and the reference back gives 1.
    objectUids_.emplace(object, uid);
    // Keeps the object alive, so that its address is not reused by another object while
    // objectUids_ knows it.
    if (owner) retained_.push_back(*owner);
    const std::uint64_t classUid = classReference(className);
    if (counting()) {
        counter_->addDictionary();
        if (Status counted = counter_->addEntry("$class", PropertyList(PlistUid{classUid})); !counted)
            fail(counted.error());
        if (auto found = recordsByClass_.find(className); found != recordsByClass_.end())
            ++found->second;
        else
            recordsByClass_.emplace(className, 1);
        // The empty dictionary marks a record as open; put counts entries instead of filling it.
        stack_.emplace_back(static_cast<std::size_t>(uid), PlistDictionary());
        object->encodeWithCoder(*this);
        stack_.pop_back();
        return uid;
    }
    PlistDictionary keys;
    keys.set("$class", PropertyList(PlistUid{classUid}));
    stack_.emplace_back(static_cast<std::size_t>(uid), std::move(keys));
    object->encodeWithCoder(*this);
    // Nested objects have popped their own entries by now, so back() is this object's again. Its
    // keys must be moved out before the pop.
    setObject(uid, PropertyList(std::move(stack_.back().second)));
    stack_.pop_back();
    return uid;
}

// Returns the uid under which the value is stored, writing it when needed. Strings are reused by
// text and model objects by identity; numbers, data and containers get a new uid at each call.
std::uint64_t KeyedArchiver::referenceFor(const ArchivedValue& value, int depth) {
    if (failed()) return 0;
    if (depth >= static_cast<int>(maximumEncodeDepth)) {
        fail("the object graph is nested too deeply to be archived");
        return 0;
    }
    using T = ArchivedValue::Type;
    // Containers and classed values are each a value of their own in the file.
    switch (value.type()) {
    case T::Array:
    case T::Dictionary:
    case T::Date:
    case T::Point:
    case T::Size:
    case T::Rect:
    case T::Color:
    case T::Font:
    case T::Image:
        // Counts towards the record limit. Model objects are left to referenceForObject, which
        // counts them once it finds them new; strings, plain numbers and data are not counted.
        if (!countRecord()) return 0;
        break;
    default:
        break;
    }
    auto classed = [&](const char* className, PlistDictionary keys) {
        // "$class" first, then the record's own keys.
        PlistDictionary dict;
        // A class used for the first time takes its uid here, before a record that is appended
        // afterwards: a Point archived first has class 1 and record 2.
        dict.set("$class", PropertyList(PlistUid{classReference(className)}));
        for (auto& [k, v] : keys.entries())
            dict.set(k, v);
        return PropertyList(std::move(dict));
    };
    auto valueRecord = [&](std::int64_t special, const char* key, std::string text) {
        return appendObject(
            classed("NSValue", PlistDictionary{{"NS.special", special}, {key, std::move(text)}}));
    };

    switch (value.type()) {
    case T::Nil:
        return 0;
    case T::String: {
        const std::string& s = *value.stringValue();
        // Equal texts share one object, dictionary keys and font names included.
        if (auto it = stringUids_.find(s); it != stringUids_.end()) return it->second;
        const std::uint64_t uid = appendObject(PropertyList(s));
        stringUids_.emplace(s, uid);
        return uid;
    }
    case T::Boolean:
        return appendObject(PropertyList(*value.boolValue()));
    case T::Integer:
        return appendObject(PropertyList(*value.integerValue()));
    case T::Real:
        return appendObject(PropertyList(*value.realValue()));
    case T::Data:
        return appendObject(PropertyList(*value.dataValue()));
    case T::Date:
        return appendObject(
            classed("NSDate", PlistDictionary{{"NS.time", value.dateValue()->secondsSince2001}}));
    case T::Array: {
        // The slot is reserved before the items are written. Writing ["a", "b", "a"] into a fresh
        // archive makes the array 1, "a" 2, "b" 3 and the class 4, with "NS.objects" listing 2, 3,
        // 2.
        const std::uint64_t uid = appendObject(PropertyList());
        if (counting()) {
            countClassedRecord("NSMutableArray");
            countKeyedArray("NS.objects");
            // References are counted as they come, so no list of uids is built.
            for (const ArchivedValue& item : *value.arrayValue())
                countReference(referenceFor(item, depth + 1));
            return uid;
        }
        std::vector<std::uint64_t> items;
        items.reserve(value.arrayValue()->size());
        for (const ArchivedValue& item : *value.arrayValue())
            items.push_back(referenceFor(item, depth + 1));
        setObject(uid, classed("NSMutableArray", PlistDictionary{{"NS.objects", uidList(items)}}));
        return uid;
    }
    case T::Dictionary: {
        const std::uint64_t uid = appendObject(PropertyList());
        if (counting()) {
            countClassedRecord("NSMutableDictionary");
            countKeyedArray("NS.keys");
            // Keys and values are walked separately, since the two arrays are counted one after
            // the other; writing collects both lists in one pass.
            for (const auto& entry : *value.dictionaryValue())
                countReference(referenceFor(ArchivedValue(entry.first), depth + 1));
            countKeyedArray("NS.objects");
            for (const auto& entry : *value.dictionaryValue())
                countReference(referenceFor(entry.second, depth + 1));
            return uid;
        }
        std::vector<std::uint64_t> keys, items;
        // keys[i] and items[i] belong together. In a fresh archive {"x": "y", "y": "x"} is object
        // 1 and gives keys 2, 3 and objects 3, 2, as the texts are shared.
        for (const auto& [k, item] : *value.dictionaryValue()) {
            keys.push_back(referenceFor(ArchivedValue(k), depth + 1));
            items.push_back(referenceFor(item, depth + 1));
        }
        setObject(uid, classed("NSMutableDictionary",
                               PlistDictionary{{"NS.keys", uidList(keys)}, {"NS.objects", uidList(items)}}));
        return uid;
    }
    case T::Point:
        return valueRecord(archive_format::specialPoint, "NS.pointval", stringFromPoint(*value.pointValue()));
    case T::Size:
        return valueRecord(archive_format::specialSize, "NS.sizeval", stringFromSize(*value.sizeValue()));
    case T::Rect:
        return valueRecord(archive_format::specialRect, "NS.rectval", stringFromRect(*value.rectValue()));
    case T::Color: {
        const ArchivedColor color = *value.colorValue();
        // A space other than 1 is written as 2, so a stray value such as 7 does not reach the
        // archive.
        const int space = color.colorSpace == ArchivedColor::calibratedRgb ? ArchivedColor::calibratedRgb
                                                                           : ArchivedColor::deviceRgb;
        if (counting()) {
            countClassedRecord("NSColor");
            countEntry("NSColorSpace", PropertyList(space));
            countEntry("NSRGB", PropertyList(archive_format::colorComponentsText(color)));
            // The number is taken after the class has its own, the same order as in the writing
            // branch below.
            return countedObjects_++;
        }
        return appendObject(
            classed("NSColor", PlistDictionary{{"NSColorSpace", space},
                                               {"NSRGB", archive_format::colorComponentsText(color)}}));
    }
    case T::Font: {
        const ArchivedFont& font = *value.fontValue();
        const std::uint64_t uid = appendObject(PropertyList());
        // The name is a string object of its own, so fonts with the same name share it.
        const std::uint64_t nameUid = referenceFor(ArchivedValue(font.name), depth + 1);
        setObject(uid, classed("NSFont",
                               PlistDictionary{{"NSName", PlistUid{nameUid}}, {"NSSize", font.pointSize}}));
        return uid;
    }
    case T::Image:
        return appendObject(
            classed("NSImage", PlistDictionary{{"NSImagePNGData", value.imageValue()->pngData}}));
    case T::Object: {
        const std::shared_ptr<Archivable> object = value.objectValue();
        // Passing the shared pointer lets the archiver retain the object, which encodeObject with
        // a raw pointer cannot do.
        return referenceForObject(object.get(), &object, depth);
    }
    }
    return 0;
}

// Closes the conditional references, then packs the outer dictionary and returns its offset. It
// moves top_ away, so it must run once; its callers ensure that through finished_.
PackedPropertyList::Offset KeyedArchiver::packArchive() {
    for (const PendingConditional& pending : conditionals_) {
        auto it = objectUids_.find(pending.object);
        if (it == objectUids_.end()) continue; // never written unconditionally: stays nil
        // Top-level keys are still in top_ and not yet packed, so they are set directly.
        if (pending.holder == topHolder) {
            top_.set(pending.key, PropertyList(PlistUid{it->second}));
            continue;
        }
        // Few objects wait for a conditional reference: theirs are unpacked and packed anew.
        PropertyList holder = packed_.unpack(objects_[pending.holder]);
        if (PlistDictionary* keys = holder.dictionaryValue()) {
            keys->set(pending.key, PropertyList(PlistUid{it->second}));
            // This moves the holder's slot to a new offset, so it must happen before appendArrayOf
            // reads objects_.
            setObject(pending.holder, holder);
        }
    }
    const PackedPropertyList::Offset version = packed_.append(PropertyList(archive_format::version));
    const PackedPropertyList::Offset archiver =
        packed_.append(PropertyList(std::string(archive_format::archiverName)));
    const PackedPropertyList::Offset top = packed_.append(PropertyList(std::move(top_)));
    const PackedPropertyList::Offset objects = packed_.appendArrayOf(objects_);
    // The two arrays run in parallel: values[i] is the offset of the value for keys[i].
    const std::string_view keys[] = {"$version", "$archiver", "$top", "$objects"};
    const PackedPropertyList::Offset values[] = {version, archiver, top, objects};
    return packed_.appendDictionaryOf(keys, values);
}

Result<ArchiveCount> KeyedArchiver::finishCounting() {
    // vtl::fail makes a failure to return, while the member fail records one in error_. Calling
    // the finish method of the other mode therefore leaves the archive open.
    if (!counting()) return vtl::fail("the archiver was made to write, not to count");
    if (finished_) return vtl::fail("the archive was already finished");
    if (!stack_.empty()) fail("the archive was finished while an object was being encoded");
    // Set before the error test, so a failed archive counts as finished too and cannot be tried
    // again.
    finished_ = true;
    if (failed()) return vtl::fail(error_);
    // The references left open, as packArchive closes them.
    for (const Archivable* object : countedConditionals_) {
        // An object that got no uid is counted as a reference to 0, the nil that writing leaves in
        // its place.
        auto it = objectUids_.find(object);
        if (Status counted = counter_->addReference(it == objectUids_.end() ? 0 : it->second); !counted)
            return counted.asFailure();
    }
    // When counting, conditionals_ holds top-level keys only, so the holder needs no test. Keys of
    // objects that were not written keep the 0 put earlier.
    for (const PendingConditional& pending : conditionals_) {
        auto it = objectUids_.find(pending.object);
        if (it != objectUids_.end()) top_.set(pending.key, PropertyList(PlistUid{it->second}));
    }
    // The archive's own dictionary around "$top" and "$objects", as packArchive lays it out.
    counter_->addDictionary();
    Status counted = counter_->addEntry("$version", PropertyList(archive_format::version));
    if (counted)
        counted = counter_->addEntry("$archiver", PropertyList(std::string(archive_format::archiverName)));
    if (counted) counted = counter_->addEntry("$top", PropertyList(std::move(top_)));
    if (counted) counted = counter_->addKey("$objects");
    if (!counted) return counted.asFailure();
    // The objects were counted as they were encoded; this adds the array around them.
    counter_->addArray();
    retained_.clear();
    // The numbers by class cover model objects; built-in records such as arrays and dates have no
    // entry there.
    return ArchiveCount{counter_->count(), std::move(recordsByClass_)};
}

Result<PropertyList> KeyedArchiver::finishEncodingAsPropertyList() {
    if (counting()) return vtl::fail("the archiver was made to count, not to write");
    if (finished_) return vtl::fail("the archive was already finished");
    if (!stack_.empty()) fail("the archive was finished while an object was being encoded");
    finished_ = true;
    if (failed()) return vtl::fail(error_);
    const PackedPropertyList::Offset root = packArchive();
    // The records are packed by now, so the model objects are no longer needed.
    retained_.clear();
    // Expands the packed archive into a property-list tree, for callers that want values instead
    // of bytes.
    return packed_.unpack(root);
}

Result<PlistBytes> KeyedArchiver::finishEncoding() {
    if (counting()) return vtl::fail("the archiver was made to count, not to write");
    if (finished_) return vtl::fail("the archive was already finished");
    if (!stack_.empty()) fail("the archive was finished while an object was being encoded");
    finished_ = true;
    if (failed()) return vtl::fail(error_);
    const PackedPropertyList::Offset root = packArchive();
    retained_.clear();
    // The cancellation is handed on to the writer along with its message, and the packed form is
    // passed as it is, without first being unpacked into a tree.
    return plist_detail::writeBinaryPropertyList(packed_, root, cancelled_, cancelledMessage_);
}

} // namespace vtl
