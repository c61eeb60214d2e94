/*
 * Checks the bytes of a stored property list without building any value from them. For the binary
 * form, checkBinaryPropertyList reads the trailer, range-checks the offset table, then walks the
 * references from the top object, with inspectObject testing bounds and checkKeyObject testing
 * dictionary keys. The walk totals objects, payload and nesting as if a shared object were copied
 * at each reference, and stops once a limit is passed. Trailer, table and walk must stay in that
 * order, because each step indexes the buffer on the strength of the one before. For XML, two
 * plain text scans look for NUL characters and measure nesting.
 */
#include "platform/foundation/PropertyListBinaryCheck.h"

#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/LargeMemory.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace vtl::plist_detail {
namespace {

constexpr const char* outOfMemory = "there is not enough memory to read the binary property list";

struct Parsed {
    std::span<const std::uint8_t> bytes;
    std::size_t objectsEnd = 0; // objects live in [headerBytes, objectsEnd)
    std::size_t refSize = 0;
    // Byte offset of each object, indexed by object number. Each entry is checked to lie in
    // [headerBytes, objectsEnd) before it is stored, so a marker byte can be read through it
    // without another test.
    LargeArray<std::uint64_t> offsets;
};

// The references held by one object (empty for scalars), or an error.
struct ObjectRefs {
    std::size_t firstRef = 0; // byte offset of the first reference
    // For a dictionary this counts keys and values together, so 3 entries give 6.
    std::uint64_t refCount = 0;
    std::uint64_t payloadBytes = 0; // text or data held by the object itself
    const char* error = nullptr;
};

// Decodes the marker at the object's offset and checks that everything the object holds ends
// before objectsEnd. The object number must already be below offsets.size(). It looks at this one
// object and does not follow references, so the numbers they hold are left for the caller to
// check.
ObjectRefs inspectObject(const Parsed& p, std::uint64_t object) {
    ObjectRefs out;
    const std::uint64_t offset = p.offsets[object];
    const std::uint8_t* data = p.bytes.data();
    const std::size_t end = p.objectsEnd;
    // Written as a subtraction because from + length could wrap around for a huge stored length;
    // testing from <= end first keeps the subtraction from wrapping too.
    auto fits = [&](std::uint64_t from, std::uint64_t length) { return from <= end && length <= end - from; };

    const std::uint8_t marker = data[offset];
    const std::uint8_t kind = marker >> 4;
    const std::uint8_t low = marker & 0x0f;
    std::uint64_t cursor = offset + 1;

    // Length for markers whose low nibble is a count, with the 0xf escape to a following integer.
    auto readCount = [&](std::uint64_t& count) -> bool {
        if (low != 0x0f) {
            count = low;
            return true;
        }
        if (!fits(cursor, 1)) return false;
        const std::uint8_t intMarker = data[cursor];
        if ((intMarker >> 4) != 0x1) return false;
        // The low nibble is a power of two: marker 0x5f followed by 0x11 0x01 0x00 gives width 2
        // and count 256, and the cursor moves from offset + 1 to offset + 4, the first byte of
        // text.
        const std::size_t width = std::size_t(1) << (intMarker & 0x0f);
        if (width > 8 || !fits(cursor + 1, width)) return false;
        count = readBigEndian(data + cursor + 1, width);
        cursor += 1 + width;
        return true;
    };

    switch (kind) {
    case 0x0:
        if (marker != 0x00 && marker != 0x08 && marker != 0x09 && marker != 0x0f)
            out.error = "unknown object marker";
        return out;
    case 0x1: {
        const std::size_t width = std::size_t(1) << low;
        if (width > 16 || !fits(cursor, width)) out.error = "integer runs past the end";
        return out;
    }
    case 0x2: {
        const std::size_t width = std::size_t(1) << low;
        if ((width != 4 && width != 8) || !fits(cursor, width)) out.error = "damaged real number";
        return out;
    }
    case 0x3:
        if (marker != 0x33 || !fits(cursor, 8)) out.error = "damaged date";
        return out;
    case 0x4:
    case 0x5:
    case 0x6: {
        std::uint64_t count = 0;
        if (!readCount(count)) {
            out.error = "damaged length";
            return out;
        }
        // Kind 0x6 counts two-byte units, so its payload is twice the count; the other two kinds
        // count bytes.
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        // Testing count against end first bounds it by the file size, so count * unit cannot
        // overflow in the second test.
        if (count > end || !fits(cursor, count * unit)) out.error = "string or data runs past the end";
        out.payloadBytes = count * unit;
        return out;
    }
    case 0x8:
        if (!fits(cursor, std::size_t(low) + 1)) out.error = "UID runs past the end";
        return out;
    case 0xa:
    case 0xc:
    case 0xd: {
        std::uint64_t count = 0;
        if (!readCount(count)) {
            out.error = "damaged length";
            return out;
        }
        // A dictionary stores all its key references first and then as many value references. With
        // 3 entries and refSize 2 that is 6 references in 12 bytes.
        const std::uint64_t refs = kind == 0xd ? count * 2 : count;
        if (count > end || !fits(cursor, refs * p.refSize)) {
            out.error = "container runs past the end";
            return out;
        }
        out.firstRef = static_cast<std::size_t>(cursor);
        out.refCount = refs;
        return out;
    }
    default:
        out.error = "unknown object marker";
        return out;
    }
}

// A dictionary key must be a string without NUL characters (the parser asserts on those).
Status checkKeyObject(const Parsed& p, std::uint64_t object) {
    // Key numbers come straight from the file, and this test must precede the lookup in offsets.
    if (object >= p.offsets.size()) return fail("the binary property list refers to a missing object");
    const std::uint8_t* data = p.bytes.data();
    const std::uint64_t offset = p.offsets[object];
    const std::uint8_t marker = data[offset];
    const std::uint8_t kind = marker >> 4;
    if (kind != 0x5 && kind != 0x6)
        return fail("the binary property list has a dictionary key that is not text");
    // Once this succeeds, the length and the text are known to lie inside the object area, so the
    // code below decodes the length again without repeating the bounds tests.
    const ObjectRefs bounds = inspectObject(p, object);
    if (bounds.error) return fail(std::string("the binary property list is damaged: ") + bounds.error);
    std::uint64_t count = marker & 0x0f;
    std::uint64_t cursor = offset + 1;
    if (count == 0x0f) {
        const std::size_t width = std::size_t(1) << (data[cursor] & 0x0f);
        count = readBigEndian(data + cursor + 1, width);
        cursor += 1 + width;
    }
    if (kind == 0x5) {
        if (std::memchr(data + cursor, 0, count) != nullptr)
            return fail("the binary property list has a dictionary key with a NUL character");
    } else {
        // In two-byte text a single zero byte is ordinary ("A" is 00 41), so only a unit with both
        // bytes zero counts as NUL.
        for (std::uint64_t i = 0; i < count; ++i)
            if (data[cursor + 2 * i] == 0 && data[cursor + 2 * i + 1] == 0)
                return fail("the binary property list has a dictionary key with a NUL character");
    }
    return {};
}

} // namespace

// Both limits grow with the input, on top of a fixed allowance that keeps small files from being
// refused for modest sharing. For 1000 bytes they come to 1,008,000 objects and 67,116,864 bytes
// of text and data.
BinaryCheckLimits storedBinaryLimits(std::size_t byteCount, int maximumDepth) {
    BinaryCheckLimits limits;
    limits.maximumDepth = maximumDepth;
    // Shared objects are expanded into copies when read; allow ordinary sharing of leaves but not
    // a structure that multiplies out.
    limits.maximumExpandedObjects = 1'000'000 + 8 * static_cast<std::uint64_t>(byteCount);
    limits.maximumExpandedBytes = (std::uint64_t(64) << 20) + 8 * static_cast<std::uint64_t>(byteCount);
    return limits;
}

Status checkBinaryPropertyList(std::span<const std::uint8_t> bytes, const BinaryCheckLimits& limits,
                               BinaryCheckMeasures* measures) {
    // Guarantees that the trailer pointer below stays inside the buffer and that header and
    // trailer do not overlap.
    if (bytes.size() < headerBytes + trailerBytes) return fail("the binary property list is truncated");
    if (std::memcmp(bytes.data(), "bplist0", 7) != 0) return fail("the data is not a binary property list");

    Parsed p;
    p.bytes = bytes;
    const std::uint8_t* trailer = bytes.data() + bytes.size() - trailerBytes;
    const std::size_t offsetSize = trailer[6];
    p.refSize = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const std::uint64_t topObject = readBigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const std::size_t tableLimit = bytes.size() - trailerBytes;

    if (offsetSize < 1 || offsetSize > 8 || p.refSize < 1 || p.refSize > 8)
        return fail("the binary property list has a damaged trailer");
    if (objectCount == 0 || topObject >= objectCount)
        return fail("the binary property list has no valid top object");
    // The table must fit between tableOffset and the trailer. Dividing the room by offsetSize
    // avoids the overflow that objectCount * offsetSize could hit, and the earlier tests rule out
    // a division by zero and a negative room.
    if (tableOffset < headerBytes || tableOffset > tableLimit ||
        objectCount > (tableLimit - tableOffset) / offsetSize)
        return fail("the binary property list offset table lies outside the data");

    p.objectsEnd = static_cast<std::size_t>(tableOffset);
    p.offsets = LargeArray<std::uint64_t>::zeroed(static_cast<std::size_t>(objectCount));
    // objectCount is at least 1 here, so an empty array can only mean that the allocation failed.
    if (p.offsets.empty()) return fail(outOfMemory);
    for (std::size_t i = 0; i < p.offsets.size(); ++i) {
        const std::uint64_t offset = readBigEndian(bytes.data() + tableOffset + i * offsetSize, offsetSize);
        if (offset < headerBytes || offset >= p.objectsEnd)
            return fail("the binary property list has an object outside the data");
        p.offsets[i] = offset;
    }

    // Depth-first walk from the top object without recursion. Each object's expanded size
    // (saturating) and height are memoised, so shared subtrees are measured once. An object's
    // measures lie together: the walk reaches them in the order of the references, not of the
    // objects.
    enum : std::uint8_t { unvisited, onStack, done };
    struct Measures {
        std::uint64_t expanded = 0;
        std::uint64_t expandedBytes = 0;
        std::uint32_t height = 0;
        std::uint8_t state = unvisited;
        std::uint8_t keyChecked = 0;
    };
    LargeArray<Measures> measured = LargeArray<Measures>::zeroed(p.offsets.size());
    if (measured.empty()) return fail(outOfMemory);
    struct Frame {
        std::uint64_t object;
        ObjectRefs refs;
        std::uint64_t next;
    };
    std::vector<Frame> stack;
    // Totals saturate one above the limit, so reaching the cap means the limit was passed. As both
    // addends are at most the cap, the sums cannot wrap; this relies on limits far below the
    // 64-bit maximum.
    const std::uint64_t cap = limits.maximumExpandedObjects + 1;
    const std::uint64_t byteCap = limits.maximumExpandedBytes + 1;
    // Adds a finished child's expanded measures to its parent; an error when a limit is passed.
    auto addChild = [&](Measures& parent, const Measures& child) -> const char* {
        parent.expanded = std::min(cap, parent.expanded + child.expanded);
        parent.expandedBytes = std::min(byteCap, parent.expandedBytes + child.expandedBytes);
        // Height counts levels, with a leaf at 1. Passing it upwards catches a deep subtree that
        // was measured at a shallow place and is referenced again further down, where the stack
        // alone would not show the full depth.
        parent.height = std::max(parent.height, child.height + 1);
        if (parent.expanded >= cap) return "the property list expands to too many objects";
        if (parent.expandedBytes >= byteCap) return "the property list expands to too much text and data";
        if (parent.height > static_cast<std::uint32_t>(limits.maximumDepth))
            return "the property list is nested too deeply";
        return nullptr;
    };
    const auto damaged = [](const char* error) {
        return fail(std::string("the binary property list is damaged: ") + error);
    };

    // An object entered: its own measures, and for a container a frame to walk its references.
    auto enter = [&](std::uint64_t object) -> Status {
        ObjectRefs refs = inspectObject(p, object);
        if (refs.error) return damaged(refs.error);
        if ((bytes[p.offsets[object]] >> 4) == 0xd) {
            for (std::uint64_t i = 0; i < refs.refCount / 2; ++i) {
                const std::uint64_t key =
                    readBigEndian(bytes.data() + refs.firstRef + i * p.refSize, p.refSize);
                // A key shared by many dictionaries has its text scanned once. The size test
                // guards the lookup; a number out of range falls through to checkKeyObject, which
                // reports it.
                if (key < measured.size() && measured[key].keyChecked) continue;
                if (Status status = checkKeyObject(p, key); !status) return status;
                measured[key].keyChecked = 1;
            }
        }
        Measures& m = measured[object];
        m.expanded = 1;
        m.expandedBytes = std::min(byteCap, refs.payloadBytes);
        m.height = 1;
        if (stack.size() + 1 > static_cast<std::size_t>(limits.maximumDepth))
            return fail("the property list is nested too deeply");
        // Empty containers take this path as well. A top object without references has no parent
        // to add to, so it gets a frame, which the loop pops at once.
        if (refs.refCount == 0 && !stack.empty()) {
            // A leaf is done as soon as it is entered: it needs no frame of its own.
            m.state = done;
            if (const char* e = addChild(measured[stack.back().object], m)) return fail(e);
            return {};
        }
        m.state = onStack;
        stack.push_back({object, refs, 0});
        return {};
    };

    if (Status status = enter(topObject); !status) return status;
    // A top-level string or data block has no parent, so addChild would never compare its size
    // with the limit.
    if (measured[topObject].expandedBytes >= byteCap)
        return fail("the property list expands to too much text and data");
    std::uint64_t steps = 0;
    while (!stack.empty()) {
        // A large archive takes seconds to walk: a read that a signal may stop looks at it.
        if (++steps % 65536 == 0 && interrupts::readingInterrupted())
            return fail("the reading was interrupted");
        Frame& frame = stack.back();
        if (frame.next == frame.refs.refCount) {
            // Copied out because pop_back destroys the frame that the reference points to.
            const std::uint64_t finished = frame.object;
            measured[finished].state = done;
            stack.pop_back();
            if (!stack.empty())
                if (const char* e = addChild(measured[stack.back().object], measured[finished]))
                    return fail(e);
            continue;
        }
        const std::uint64_t child =
            readBigEndian(bytes.data() + frame.refs.firstRef + frame.next * p.refSize, p.refSize);
        // Advanced before enter is called, since enter may push onto the stack and reallocate it,
        // which leaves frame dangling. Nothing may use frame after that call.
        ++frame.next;
        if (child >= p.offsets.size()) return fail("the binary property list refers to a missing object");
        Measures& m = measured[child];
        // The child is one of the containers still being walked, so it would contain itself.
        // Without this test the walk would run on until the depth limit stopped it.
        if (m.state == onStack) return fail("the binary property list contains a reference loop");
        // The stored totals are added again for each further reference: a subtree of 5 objects
        // referenced twice adds 10, though it is walked once.
        if (m.state == done) {
            if (const char* e = addChild(measured[frame.object], m)) return fail(e);
            continue;
        }
        if (Status status = enter(child); !status) return status;
    }
    // Filled in only on success; a caller that does not need the totals passes null.
    if (measures) *measures = {measured[topObject].expanded, measured[topObject].expandedBytes};
    return {};
}

// Tells whether XML text holds a NUL, either as a raw byte before the trailing ones or as a
// character reference made up of zeros.
bool xmlHasNulCharacter(std::span<const std::uint8_t> bytes) {
    std::size_t size = bytes.size();
    while (size > 0 && bytes[size - 1] == 0)
        --size; // a terminating NUL is harmless
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), size);
    if (text.find('\0') != std::string_view::npos) return true;
    // Character references to NUL: "&#0;", "&#x00;" and the like.
    std::size_t pos = 0;
    while ((pos = text.find("&#", pos)) != std::string_view::npos) {
        std::size_t i = pos + 2;
        if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) ++i;
        const std::size_t digits = i;
        while (i < text.size() && text[i] == '0')
            ++i;
        // At least one zero followed directly by the semicolon is needed, so "&#0;" matches while
        // "&#10;" and "&#01;" do not.
        if (i > digits && i < text.size() && text[i] == ';') return true;
        pos += 2;
    }
    return false;
}

// Returns the greatest number of dict and array elements open at once, found by matching tags as
// text without parsing. "<dict><array></array></dict>" gives 2, and text without containers gives
// 0. It refuses nothing itself.
int xmlNestingDepth(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int depth = 0;
    int deepest = 0;
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos + 1);
        auto opens = [&](std::string_view name) {
            // The name must be followed by ">" or white space, so a longer name that merely begins
            // with "dict" is not counted, and neither is "<dict/>".
            return rest.starts_with(name) && rest.size() > name.size() &&
                   (rest[name.size()] == '>' || rest[name.size()] == ' ' || rest[name.size()] == '\t' ||
                    rest[name.size()] == '\n' || rest[name.size()] == '\r');
        };
        if (opens("dict") || opens("array")) {
            const std::size_t close = rest.find('>');
            // Catches the forms with a space or attributes, such as "<dict />", which open no
            // level.
            const bool selfClosing = close != std::string_view::npos && close > 0 && rest[close - 1] == '/';
            if (!selfClosing) deepest = std::max(deepest, ++depth);
        } else if (rest.starts_with("/dict") || rest.starts_with("/array")) {
            // Clamped so that a stray closing tag cannot push the depth below zero and hide later
            // nesting.
            depth = std::max(0, depth - 1);
        }
        ++pos;
    }
    return deepest;
}

} // namespace vtl::plist_detail
