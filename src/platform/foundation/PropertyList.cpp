/*
 * Holds a property-list value as a variant and converts it to and from its stored forms. Reading
 * recognises the binary form by its signature, checks it and decodes it directly into values;
 * other input is screened as raw text, parsed by libplist and copied from its node tree. Writing
 * takes the matching two routes, a direct binary writer or a node tree that libplist prints as
 * XML. Files are written through a temporary file that is renamed over the target, so a failed
 * write leaves the old content in place.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FileHandle.h"
#include "platform/foundation/PropertyListBinaryCheck.h"
#include "platform/foundation/PropertyListBinaryReader.h"
#include "platform/foundation/PropertyListBinaryWriter.h"
#include "platform/foundation/StringConcat.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtl {

// ---- PropertyList: construction and access ----

PropertyList::PropertyList(bool value)
    : storage_(std::in_place_type<bool>, value) {}
// The alternative is named outright, here and in the other constructors, so that no implicit
// conversion picks a different one.
PropertyList::PropertyList(double value)
    : storage_(std::in_place_type<double>, value) {}
PropertyList::PropertyList(std::string value)
    : storage_(std::in_place_type<std::string>, std::move(value)) {}
PropertyList::PropertyList(PlistDate value)
    : storage_(std::in_place_type<PlistDate>, value) {}
PropertyList::PropertyList(PlistUid value)
    : storage_(std::in_place_type<PlistUid>, value) {}
PropertyList::PropertyList(PlistBytes value)
    : storage_(std::in_place_type<PlistBytes>, std::move(value)) {}
PropertyList::PropertyList(PlistArray value)
    : storage_(std::in_place_type<PlistArray>, std::move(value)) {}
PropertyList::PropertyList(PlistDictionary value)
    : storage_(std::in_place_type<PlistDictionary>, std::move(value)) {}

PropertyList PropertyList::dictionary(std::initializer_list<PlistDictionary::Entry> entries) {
    return PropertyList(PlistDictionary(entries));
}

PropertyList PropertyList::array(std::initializer_list<PropertyList> items) {
    return PropertyList(PlistArray(items));
}

PropertyList PropertyList::data(std::span<const std::uint8_t> bytes) {
    return PropertyList(PlistBytes(bytes.begin(), bytes.end()));
}

// Null when the value is of another type. The pointer leads into this value's own storage, so it
// must not be used after the value is reassigned or destroyed.
const std::string* PropertyList::stringValue() const {
    return std::get_if<std::string>(&storage_);
}

std::string* PropertyList::stringValue() {
    return std::get_if<std::string>(&storage_);
}

std::optional<std::int64_t> PropertyList::integerValue() const {
    return variantAlternative<std::int64_t>(storage_);
}

std::optional<double> PropertyList::realValue() const {
    return variantAlternative<double>(storage_);
}

// Unlike realValue, this also takes an integer. Integers beyond 2^53 may be rounded on the way to
// double.
std::optional<double> PropertyList::numberValue() const {
    if (auto v = std::get_if<double>(&storage_)) return *v;
    if (auto v = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*v);
    return std::nullopt;
}

std::optional<bool> PropertyList::boolValue() const {
    return variantAlternative<bool>(storage_);
}

std::optional<PlistDate> PropertyList::dateValue() const {
    return variantAlternative<PlistDate>(storage_);
}

const PlistBytes* PropertyList::dataValue() const {
    return std::get_if<PlistBytes>(&storage_);
}

PlistBytes* PropertyList::dataValue() {
    return std::get_if<PlistBytes>(&storage_);
}

std::optional<PlistUid> PropertyList::uidValue() const {
    return variantAlternative<PlistUid>(storage_);
}

const PlistArray* PropertyList::arrayValue() const {
    return std::get_if<PlistArray>(&storage_);
}
PlistArray* PropertyList::arrayValue() {
    return std::get_if<PlistArray>(&storage_);
}
const PlistDictionary* PropertyList::dictionaryValue() const {
    return std::get_if<PlistDictionary>(&storage_);
}
PlistDictionary* PropertyList::dictionaryValue() {
    return std::get_if<PlistDictionary>(&storage_);
}

// Null both when this is not a dictionary and when the key is absent, so a caller need not test
// the type first.
const PropertyList* PropertyList::get(std::string_view key) const {
    const PlistDictionary* d = dictionaryValue();
    return d ? d->find(key) : nullptr;
}

PropertyList* PropertyList::get(std::string_view key) {
    PlistDictionary* d = dictionaryValue();
    return d ? d->find(key) : nullptr;
}

const PropertyList* PropertyList::at(std::size_t index) const {
    const PlistArray* a = arrayValue();
    // An index past the end gives null, as does a value that is not an array.
    return a && index < a->size() ? &(*a)[index] : nullptr;
}

// Goes one dictionary deeper for each key and stops at the first that is missing or whose parent
// is not a dictionary. An empty list answers this value itself.
const PropertyList* PropertyList::getPath(std::initializer_list<std::string_view> keys) const {
    const PropertyList* node = this;
    for (std::string_view key : keys) {
        node = node->get(key);
        if (!node) return nullptr;
    }
    return node;
}

// A missing key and a value of another type look the same to the caller, here and in the other
// typed lookups below.
const std::string* PropertyList::stringForKey(std::string_view key) const {
    const PropertyList* v = get(key);
    return v ? v->stringValue() : nullptr;
}

std::optional<std::int64_t> PropertyList::integerForKey(std::string_view key) const {
    const PropertyList* v = get(key);
    return v ? v->integerValue() : std::nullopt;
}

// Takes integers as well as reals, because it goes through numberValue.
std::optional<double> PropertyList::numberForKey(std::string_view key) const {
    const PropertyList* v = get(key);
    return v ? v->numberValue() : std::nullopt;
}

std::optional<bool> PropertyList::boolForKey(std::string_view key) const {
    const PropertyList* v = get(key);
    return v ? v->boolValue() : std::nullopt;
}

std::optional<PlistDate> PropertyList::dateForKey(std::string_view key) const {
    const PropertyList* v = get(key);
    return v ? v->dateValue() : std::nullopt;
}

const PlistBytes* PropertyList::dataForKey(std::string_view key) const {
    const PropertyList* v = get(key);
    return v ? v->dataValue() : nullptr;
}

const PlistArray* PropertyList::arrayForKey(std::string_view key) const {
    const PropertyList* v = get(key);
    return v ? v->arrayValue() : nullptr;
}

const PlistDictionary* PropertyList::dictionaryForKey(std::string_view key) const {
    const PropertyList* v = get(key);
    return v ? v->dictionaryValue() : nullptr;
}

// A value that is not a dictionary stays as it is, and an empty value does not turn into one. An
// existing key has its value replaced.
bool PropertyList::set(std::string key, PropertyList value) {
    PlistDictionary* d = dictionaryValue();
    if (!d) return false;
    d->set(std::move(key), std::move(value));
    return true;
}

// Refuses anything but an array, leaving this value unchanged.
bool PropertyList::append(PropertyList value) {
    PlistArray* a = arrayValue();
    if (!a) return false;
    a->push_back(std::move(value));
    return true;
}

// Items of an array or entries of a dictionary, not counting nested ones. Other types give 0,
// strings and data included.
std::size_t PropertyList::count() const {
    if (const PlistArray* a = arrayValue()) return a->size();
    if (const PlistDictionary* d = dictionaryValue()) return d->size();
    return 0;
}

bool operator==(const PropertyList& a, const PropertyList& b) {
    // The type is part of the value: an integer 1 and a real 1.0 are not equal.
    if (a.type() != b.type()) return false;
    if (a.type() == PropertyList::Type::Real) {
        // NaN equals NaN here, so a stored NaN compares equal after a round trip.
        const double x = *a.realValue(), y = *b.realValue();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.storage_ == b.storage_;
}

// ---- Conversion to and from libplist nodes ----

namespace {

// Freeing a node frees the children attached to it too, so one guard on a root covers its whole
// tree.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

// The XML form is written by libplist from a node tree, which it walks in order.
Status toNode(const PropertyList& value, int depth, NodePtr& out) {
    // The root counts as depth 1, so a value may have exactly maximumDepth levels.
    if (depth > PropertyList::maximumDepth)
        return fail("the property list is nested too deeply to be written");
    using T = PropertyList::Type;
    switch (value.type()) {
    case T::None:
        // This fails the whole write even when the empty value sits deep inside a container.
        return fail("the property list holds an empty value, which has no stored form");
    case T::Boolean:
        out.reset(plist_new_bool(*value.boolValue() ? 1 : 0));
        break;
    case T::Integer:
        // Stored as the two's-complement 64-bit pattern; it reads back signed.
        out.reset(plist_new_uint(static_cast<std::uint64_t>(*value.integerValue())));
        break;
    case T::Real:
        out.reset(plist_new_real(*value.realValue()));
        break;
    case T::String: {
        const std::string& s = *value.stringValue();
        // Checked beforehand because plist_new_string gets a bare C string, without a length and
        // without a way to report bad text.
        if (!plist_detail::isStorableText(s))
            return fail("a string in the property list is not valid UTF-8 text");
        out.reset(plist_new_string(s.c_str()));
        break;
    }
    case T::Date: {
        Result<plist_detail::DateParts> parts =
            plist_detail::storableDate(value.dateValue()->secondsSince2001);
        // A date that the stored form cannot hold stops the write here instead of being stored as
        // a different one.
        if (!parts) return parts.asFailure();
        out.reset(plist_new_date(parts->seconds, parts->microseconds));
        break;
    }
    case T::Data: {
        const PlistBytes& d = *value.dataValue();
        out.reset(plist_new_data(reinterpret_cast<const char*>(d.data()), d.size()));
        break;
    }
    case T::Uid:
        out.reset(plist_new_uid(value.uidValue()->value));
        break;
    case T::Array: {
        out.reset(plist_new_array());
        for (const PropertyList& item : *value.arrayValue()) {
            NodePtr child;
            // The child keeps its own guard until it is complete, then release() hands it to the
            // parent, which frees it from then on. A failure on the way frees the unfinished child
            // here and the partly filled parent through the caller's guard.
            if (Status status = toNode(item, depth + 1, child); !status) return status;
            plist_array_append_item(out.get(), child.release());
        }
        break;
    }
    case T::Dictionary: {
        out.reset(plist_new_dict());
        for (const auto& [key, item] : *value.dictionaryValue()) {
            // Keys are passed as C strings just as texts are, so they meet the same test.
            if (!plist_detail::isStorableText(key))
                return fail("a dictionary key in the property list is not valid UTF-8 text");
            NodePtr child;
            if (Status status = toNode(item, depth + 1, child); !status) return status;
            plist_dict_set_item(out.get(), key.c_str(), child.release());
        }
        break;
    }
    }
    if (!out) return fail("out of memory while writing the property list");
    return {};
}

// Copies a node into a value without taking over the node; the caller still frees the tree. `out`
// is assigned only on success, so a failure deep inside a container leaves it untouched.
Status fromNode(plist_t node, int depth, PropertyList& out) {
    if (depth > PropertyList::maximumDepth) return fail("the property list is nested too deeply");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        out = PropertyList(v != 0);
        return {};
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Reverses the unsigned storing in toNode: the pattern of sixty-four one bits reads as -1.
        // An unsigned number above the signed 64-bit range therefore comes out negative.
        out = PropertyList(static_cast<std::int64_t>(v));
        return {};
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        out = PropertyList(v);
        return {};
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* p = plist_get_string_ptr(node, &length);
        // The length comes from the node, and a missing pointer becomes an empty string.
        out = PropertyList(p ? std::string(p, static_cast<std::size_t>(length)) : std::string());
        return {};
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The parser splits a date into whole seconds rounded toward zero and the size of the
        // fraction, so before 2001 the fraction counts backwards. (Within the first second before
        // 2001 the sign is lost; such dates do not occur in practice.)
        const double fraction = std::abs(static_cast<double>(usec)) / 1e6;
        // With 250000 microseconds, 5 seconds give 5.25 and -5 seconds give -5.25.
        out = PropertyList(PlistDate{sec < 0 ? sec - fraction : sec + fraction});
        return {};
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        const auto* b = reinterpret_cast<const std::uint8_t*>(p);
        out = PropertyList(p ? PlistBytes(b, b + length) : PlistBytes());
        return {};
    }
    case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        out = PropertyList(PlistUid{v});
        return {};
    }
    case PLIST_ARRAY: {
        PlistArray items;
        items.reserve(plist_array_get_size(node));
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        // The iterator is allocated by libplist and released with free. The guard also covers the
        // early return when an item fails.
        std::unique_ptr<void, decltype(&std::free)> iterGuard(iter, &std::free);
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, iter, &child);
            // A null child marks the end of the array.
            if (!child) break;
            PropertyList item;
            if (Status status = fromNode(child, depth + 1, item); !status) return status;
            items.push_back(std::move(item));
        }
        out = PropertyList(std::move(items));
        return {};
    }
    case PLIST_DICT: {
        // The XML form of a UID is a dictionary holding only an integer under "CF$UID".
        if (plist_dict_get_size(node) == 1) {
            // A single entry under another name, or one whose value is not an integer, goes on
            // below and is read as an ordinary dictionary.
            plist_t uid = plist_dict_get_item(node, "CF$UID");
            if (uid && plist_get_node_type(uid) == PLIST_UINT) {
                std::uint64_t v = 0;
                plist_get_uint_val(uid, &v);
                out = PropertyList(PlistUid{v});
                return {};
            }
        }
        PlistDictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        std::unique_ptr<void, decltype(&std::free)> iterGuard(iter, &std::free);
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, iter, &key, &child);
            // Each step hands out a freshly allocated key. The guard stands before the test for
            // the end, so the key is freed on every way out of the step.
            std::unique_ptr<char, decltype(&std::free)> keyGuard(key, &std::free);
            if (!child) break;
            PropertyList item;
            if (Status status = fromNode(child, depth + 1, item); !status) return status;
            dict.set(key ? std::string(key) : std::string(), std::move(item));
        }
        out = PropertyList(std::move(dict));
        return {};
    }
    default:
        return fail("the property list holds a value of an unsupported type");
    }
}

} // namespace

// ---- Reading and writing ----

Result<PropertyList> PropertyList::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return fail("the property list is empty");
    // The second bound is there because plist_from_memory takes a 32-bit length, to which the size
    // is cast below.
    if (bytes.size() > maximumInputBytes || bytes.size() > UINT32_MAX)
        return fail("the property list is too large to read");
    // The length test comes first so that the comparison does not read past a shorter input.
    const bool binary = bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0;
    if (binary) {
        const plist_detail::BinaryCheckLimits limits =
            plist_detail::storedBinaryLimits(bytes.size(), maximumDepth);
        // The check runs before the reader is opened, so input that breaks the limits is refused
        // before any values are built from it.
        if (Status status = plist_detail::checkBinaryPropertyList(bytes, limits); !status)
            return status.asFailure();
        // Read straight into values: a tree of the parser's own beside them would double the memory.
        Result<plist_detail::BinaryPropertyListReader> reader =
            plist_detail::BinaryPropertyListReader::open(bytes);
        if (!reader) return reader.asFailure();
        return reader->read(reader->topObject());
    } else if (plist_detail::xmlNestingDepth(bytes) > maximumDepth) {
        // Measured on the raw text, because the depth test in fromNode would come only after the
        // parser had built its whole tree.
        return fail("the property list is nested too deeply");
    } else if (plist_detail::xmlHasNulCharacter(bytes)) {
        // fromNode receives dictionary keys as C strings without a length, so a NUL inside one
        // would cut it short unnoticed.
        return fail("the property list holds a NUL character");
    }

    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                      &root);
    // Takes over the tree at once, so it is freed on each return below; with a null root it does
    // nothing.
    NodePtr guard(root);
    if (!root) return fail("the data is not a readable property list");
    PropertyList value;
    if (Status status = fromNode(root, 1, value); !status) return status.asFailure();
    return value;
}

Result<PropertyList> PropertyList::fromBytes(std::string_view bytes) {
    // Looks at the same bytes without copying them.
    return fromBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<PropertyList> PropertyList::fromFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    // Opened without blocking and only as a plain file: a fifo in its place is refused, not waited on.
    Result<PlistBytes> bytes = FileHandle::readWholeFile(name, maximumInputBytes);
    if (!bytes) return fail("cannot read " + name + ": " + bytes.error());
    Result<PropertyList> result = fromBytes(bytes.value());
    // The path is put before the parser's message, since fromBytes does not know where the bytes
    // came from.
    if (!result) return fail(name + ": " + result.error());
    return result;
}

Result<PlistBytes> PropertyList::toBytes(PropertyListFormat format) const {
    // The binary writer works from the values themselves, so the node tree below is built for XML
    // alone.
    if (format == PropertyListFormat::Binary) return plist_detail::writeBinaryPropertyList(*this);
    NodePtr root;
    if (Status status = toNode(*this, 1, root); !status) return status.asFailure();
    char* buffer = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &buffer, &length);
    // The buffer began as null, so null here means that libplist produced nothing.
    if (!buffer) return fail("the property list could not be encoded");
    const auto* b = reinterpret_cast<const std::uint8_t*>(buffer);
    // Copied because libplist allocated the text and wants it back through its own free function.
    PlistBytes bytes(b, b + length);
    plist_to_xml_free(buffer);
    return bytes;
}

Status PropertyList::writeToFile(const std::filesystem::path& path, PropertyListFormat format,
                                 FileAccess access) const {
    // Encoding finishes before the disk is touched, so a value that cannot be stored leaves an
    // existing file as it was.
    Result<PlistBytes> bytes = toBytes(format);
    if (!bytes) return fail(path.string() + ": " + bytes.error());
    return writeFileAtomically(path, *bytes, access);
}

// Writes and syncs a temporary file, then renames it over the target, so a reader opening the path
// finds either the old content or the new, not a part of it. A failure up to and including the
// rename removes the temporary file.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           FileAccess access) {
    const std::string name = path.string();
    auto failure = [&](const char* what) {
        // Saved first, since building the message may itself change errno.
        const int code = errno;
        return fail(std::string("cannot ") + what + " " + name + ": " + std::strerror(code));
    };
    // A bare file name has no parent, so the current folder stands in. The temporary file must lie
    // in the target's own folder because a rename cannot cross file systems.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temp = (folder / concat({".", path.filename().string(), ".XXXXXX"})).string();
    // mkstemp replaces the six X characters within `temp` and creates that file, so `temp` holds
    // the real name for the later unlink and rename. For notes.plist it could be
    // .notes.plist.a1B2c3.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return failure("create a temporary file for");

    auto abandon = [&](const char* what) {
        // The message is made before close and unlink, which could overwrite errno.
        Failure status = failure(what);
        ::close(fd);
        ::unlink(temp.c_str());
        return status;
    };
    // Keep the permissions of a file being replaced; a new file gets the usual 0644.
    struct stat existing {};
    // OwnerOnly wins even over the permissions of an existing file. The mask drops the file type
    // bits from st_mode: 0100640 becomes 0640.
    const mode_t mode = access == FileAccess::OwnerOnly        ? 0600
                        : ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                               : 0644;
    // Needed because mkstemp creates the file as 0600. Unlike the mode given to open, this one is
    // not reduced by the umask.
    if (::fchmod(fd, mode) != 0) return abandon("set permissions for");

    std::size_t written = 0;
    // write may take fewer bytes than offered: if 6 of 10 are taken, the next round offers the 4
    // from offset 6. Empty input skips the loop and gives an empty file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // offered again.
            if (errno == EINTR) continue;
            return abandon("write");
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (::fsync(fd) != 0) return abandon("sync");
    if (::close(fd) != 0) {
        // Does not go through abandon, which would close the descriptor a second time.
        Failure status = failure("close");
        ::unlink(temp.c_str());
        return status;
    }
    // Replaces an existing target in one step; until here the old file has not been touched.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Failure status = failure("replace");
        ::unlink(temp.c_str());
        return status;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The new file is already in place, so failing to open or sync the folder is not reported as
    // an error.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace vtl
