/*
 * Decodes a binary property list held in memory, either as a whole value tree or by answering
 * narrow questions about single objects. Opening it validates the trailer and copies the offset
 * table into native integers; after that the state does not change, and each query goes from
 * object number to offset, marker byte, count and body. Full reads recurse through the references
 * of containers, while the lookups compare keys and follow references without building the values.
 * Object numbers taken from the data are tested against the table where they are used, and bodies
 * against the end of the object area, which is where the offset table begins.
 */
#include "platform/foundation/PropertyListBinaryReader.h"

#include "platform/foundation/PropertyListBinaryCheck.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vtl::plist_detail {
namespace {

// The most dictionary entries made room for from a count a file states.
constexpr std::uint64_t maxReservedEntries = 4096;

// Expects a code point of at most 0x10ffff with surrogates already replaced, because it encodes
// whatever it is given. The ranges choose one to four bytes: 0x20ac takes the third branch and
// becomes e2 82 ac.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// Big-endian UTF-16 to UTF-8; a lone surrogate becomes the replacement character.
std::string utf8FromUtf16(const std::uint8_t* p, std::uint64_t units) {
    // The caller must have shown that 2 * units bytes are readable from p.
    std::string out;
    // Exact for text that is all ASCII; other text makes the string grow past this.
    out.reserve(static_cast<std::size_t>(units));
    for (std::uint64_t i = 0; i < units; ++i) {
        std::uint32_t c = std::uint32_t(p[2 * i] << 8 | p[2 * i + 1]);
        // The i + 1 < units test keeps the low half from being read past the end. A high surrogate
        // in the last unit therefore drops to the second branch and is replaced there.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < units) {
            const std::uint32_t low = std::uint32_t(p[2 * i + 2] << 8 | p[2 * i + 3]);
            if (low >= 0xdc00 && low < 0xe000) {
                // Each half carries ten bits: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 =
                // 0x1f600. The extra step of i consumes the low half, so it is not seen again as a
                // lone surrogate.
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            } else {
                // Only the high half is replaced. The unit after it is not consumed and is decoded
                // on the next turn, so an ordinary letter there survives.
                c = 0xfffd;
            }
        } else if (c >= 0xd800 && c < 0xe000) {
            c = 0xfffd;
        }
        appendUtf8(out, c);
    }
    return out;
}

Failure damaged() {
    return fail("the binary property list is damaged");
}

} // namespace

Result<BinaryPropertyListReader> BinaryPropertyListReader::open(std::span<const std::uint8_t> bytes) {
    // The size test comes first, so both the comparison and the trailer pointer below stay inside
    // the bytes. Only seven characters are compared, leaving the last byte of the header free to
    // vary.
    if (bytes.size() < headerBytes + trailerBytes || std::memcmp(bytes.data(), "bplist0", 7) != 0)
        return fail("the data is not a binary property list");
    BinaryPropertyListReader reader;
    reader.bytes_ = bytes;
    const std::uint8_t* trailer = bytes.data() + bytes.size() - trailerBytes;
    const std::size_t offsetSize = trailer[6];
    reader.refSize_ = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    reader.topObject_ = readBigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const std::size_t tableLimit = bytes.size() - trailerBytes;
    // The order matters: the offset size is known to be nonzero before it divides, and the table
    // to start before the limit before the subtraction. Dividing the room instead of multiplying
    // the count keeps a huge count from wrapping. With 68 bytes before the trailer, a table at 60
    // and one-byte offsets, at most 8 objects are accepted.
    if (offsetSize < 1 || offsetSize > 8 || reader.refSize_ < 1 || reader.refSize_ > 8 || objectCount == 0 ||
        reader.topObject_ >= objectCount || tableOffset < headerBytes || tableOffset > tableLimit ||
        objectCount > (tableLimit - tableOffset) / offsetSize)
        return fail("the binary property list has a damaged trailer");
    // Objects lie between the header and the table, so the table's start is the bound that later
    // body checks use.
    reader.objectsEnd_ = tableOffset;
    reader.offsets_ = LargeArray<std::uint64_t>::zeroed(static_cast<std::size_t>(objectCount));
    // The object count is known to be nonzero here, so an empty array can only mean that the
    // allocation failed.
    if (reader.offsets_.empty()) return fail("there is not enough memory to read the binary property list");
    for (std::size_t i = 0; i < reader.offsets_.size(); ++i) {
        const std::uint64_t offset = readBigEndian(bytes.data() + tableOffset + i * offsetSize, offsetSize);
        // Because each stored offset passes this test, the other methods may read the marker byte
        // of an object whose number is in range without a further check.
        if (offset < headerBytes || offset >= reader.objectsEnd_)
            return fail("the binary property list has an object outside the data");
        reader.offsets_[i] = offset;
    }
    return reader;
}

// Decodes the length that strings, data and containers share. A low nibble under 15 is the count
// itself; 15 means that an integer object follows and holds it. The bytes 5f 10 14 thus give a
// count of 20 and a body three bytes after the offset. Whether the body fits is left to the
// caller, since the size of an element depends on the kind. On false the outputs are not to be
// used.
bool BinaryPropertyListReader::countAndBody(std::uint64_t offset, std::uint64_t& count,
                                            std::uint64_t& body) const {
    const std::uint8_t low = bytes_[offset] & 0x0f;
    body = offset + 1;
    if (low != 0x0f) {
        count = low;
        return true;
    }
    if (body >= objectsEnd_ || (bytes_[body] >> 4) != 0x1) return false;
    // The nibble is a power of two: 0 to 3 mean 1, 2, 4 or 8 bytes, and anything wider is refused
    // on the next line.
    const std::size_t width = std::size_t(1) << (bytes_[body] & 0x0f);
    if (width > 8 || body + 1 + width > objectsEnd_) return false;
    count = readBigEndian(bytes_.data() + body + 1, width);
    body += 1 + width;
    // Bounding the count by the size of the object area keeps the callers' products, at most 2 *
    // count * 8, from wrapping before they are compared with the room left.
    return count <= objectsEnd_;
}

// Does no bounds check: the caller must already have shown that the whole run of references fits.
// The number returned comes straight from the data and may name no object, so whoever uses it
// tests it against the table.
std::uint64_t BinaryPropertyListReader::reference(std::uint64_t at) const {
    return readBigEndian(bytes_.data() + at, refSize_);
}

// Reading starts at depth 1, so the object asked for counts as the first level, wherever it sits
// in the file.
Result<PropertyList> BinaryPropertyListReader::read(std::uint64_t object) const {
    PropertyList value;
    if (Status status = readInto(object, 1, value); !status) return status.asFailure();
    return value;
}

// Recursive step behind both forms of read(). Each case assigns `out` just before it returns
// success, so a failure at any level leaves the caller's value as it was.
Status BinaryPropertyListReader::readInto(std::uint64_t object, int depth, PropertyList& out) const {
    // Each container adds one level, so this also ends references that loop back on themselves.
    if (depth > PropertyList::maximumDepth) return fail("the property list is nested too deeply");
    if (object >= offsets_.size()) return fail("the binary property list refers to a missing object");
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    const std::uint8_t* data = bytes_.data();
    const std::uint8_t marker = data[offset];
    const std::uint8_t kind = marker >> 4;
    const std::uint8_t low = marker & 0x0f;
    // Tests the start first so that the subtraction cannot wrap, and compares lengths rather than
    // adding, since a sum could overflow.
    auto fits = [&](std::uint64_t from, std::uint64_t length) {
        return from <= objectsEnd_ && length <= objectsEnd_ - from;
    };
    switch (kind) {
    case 0x0:
        // 0x08 is false and 0x09 is true. Other markers of this kind, null among them, have no
        // counterpart here and are refused.
        if (marker == 0x08 || marker == 0x09) {
            out = PropertyList(marker == 0x09);
            return {};
        }
        return fail("the property list holds a value of an unsupported type");
    case 0x1: {
        // The nibble is an exponent: marker 0x12 means four bytes and 0x14 sixteen.
        const std::size_t width = std::size_t(1) << low;
        if (width > 16 || !fits(offset + 1, width)) return damaged();
        // Wider than eight bytes: the low eight hold the value.
        const std::size_t skip = width > 8 ? width - 8 : 0;
        // Bytes are read as unsigned, so shorter widths are never negative: 10 ff reads as 255.
        // Only a value with its full eight low bytes can come out below zero.
        out = PropertyList(static_cast<std::int64_t>(readBigEndian(data + offset + 1 + skip, width - skip)));
        return {};
    }
    case 0x2: {
        const std::size_t width = std::size_t(1) << low;
        if ((width != 4 && width != 8) || !fits(offset + 1, width)) return damaged();
        const std::uint64_t bits = readBigEndian(data + offset + 1, width);
        if (width == 4) {
            float f;
            // Narrowing to 32 bits first makes the copy take the four meaningful bytes whatever
            // the machine's byte order; copying from the 64-bit value would depend on it.
            const std::uint32_t b32 = static_cast<std::uint32_t>(bits);
            std::memcpy(&f, &b32, 4);
            out = PropertyList(static_cast<double>(f));
        } else {
            double d;
            std::memcpy(&d, &bits, 8);
            out = PropertyList(d);
        }
        return {};
    }
    case 0x3: {
        // A date has one form only, an eight-byte floating-point number of seconds, so the whole
        // marker is compared and not just its kind.
        if (marker != 0x33 || !fits(offset + 1, 8)) return damaged();
        const std::uint64_t bits = readBigEndian(data + offset + 1, 8);
        double seconds;
        std::memcpy(&seconds, &bits, 8);
        out = PropertyList(PlistDate{seconds});
        return {};
    }
    case 0x4:
    case 0x5:
    case 0x6: {
        std::uint64_t count = 0, body = 0;
        // The count of a UTF-16 string is in two-byte units, so its body is twice as long as the
        // count says.
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (!countAndBody(offset, count, body) || !fits(body, count * unit)) return damaged();
        const std::uint8_t* start = data + body;
        if (kind == 0x4)
            out = PropertyList(PlistBytes(start, start + count));
        else if (kind == 0x5)
            out = PropertyList(
                std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(count)));
        else
            out = PropertyList(utf8FromUtf16(start, count));
        return {};
    }
    case 0x8: {
        // Unlike integers, a UID stores its width less one: 0x80 is one byte and 0x87 is eight.
        const std::size_t width = std::size_t(low) + 1;
        if (width > 8 || !fits(offset + 1, width)) return damaged();
        out = PropertyList(PlistUid{readBigEndian(data + offset + 1, width)});
        return {};
    }
    case 0xa:
    // A set is read just like an array and comes out as one, with its items in stored order.
    case 0xc: {
        std::uint64_t count = 0, body = 0;
        if (!countAndBody(offset, count, body) || !fits(body, count * refSize_)) return damaged();
        // Sized in one step because the references were just shown to fit, which ties the count to
        // bytes really present. Each item is then read directly into its slot.
        PlistArray items(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            if (Status status = readInto(reference(body + i * refSize_), depth + 1, items[std::size_t(i)]);
                !status)
                return status;
        }
        out = PropertyList(std::move(items));
        return {};
    }
    case 0xd: {
        std::uint64_t count = 0, body = 0;
        if (!countAndBody(offset, count, body) || !fits(body, 2 * count * refSize_)) return damaged();
        // All key references come first, then all value references in the same order. With 3
        // entries, two-byte references and a body at 100, keys start at 100, 102 and 104 and
        // values at 106, 108 and 110.
        const std::uint64_t valuesAt = body + count * refSize_;
        // The XML form of a UID is a dictionary holding only an integer under "CF$UID"; read alike.
        if (count == 1) {
            std::optional<std::string> key = text(reference(body));
            if (key && *key == "CF$UID") {
                PropertyList uid;
                if (Status status = readInto(reference(valuesAt), depth + 1, uid); !status) return status;
                // When the value is no integer, the object is read again below as an ordinary
                // dictionary with that one key.
                if (std::optional<std::int64_t> v = uid.integerValue()) {
                    out = PropertyList(PlistUid{static_cast<std::uint64_t>(*v)});
                    return {};
                }
            }
        }
        PlistDictionary dictionary;
        // The count is the file's word: the room taken ahead is bounded, the rest grows as read.
        dictionary.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, maxReservedEntries)));
        for (std::uint64_t i = 0; i < count; ++i) {
            // Keys may be stored as ASCII or UTF-16 and come out as UTF-8 either way. They are
            // read without recursion, so they do not count towards the depth.
            std::optional<std::string> key = text(reference(body + i * refSize_));
            if (!key) return fail("the binary property list has a dictionary key that is not text");
            PropertyList value;
            if (Status status = readInto(reference(valuesAt + i * refSize_), depth + 1, value); !status)
                return status;
            dictionary.set(std::move(*key), std::move(value));
        }
        out = PropertyList(std::move(dictionary));
        return {};
    }
    default:
        return fail("the property list holds a value of an unsupported type");
    }
}

// Works from the marker and count alone, without touching the body. A UTF-16 string of 5 units
// gives 10, its stored size, which can differ from its length once converted to UTF-8.
std::uint64_t BinaryPropertyListReader::bodyBytes(std::uint64_t object) const {
    if (object >= offsets_.size()) return 0;
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    const std::uint8_t kind = bytes_[offset] >> 4;
    if (kind != 0x4 && kind != 0x5 && kind != 0x6) return 0;
    std::uint64_t count = 0, body = 0;
    if (!countAndBody(offset, count, body)) return 0;
    return kind == 0x6 ? 2 * count : count;
}

// Gives UTF-8 for both string kinds. Data is refused even though its layout is the same, so it
// cannot serve as a dictionary key.
std::optional<std::string> BinaryPropertyListReader::text(std::uint64_t object) const {
    if (object >= offsets_.size()) return std::nullopt;
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    const std::uint8_t kind = bytes_[offset] >> 4;
    if (kind != 0x5 && kind != 0x6) return std::nullopt;
    std::uint64_t count = 0, body = 0;
    const std::uint64_t unit = kind == 0x6 ? 2 : 1;
    if (!countAndBody(offset, count, body) || body > objectsEnd_ || count * unit > objectsEnd_ - body)
        return std::nullopt;
    if (kind == 0x5)
        return std::string(reinterpret_cast<const char*>(bytes_.data() + body), std::size_t(count));
    return utf8FromUtf16(bytes_.data() + body, count);
}

// Checks the whole run of references once, which is what lets arrayReference read any index below
// the count unchecked. Sets give nullopt here, although a full read accepts them. The numbers
// found may still name no object.
std::optional<BinaryPropertyListReader::ArrayReferences>
BinaryPropertyListReader::arrayReferencesInPlace(std::uint64_t object) const {
    if (object >= offsets_.size()) return std::nullopt;
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    if ((bytes_[offset] >> 4) != 0xa) return std::nullopt;
    std::uint64_t count = 0, body = 0;
    if (!countAndBody(offset, count, body) || body > objectsEnd_ || count * refSize_ > objectsEnd_ - body)
        return std::nullopt;
    return ArrayReferences{body, count};
}

std::optional<std::vector<std::uint64_t>>
BinaryPropertyListReader::arrayReferences(std::uint64_t object) const {
    const std::optional<ArrayReferences> array = arrayReferencesInPlace(object);
    if (!array) return std::nullopt;
    std::vector<std::uint64_t> references(static_cast<std::size_t>(array->count));
    for (std::uint64_t i = 0; i < array->count; ++i)
        references[std::size_t(i)] = arrayReference(*array, i);
    return references;
}

// Passes the object number of each key to isKey, not its text, so that a caller can remember the
// answer per object. The number may be out of range, and isKey has to cope with that.
template <class IsKey>
std::optional<std::uint64_t> BinaryPropertyListReader::findInDictionary(std::uint64_t object,
                                                                        IsKey isKey) const {
    if (object >= offsets_.size()) return std::nullopt;
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    if ((bytes_[offset] >> 4) != 0xd) return std::nullopt;
    std::uint64_t count = 0, body = 0;
    if (!countAndBody(offset, count, body) || body > objectsEnd_ || 2 * count * refSize_ > objectsEnd_ - body)
        return std::nullopt;
    std::optional<std::uint64_t> found;
    // The last of repeated keys wins, as when the whole dictionary is read.
    for (std::uint64_t i = 0; i < count; ++i) {
        // There is no early exit: with keys a, b, a, a search for a must end at the third value.
        // The value reference sits `count` places after its key.
        if (isKey(reference(body + i * refSize_))) found = reference(body + (count + i) * refSize_);
    }
    return found;
}

std::optional<std::uint64_t> BinaryPropertyListReader::dictionaryReference(std::uint64_t object,
                                                                           std::string_view key) const {
    return findInDictionary(object, [&](std::uint64_t keyObject) { return textEquals(keyObject, key); });
}

std::optional<std::uint64_t>
BinaryPropertyListReader::dictionaryReference(std::uint64_t object, std::string_view key,
                                              std::vector<std::int8_t>& keyMemo) const {
    // One slot per object: -1 is not yet compared, 0 differs, 1 matches. Only a wrong size resets
    // it, so a memo filled for another key, or for another file with as many objects, would give
    // wrong answers.
    if (keyMemo.size() != offsets_.size()) keyMemo.assign(offsets_.size(), -1);
    return findInDictionary(object, [&](std::uint64_t keyObject) {
        if (keyObject >= keyMemo.size()) return false;
        std::int8_t& holds = keyMemo[static_cast<std::size_t>(keyObject)];
        // The text is compared only the first time a key object is met; dictionaries sharing that
        // object then cost one lookup.
        if (holds < 0) holds = textEquals(keyObject, key) ? 1 : 0;
        return holds == 1;
    });
}

bool BinaryPropertyListReader::isPlainValue(std::uint64_t object) const {
    if (object >= offsets_.size()) return false;
    const std::uint8_t marker = bytes_[offsets_[static_cast<std::size_t>(object)]];
    const std::uint8_t kind = marker >> 4;
    // Kinds 1 to 6 are integers, reals, dates, data and the two string forms. A UID is left out
    // because its value stands for another object. Only the marker is examined, not whether the
    // body fits.
    return marker == 0x08 || marker == 0x09 || (kind >= 0x1 && kind <= 0x6);
}

// The caller must have tested the object number, which is used here without a check. Widths and
// bodies of scalars are not examined either, so the answer relies on the bytes having passed the
// structural check.
bool BinaryPropertyListReader::readableAlone(std::uint64_t object, bool listOfReferences) const {
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    const std::uint8_t marker = bytes_[offset];
    const std::uint8_t kind = marker >> 4;
    // What read() refuses among the values the check lets through: nulls, fills and UIDs wider
    // than eight bytes.
    if (kind == 0x0) return marker == 0x08 || marker == 0x09;
    // A nibble of 7 means eight bytes, the widest UID that read() takes.
    if (kind == 0x8) return (marker & 0x0f) < 8;
    if (kind == 0xc || kind == 0xd) return false;
    if (kind != 0xa) return true;
    if (!listOfReferences) return false;
    std::uint64_t count = 0, body = 0;
    if (!countAndBody(offset, count, body) || body > objectsEnd_ || count * refSize_ > objectsEnd_ - body)
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t item = reference(body + i * refSize_);
        // Items must themselves be UIDs, so the nested call never meets a list and goes no deeper
        // than one level. An empty list passes.
        if (item >= offsets_.size() || (bytes_[offsets_[static_cast<std::size_t>(item)]] >> 4) != 0x8 ||
            !readableAlone(item, false))
            return false;
    }
    return true;
}

// The key views point into the property list's bytes, not into the entries, so they stay valid
// only as long as those bytes do. Repeated keys are kept as separate entries in stored order; a
// caller wanting the same result as a full read must let the last one win.
bool BinaryPropertyListReader::plainDictionaryEntries(std::uint64_t object,
                                                      std::vector<DictionaryEntry>& entries) const {
    entries.clear();
    if (object >= offsets_.size()) return false;
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    if ((bytes_[offset] >> 4) != 0xd) return false;
    std::uint64_t count = 0, body = 0;
    if (!countAndBody(offset, count, body) || body > objectsEnd_ || 2 * count * refSize_ > objectsEnd_ - body)
        return false;
    // The one-key dictionary of the XML form's UID reads as a UID, not as a dictionary.
    if (count == 1 && textEquals(reference(body), "CF$UID")) return false;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t key = reference(body + i * refSize_);
        const std::uint64_t value = reference(body + (count + i) * refSize_);
        // Leaving the loop early is how an entry is rejected: the list is then shorter than the
        // count, and the test after the loop turns that into false.
        if (key >= offsets_.size() || value >= offsets_.size()) break;
        const std::uint64_t keyAt = offsets_[static_cast<std::size_t>(key)];
        std::uint64_t keyCount = 0, keyBody = 0;
        // Only one-byte text can be handed out as a view; a UTF-16 key would need converting into
        // storage of its own, so it rejects the dictionary.
        if ((bytes_[keyAt] >> 4) != 0x5 || !countAndBody(keyAt, keyCount, keyBody) || keyBody > objectsEnd_ ||
            keyCount > objectsEnd_ - keyBody)
            break;
        if (!readableAlone(value, true)) break;
        entries.push_back({std::string_view(reinterpret_cast<const char*>(bytes_.data() + keyBody),
                                            static_cast<std::size_t>(keyCount)),
                           value});
    }
    // An empty dictionary gives 0 == 0 and so returns true with no entries; callers must go by the
    // result, not by whether the list is empty.
    if (entries.size() == count) return true;
    entries.clear();
    return false;
}

std::optional<std::uint64_t> BinaryPropertyListReader::uidValue(std::uint64_t object) const {
    if (object >= offsets_.size()) return std::nullopt;
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    const std::uint8_t marker = bytes_[offset];
    const std::size_t width = std::size_t(marker & 0x0f) + 1;
    // The start is tested before the subtraction so that the remaining room cannot wrap below
    // zero.
    if ((marker >> 4) != 0x8 || width > 8 || offset + 1 > objectsEnd_ || width > objectsEnd_ - offset - 1)
        return std::nullopt;
    return readBigEndian(bytes_.data() + offset + 1, width);
}

bool BinaryPropertyListReader::textEquals(std::uint64_t object, std::string_view key) const {
    if (object >= offsets_.size()) return false;
    const std::uint64_t offset = offsets_[static_cast<std::size_t>(object)];
    const std::uint8_t marker = bytes_[offset];
    // Keys are nearly always stored as ASCII text: compared where they lie, without a copy.
    if ((marker >> 4) == 0x5) {
        // A short text's length is in its marker: most keys looked past differ there already.
        if ((marker & 0x0f) != 0x0f && (marker & 0x0f) != key.size()) return false;
        std::uint64_t count = 0, body = 0;
        if (!countAndBody(offset, count, body) || body > objectsEnd_ || count > objectsEnd_ - body)
            return false;
        return count == key.size() && std::memcmp(bytes_.data() + body, key.data(), key.size()) == 0;
    }
    // UTF-16 keys are converted and compared as UTF-8, so the same key matches in either storage
    // form. For objects that are not strings text() gives nullopt, and the answer is false.
    std::optional<std::string> name = text(object);
    return name && *name == key;
}

} // namespace vtl::plist_detail
