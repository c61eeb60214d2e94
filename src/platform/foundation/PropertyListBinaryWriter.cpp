/*
 * Turns a property list, unpacked or packed, into bplist00 bytes, and counts the objects such a
 * list needs. Writing takes two stages: a Flattener walks the tree, numbering containers and
 * distinct scalar encodings while it gathers their bytes and references in flat arrays; then
 * write() derives the field widths and offsets from the totals and lays everything out. The second
 * stage runs only after the whole walk has succeeded, because the widths depend on the final
 * object count and sizes. BinaryObjectCounter shares the Flattener's scalar table through
 * Numbering, but counts containers and UIDs itself and never writes.
 */
#include "platform/foundation/PropertyListBinaryWriter.h"

#include "platform/foundation/BinaryObjectCounter.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vtl::plist_detail {

// Decodes each sequence to its code point and refuses NUL, stray or missing continuation bytes,
// overlong forms, surrogates and anything above 0x10ffff. Empty text passes. putUtf16 decodes
// without checks of its own and depends on this having passed.
bool isStorableText(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0) return false;
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Written as a subtraction so that nothing can overflow; i is below the size here. A
        // two-byte lead in the last position gives 1 >= 1 and is refused before s[i + k] could
        // read past the end.
        if (extra >= s.size() - i) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
            cp = (cp << 6) | (cc & 0x3f);
        }
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // minimum[extra] is the smallest code point that needs that many continuation bytes. The
        // pair c0 80 decodes to 0, below 0x80, so NUL cannot slip in as a longer form either.
        if (cp < minimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

// Floors rather than truncates, so the microseconds are never negative: -0.25 becomes -1 second
// and 750000 microseconds.
Result<DateParts> storableDate(double seconds) {
    if (!std::isfinite(seconds)) return fail("a date in the property list is not a finite time");
    double whole = std::floor(seconds);
    long long micro = std::llround((seconds - whole) * 1e6);
    // Rounding can reach a full second: 1.9999999 gives 1 and 1000000, which is carried to 2 and
    // 0.
    if (micro >= 1000000) {
        whole += 1;
        micro -= 1000000;
    }
    // Checked after the carry, which can push the largest second over the limit, and before the
    // cast, which is undefined for a value that does not fit.
    if (whole < INT32_MIN || whole > INT32_MAX)
        return fail("a date in the property list is out of the storable range");
    return DateParts{static_cast<std::int32_t>(whole), static_cast<std::int32_t>(micro)};
}

namespace {

// The high nibble is the type. The low nibble is zero where a count or width is still to be merged
// in with a bitwise or; real and date already carry 3, the exponent for their eight bytes.
constexpr std::uint8_t markerFalse = 0x08, markerTrue = 0x09, markerInteger = 0x10, markerReal = 0x23,
                       markerDate = 0x33, markerData = 0x40, markerAscii = 0x50, markerUtf16 = 0x60,
                       markerUid = 0x80, markerArray = 0xa0, markerDictionary = 0xd0;

// Bytes needed for a reference to, or an offset of, anything below `count`.
std::size_t widthFor(std::uint64_t count) {
    // The result holds `count` itself as well, since putInteger and addUid pass the very value to
    // be stored: 255 takes one byte, 256 takes two.
    if (count < (std::uint64_t(1) << 8)) return 1;
    if (count < (std::uint64_t(1) << 16)) return 2;
    if (count < (std::uint64_t(1) << 32)) return 4;
    return 8;
}

// Writes the low `width` bytes, highest first, and drops anything above them, so the caller must
// choose a width that fits. 300 in two bytes is 01 2c.
void putBigEndian(PlistBytes& out, std::uint64_t v, std::size_t width) {
    for (std::size_t i = width; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An integer object in the smallest width that holds it; negative values take all eight bytes.
void putInteger(PlistBytes& out, std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    const std::size_t width = v < 0 ? 8 : widthFor(u);
    // The low nibble is the exponent of the width, so 1, 2, 4 and 8 become 0 to 3: 300 is stored
    // as 11 01 2c.
    out.push_back(static_cast<std::uint8_t>(markerInteger | std::countr_zero(width)));
    putBigEndian(out, u, width);
}

// A marker with its count in the low nibble, or 0xf and the count as a following integer.
void putMarker(PlistBytes& out, std::uint8_t marker, std::uint64_t count) {
    // 15 itself cannot go in the nibble, because 0xf announces the following integer. Data of 20
    // bytes starts 4f 10 14.
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>(marker | count));
        return;
    }
    out.push_back(static_cast<std::uint8_t>(marker | 0x0f));
    putInteger(out, static_cast<std::int64_t>(count));
}

// Needs text that isStorableText accepted: the lead byte alone decides how many bytes are read.
// The units are collected first because the marker before them carries their number, which is
// neither the byte count nor the character count.
void putUtf16(PlistBytes& out, std::string_view s) {
    std::vector<std::uint16_t> units;
    units.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        std::uint32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1f : extra == 2 ? c & 0x0f : c & 0x07;
        for (std::size_t k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        i += extra + 1;
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair: 0x1f600 less 0x10000 is 0xf600, giving
            // d83d and de00. It therefore counts as two units.
            cp -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xd800 | (cp >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xdc00 | (cp & 0x3ff)));
        } else {
            units.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    putMarker(out, markerUtf16, units.size());
    for (std::uint16_t unit : units)
        putBigEndian(out, unit, 2);
}

// Bytes putMarker writes for a count.
std::size_t markerSize(std::uint64_t count) {
    // Must agree with putMarker, as the offsets are computed from it. The 2 is the marker plus the
    // integer's own marker: a count of 300 takes 2 + 2 bytes.
    return count < 15 ? 1 : 2 + widthFor(count);
}

// Holds the flattened list between the two stages. An object's number is its index in objects_;
// scalars with equal encodings share a number, while each container gets a new one. After a failed
// add the contents are incomplete, so callers must not go on to write().
class Flattener {
public:
    // Numbers the value and everything below it; the value's object number.
    Result<std::uint64_t> add(const PropertyList& value, int depth) {
        if (depth > PropertyList::maximumDepth)
            return fail("the property list is nested too deeply to be written");
        using T = PropertyList::Type;
        switch (value.type()) {
        case T::None:
            return fail("the property list holds an empty value, which has no stored form");
        case T::Array: {
            // The number is taken before the children are visited, so the root is object 0, as the
            // trailer written by write() states.
            const std::uint64_t index = newContainer(markerArray);
            // Collected locally because nested containers append to refs_ during the loop; each
            // container's references must end up side by side there.
            std::vector<std::uint32_t> refs;
            refs.reserve(value.arrayValue()->size());
            for (const PropertyList& item : *value.arrayValue()) {
                Result<std::uint64_t> ref = add(item, depth + 1);
                if (!ref) return ref;
                refs.push_back(static_cast<std::uint32_t>(*ref));
            }
            return closeContainer(index, refs);
        }
        case T::Dictionary: {
            const std::uint64_t index = newContainer(markerDictionary);
            const PlistDictionary& dictionary = *value.dictionaryValue();
            std::vector<std::uint32_t> refs;
            refs.reserve(2 * dictionary.size());
            // All keys come first, then all values, in the same iteration order, so with n entries
            // key i belongs to the value at reference n + i.
            for (const auto& entry : dictionary) {
                Result<std::uint64_t> ref = addString(entry.first, "a dictionary key");
                if (!ref) return ref;
                refs.push_back(static_cast<std::uint32_t>(*ref));
            }
            for (const auto& entry : dictionary) {
                Result<std::uint64_t> ref = add(entry.second, depth + 1);
                if (!ref) return ref;
                refs.push_back(static_cast<std::uint32_t>(*ref));
            }
            return closeContainer(index, refs);
        }
        case T::String:
            return addString(*value.stringValue(), "a string");
        case T::Boolean:
            return addBool(*value.boolValue());
        case T::Integer:
            return addInteger(*value.integerValue());
        case T::Real:
            return addReal(*value.realValue());
        case T::Date:
            return addDate(value.dateValue()->secondsSince2001);
        case T::Data:
            return addData(*value.dataValue());
        case T::Uid:
            return addUid(value.uidValue()->value);
        }
        return fail("the property list holds a value of an unknown type");
    }

    // The same numbering for a packed record, as if it had been unpacked first.
    Result<std::uint64_t> addPacked(const PackedPropertyList& packed, PackedPropertyList::Cursor& cursor,
                                    int depth) {
        if (depth > PropertyList::maximumDepth)
            return fail("the property list is nested too deeply to be written");
        using P = PackedPropertyList;
        // One cursor is handed down by reference through the whole walk, so reads must follow the
        // record's order: tag, count, then the items, or all the keys before all the values.
        switch (cursor.tag()) {
        case P::TagNone:
            return fail("the property list holds an empty value, which has no stored form");
        case P::TagArray: {
            if (stopped()) return fail(cancelledMessage_);
            const std::uint64_t index = newContainer(markerArray);
            const std::uint64_t count = cursor.count();
            std::vector<std::uint32_t> refs;
            refs.reserve(count);
            for (std::uint64_t i = 0; i < count; ++i) {
                Result<std::uint64_t> ref = addPacked(packed, cursor, depth + 1);
                if (!ref) return ref;
                refs.push_back(static_cast<std::uint32_t>(*ref));
            }
            return closeContainer(index, refs);
        }
        case P::TagDictionary: {
            if (stopped()) return fail(cancelledMessage_);
            const std::uint64_t index = newContainer(markerDictionary);
            const std::uint64_t count = cursor.count();
            std::vector<std::uint32_t> refs;
            refs.reserve(2 * count);
            for (std::uint64_t i = 0; i < count; ++i) {
                Result<std::uint64_t> ref = addString(cursor.key(), "a dictionary key");
                if (!ref) return ref;
                refs.push_back(static_cast<std::uint32_t>(*ref));
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                Result<std::uint64_t> ref = addPacked(packed, cursor, depth + 1);
                if (!ref) return ref;
                refs.push_back(static_cast<std::uint32_t>(*ref));
            }
            return closeContainer(index, refs);
        }
        case P::TagString:
            return addString(cursor.text(), "a string");
        case P::TagTrue:
            return addBool(true);
        case P::TagFalse:
            return addBool(false);
        case P::TagInteger:
            // fixed() yields raw 64-bit contents; the cast restores the sign here, and bit_cast
            // restores the double for reals and dates.
            return addInteger(static_cast<std::int64_t>(cursor.fixed()));
        case P::TagReal:
            return addReal(std::bit_cast<double>(cursor.fixed()));
        case P::TagDate:
            return addDate(std::bit_cast<double>(cursor.fixed()));
        case P::TagData: {
            const std::string_view data = cursor.text();
            return addData(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
        }
        case P::TagUid:
            return addUid(cursor.fixed());
        case P::TagRecord: {
            // The stored number is the offset of another record in the same packed list. A cursor
            // of its own reads it, leaving the outer one in place, and the depth stays the same
            // because the indirection is not a level of nesting.
            PackedPropertyList::Cursor record(packed, cursor.fixed());
            return addPacked(packed, record, depth);
        }
        }
        return fail("the property list holds a value of an unknown type");
    }

    std::uint64_t objectCount() const { return objects_.size(); }

    // Looked at every few thousand containers of a packed record.
    void setCancellation(const std::function<bool()>* cancelled, std::string_view message) {
        // Only the pointer is kept, so the function must outlive the walk; the message is copied.
        cancelled_ = cancelled;
        cancelledMessage_ = message;
    }

    Result<PlistBytes> write() const {
        // Sizes are added up before anything is written, since the offset width depends on where
        // the table starts. A list holding just `true` has its table at 8 + 1 = 9 and totals 9 + 1
        // + 32 = 42 bytes.
        const std::size_t refWidth = widthFor(objects_.size());
        std::uint64_t tableOffset = 8;
        for (const Object& object : objects_)
            tableOffset += storedSize(object, refWidth);
        // The table lies behind every object, so a width that holds its offset holds each object's
        // offset too.
        const std::size_t offsetWidth = widthFor(tableOffset);
        const std::uint64_t total = tableOffset + objects_.size() * offsetWidth + 32;
        // Also keeps the ptrdiff_t casts below in range, as the scalar bytes are part of the
        // total.
        if (total > std::uint64_t(PTRDIFF_MAX)) return fail("the property list is too large to be written");
        PlistBytes out;
        out.reserve(static_cast<std::size_t>(total));
        out.insert(out.end(), {'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        for (const Object& object : objects_) {
            if (object.containerMarker == 0) {
                // Scalar bytes already include their marker and are copied as they stand.
                out.insert(out.end(), scalarBytes_.begin() + static_cast<std::ptrdiff_t>(object.offset),
                           scalarBytes_.begin() + static_cast<std::ptrdiff_t>(object.offset + object.size));
                continue;
            }
            // A dictionary's size counts key and value references, while its marker states the
            // number of pairs.
            const std::uint64_t count =
                object.containerMarker == markerDictionary ? object.size / 2 : object.size;
            putMarker(out, object.containerMarker, count);
            for (std::uint64_t i = 0; i < object.size; ++i)
                putBigEndian(out, refs_[object.offset + i], refWidth);
        }
        // Walks the objects again in the same order; storedSize must match exactly what the loop
        // above wrote, or later entries would point into the wrong object.
        std::uint64_t offset = 8;
        for (const Object& object : objects_) {
            putBigEndian(out, offset, offsetWidth);
            offset += storedSize(object, refWidth);
        }
        // Trailer: five unused bytes, the sort version, the two widths, then the object count, the
        // top object and where the offset table starts.
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<std::uint8_t>(offsetWidth));
        out.push_back(static_cast<std::uint8_t>(refWidth));
        putBigEndian(out, objects_.size(), 8);
        putBigEndian(out, 0, 8);
        putBigEndian(out, tableOffset, 8);
        return out;
    }

    // Lets Numbering enter a key in the same table as string values, so that equal text counts
    // once.
    Result<std::uint64_t> addKey(std::string_view key) { return addString(key, "a dictionary key"); }

private:
    // A value stored as its bytes (in scalarBytes_) or a container (its references in refs_).
    struct Object {
        // An index into scalarBytes_ or refs_, not a position in the written file.
        std::uint64_t offset = 0;
        std::uint32_t size = 0;           // bytes of a value, references of a container
        std::uint8_t containerMarker = 0; // 0 for a value stored as its bytes
    };

    // The length write() gives the object. A dictionary of two pairs with one-byte references
    // takes 1 + 4 = 5 bytes.
    static std::uint64_t storedSize(const Object& object, std::size_t refWidth) {
        if (object.containerMarker == 0) return object.size;
        const std::uint64_t count =
            object.containerMarker == markerDictionary ? object.size / 2 : object.size;
        return markerSize(count) + std::uint64_t(object.size) * refWidth;
    }

    // The counter moves only when a callable function was given. The function is first asked at
    // the 4096th container, so smaller records finish without a look.
    bool stopped() {
        constexpr std::uint64_t containersPerLook = 4096;
        return cancelled_ && *cancelled_ && ++containersSinceLook_ % containersPerLook == 0 &&
               (*cancelled_)();
    }

    std::uint64_t newContainer(std::uint8_t marker) {
        // Offset and size stay zero until closeContainer fills them in.
        objects_.push_back(Object{0, 0, marker});
        return objects_.size() - 1;
    }

    Result<std::uint64_t> closeContainer(std::uint64_t index, const std::vector<std::uint32_t>& refs) {
        if (refs.size() > UINT32_MAX) return fail("a container in the property list holds too many items");
        // The container is found again by index, because objects_ may have been reallocated while
        // the children were added. Inner containers close first: [["a"], "b"] numbers the outer 0,
        // the inner 1, "a" 2 and "b" 3, leaving refs_ as 2, 1, 3 with the outer starting at offset
        // 1.
        objects_[index].offset = refs_.size();
        objects_[index].size = static_cast<std::uint32_t>(refs.size());
        refs_.insert(refs_.end(), refs.begin(), refs.end());
        return index;
    }

    // For scalar objects only. The view is valid until scalarBytes_ next grows.
    std::string_view bytesOf(std::uint32_t index) const {
        const Object& object = objects_[index];
        return {reinterpret_cast<const char*>(scalarBytes_.data() + object.offset), object.size};
    }

    // A value's encoding identifies it (the marker carries the type), so equal encodings are
    // stored once; the table holds object numbers plus one, zero for a free slot.
    Result<std::uint64_t> addScalar(std::span<const std::uint8_t> bytes) {
        // Keeps the object number plus one within the 32 bits of a slot.
        if (objects_.size() >= UINT32_MAX)
            return fail("the property list holds too many values to be written");
        if (bytes.size() > UINT32_MAX) return fail("a value in the property list is too large to be written");
        const std::string_view key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The hash decides only the place in the table. Numbers follow the order of appearance, so
        // the output does not depend on the library's hash function.
        const std::size_t hash = std::hash<std::string_view>{}(key);
        // Grows before probing, so at least half the slots stay free and the search below is sure
        // to end. It also creates the table on the first call; with 64 slots, the 33rd distinct
        // value doubles it.
        if (2 * (scalarCount_ + 1) > slots_.size()) grow();
        std::size_t slot = hash & (slots_.size() - 1);
        for (; slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
            if (bytesOf(slots_[slot] - 1) == key) return std::uint64_t(slots_[slot] - 1);
        }
        // The offset is read before the bytes are appended. `bytes` must not point into
        // scalarBytes_, which may be reallocated by the insert.
        objects_.push_back(Object{scalarBytes_.size(), static_cast<std::uint32_t>(bytes.size()), 0});
        scalarBytes_.insert(scalarBytes_.end(), bytes.begin(), bytes.end());
        // The size after the push is the new object's number plus one.
        slots_[slot] = static_cast<std::uint32_t>(objects_.size());
        ++scalarCount_;
        return objects_.size() - 1;
    }

    void grow() {
        // Sizes start at 64 and double, remaining powers of two as the `size - 1` masks require.
        std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), 0);
        for (std::uint32_t entry : slots_) {
            if (entry == 0) continue;
            // Slots depend on the table size, so every entry is placed anew. The entries are known
            // to differ, so a free slot is enough and no bytes are compared.
            std::size_t slot = std::hash<std::string_view>{}(bytesOf(entry - 1)) & (slots.size() - 1);
            while (slots[slot] != 0)
                slot = (slot + 1) & (slots.size() - 1);
            slots[slot] = entry;
        }
        slots_ = std::move(slots);
    }

    Result<std::uint64_t> addBool(bool value) {
        const std::uint8_t byte = value ? markerTrue : markerFalse;
        return addScalar(std::span(&byte, 1));
    }
    Result<std::uint64_t> addInteger(std::int64_t value) {
        scratch_.clear();
        putInteger(scratch_, value);
        return addScalar(scratch_);
    }
    Result<std::uint64_t> addReal(double value) {
        scratch_.assign(1, markerReal);
        // The exact bits are stored and compared: 0.0 and -0.0 are two objects, and the marker
        // keeps the real 1.0 apart from the integer 1.
        putBigEndian(scratch_, std::bit_cast<std::uint64_t>(value), 8);
        return addScalar(scratch_);
    }
    Result<std::uint64_t> addDate(double secondsSince2001) {
        // Dates are reduced to whole microseconds before encoding, so two that round to the same
        // microsecond share one object.
        Result<DateParts> parts = storableDate(secondsSince2001);
        if (!parts) return parts.asFailure();
        // The value the reader splits back into the same seconds and microseconds.
        const double stored =
            static_cast<double>(parts->seconds) + static_cast<double>(parts->microseconds) / 1e6;
        scratch_.assign(1, markerDate);
        putBigEndian(scratch_, std::bit_cast<std::uint64_t>(stored), 8);
        return addScalar(scratch_);
    }
    Result<std::uint64_t> addData(std::span<const std::uint8_t> data) {
        scratch_.clear();
        putMarker(scratch_, markerData, data.size());
        scratch_.insert(scratch_.end(), data.begin(), data.end());
        return addScalar(scratch_);
    }
    Result<std::uint64_t> addUid(std::uint64_t uid) {
        const std::size_t width = widthFor(uid);
        // Here the low nibble is the width less one, not its exponent as for integers: UID 300 is
        // 81 01 2c.
        scratch_.assign(1, static_cast<std::uint8_t>(markerUid | (width - 1)));
        putBigEndian(scratch_, uid, width);
        return addScalar(scratch_);
    }

    // Pure ASCII is stored a byte per character, anything else wholly as UTF-16. Keys and string
    // values encode alike, so a key and an equal string are one object; `what` only words the
    // failure.
    Result<std::uint64_t> addString(std::string_view s, const char* what) {
        if (!isStorableText(s))
            return fail(std::string(what) + " in the property list is not valid UTF-8 text");
        bool ascii = true;
        for (char c : s)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        scratch_.clear();
        if (ascii) {
            putMarker(scratch_, markerAscii, s.size());
            scratch_.insert(scratch_.end(), s.begin(), s.end());
        } else {
            putUtf16(scratch_, s);
        }
        return addScalar(scratch_);
    }

    // Indexed by object number.
    std::vector<Object> objects_;
    PlistBytes scalarBytes_;
    std::vector<std::uint32_t> refs_;
    // Open-addressing table over the scalar objects; containers are never entered.
    std::vector<std::uint32_t> slots_;
    std::size_t scalarCount_ = 0;
    // Reused to build each encoding; addScalar copies it out, so it holds nothing between calls.
    PlistBytes scratch_;
    const std::function<bool()>* cancelled_ = nullptr;
    std::string cancelledMessage_;
    std::uint64_t containersSinceLook_ = 0;
};

} // namespace

// Containers are counted, references marked off by number (each object's UID is one value), and
// the other values numbered by the writer's own table, which keeps each encoding once.
struct BinaryObjectCounter::Numbering {
    // Receives neither containers nor UIDs, so its object count is exactly the number of other
    // distinct values.
    Flattener scalars;
    // A record's keys come again and again: each is numbered once and then only looked up.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_set<std::string, KeyHash, std::equal_to<>> keys;
    std::uint64_t containers = 0;
    // Indexed by UID; true once that number has been referenced.
    std::vector<bool> referenced;
    std::uint64_t distinctReferences = 0;

    Status key(std::string_view name) {
        if (keys.find(name) != keys.end()) return {};
        Result<std::uint64_t> added = scalars.addKey(name);
        if (!added) return added.asFailure();
        // Remembered only after the table accepted it, so an invalid key fails each time it is
        // given.
        keys.emplace(name);
        return {};
    }

    Status reference(std::uint64_t uid) {
        if (uid > std::uint64_t(UINT32_MAX))
            return fail("the property list holds too many values to be written");
        // Grows to fit this UID and at least doubles, which keeps rising UIDs from resizing at
        // every call. The limit above also keeps uid + 1 from wrapping.
        if (uid >= referenced.size())
            referenced.resize(std::max<std::size_t>(uid + 1, 2 * referenced.size()));
        if (!referenced[uid]) {
            referenced[uid] = true;
            ++distinctReferences;
        }
        return {};
    }

    // Walks containers itself and sends UIDs to reference(); what remains goes to the scalar
    // table, where an empty value is refused.
    Status value(const PropertyList& value, int depth) {
        if (depth > PropertyList::maximumDepth)
            return fail("the property list is nested too deeply to be written");
        using T = PropertyList::Type;
        switch (value.type()) {
        case T::Array:
            ++containers;
            for (const PropertyList& item : *value.arrayValue())
                if (Status counted = this->value(item, depth + 1); !counted) return counted;
            return {};
        case T::Dictionary:
            ++containers;
            // Keys and values alternate here, unlike in the writer, because the order changes the
            // numbers but not the count.
            for (const auto& entry : *value.dictionaryValue()) {
                if (Status key = this->key(entry.first); !key) return key;
                if (Status counted = this->value(entry.second, depth + 1); !counted) return counted;
            }
            return {};
        case T::Uid:
            return reference(value.uidValue()->value);
        default:
            break;
        }
        Result<std::uint64_t> added = scalars.add(value, depth);
        if (!added) return added.asFailure();
        return {};
    }
};

BinaryObjectCounter::BinaryObjectCounter()
    : numbering_(std::make_unique<Numbering>()) {}

// Placed after Numbering's definition, since deleting it needs the complete type.
BinaryObjectCounter::~BinaryObjectCounter() = default;

// The depth starts at 1 for each added value, whatever containers the caller has counted around
// it.
Status BinaryObjectCounter::add(const PropertyList& value) {
    return numbering_->value(value, 1);
}

// Counts the key and the value but not the dictionary holding them, which addDictionary() counts.
// If the key fails, the value is not looked at.
Status BinaryObjectCounter::addEntry(std::string_view key, const PropertyList& value) {
    if (Status counted = addKey(key); !counted) return counted;
    return add(value);
}

Status BinaryObjectCounter::addKey(std::string_view key) {
    return numbering_->key(key);
}

Status BinaryObjectCounter::addReference(std::uint64_t uid) {
    return numbering_->reference(uid);
}

void BinaryObjectCounter::addDictionary() {
    ++numbering_->containers;
}

void BinaryObjectCounter::addArray() {
    ++numbering_->containers;
}

std::uint64_t BinaryObjectCounter::count() const {
    // The three groups do not overlap, as UIDs never enter the scalar table. A dictionary with "a"
    // and "b" both set to 1 counts 1 + 0 + 3 = 4.
    return numbering_->containers + numbering_->distinctReferences + numbering_->scalars.objectCount();
}

Result<PlistBytes> writeBinaryPropertyList(const PropertyList& root) {
    Flattener flattener;
    Result<std::uint64_t> top = flattener.add(root, 1);
    if (!top) return top.asFailure();
    return flattener.write();
}

Result<PlistBytes> writeBinaryPropertyList(const PackedPropertyList& packed, PackedPropertyList::Offset root,
                                           const std::function<bool()>& cancelled,
                                           std::string_view cancelledMessage) {
    Flattener flattener;
    // The flattener lives only within this call, so pointing at the caller's function is
    // sufficient.
    flattener.setCancellation(&cancelled, cancelledMessage);
    PackedPropertyList::Cursor cursor(packed, root);
    Result<std::uint64_t> top = flattener.addPacked(packed, cursor, 1);
    if (!top) return top.asFailure();
    return flattener.write();
}

} // namespace vtl::plist_detail
