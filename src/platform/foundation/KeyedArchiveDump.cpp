/*
 * Parses a keyed archive and prints its object graph as indented text, starting from the entries
 * of the top dictionary. Dumper::entry prints inline values and hands references to
 * Dumper::reference, which looks them up in the object table, prints known value classes compactly
 * and goes back to entry for the contents of the rest. Both share the output text, the first
 * error, a work counter and one flag per object saying that it was already expanded. After an
 * error no further entries are printed, and the caller gets the error instead of partial text.
 */
#include "platform/foundation/KeyedArchiveDump.h"

#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/StringConcat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace vtl {
namespace {

using Kind = archive_format::BuiltinKind;

// Escapes quotes, backslashes and control characters, so a string with line breaks still takes one
// line of the dump. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    // The loop variable is unsigned because a signed char would make bytes from 0x80 up negative,
    // and the test against 0x20 would then escape them.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Gives the shortest text that reads back to the same double, whatever the locale: 0.1 prints as
// 0.1 and 2.0 as 2.
std::string dumpNumber(double v) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : "?";
}

// Shows the size and at most the first 16 bytes in hex. Three bytes give "<3 bytes: 01 02 ff>",
// twenty give 16 values and an ellipsis, and none give "<0 bytes>".
std::string bytesText(const PlistBytes& bytes) {
    std::string out = concat({"<", std::to_string(bytes.size()), " bytes"});
    const std::size_t shown = std::min<std::size_t>(bytes.size(), 16);
    if (shown) out += ":";
    for (std::size_t i = 0; i < shown; ++i) {
        // Exactly enough for a space, two hex digits and the closing NUL.
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, " %02x", bytes[i]);
        out += buffer;
    }
    if (shown < bytes.size()) out += " …";
    return out + ">";
}

// Zero gives "date 2001-01-01 00:00:00 UTC", and 0.5 gives the same with "00:00:00.500".
std::string dateText(double secondsSince2001) {
    // 978307200 seconds lie between 1970-01-01 and 2001-01-01.
    const double unix = secondsSince2001 + 978307200.0;
    // The range is checked before the cast below, since converting a double that does not fit an
    // integer type is undefined. Such values are printed as the raw seconds.
    if (!std::isfinite(unix) || std::abs(unix) > 1e15) return "date " + dumpNumber(secondsSince2001);
    // Rounding down, not towards zero, keeps the fraction at or above 0 for times before 1970:
    // -0.5 becomes second -1 plus 0.5, which prints as 23:59:59.500.
    const std::time_t whole = static_cast<std::time_t>(std::floor(unix));
    std::tm tm{};
    if (!gmtime_r(&whole, &tm)) return "date " + dumpNumber(secondsSince2001);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    const double fraction = unix - std::floor(unix);
    std::string text = buffer;
    if (fraction > 0) {
        char f[16];
        std::snprintf(f, sizeof f, "%.3f", fraction);
        text += f + 1; // drop the leading "0"
    }
    return "date " + text + " UTC";
}

// Null both for a missing key and for a value that is not an array; callers count either as an
// empty list.
const PlistArray* arrayAt(const PlistDictionary& dict, std::string_view key) {
    const PropertyList* v = dict.find(key);
    return v ? v->arrayValue() : nullptr;
}

// The switch on the type makes each dereference below valid. Containers and references have no
// case here and would give empty text, so callers deal with them first.
std::string scalarText(const PropertyList& v) {
    switch (v.type()) {
    case PropertyList::Type::String:
        return quoted(*v.stringValue());
    case PropertyList::Type::Integer:
        return std::to_string(*v.integerValue());
    case PropertyList::Type::Real:
        return dumpNumber(*v.realValue());
    case PropertyList::Type::Boolean:
        return *v.boolValue() ? "true" : "false";
    case PropertyList::Type::Data:
        return bytesText(*v.dataValue());
    case PropertyList::Type::Date:
        return dateText(v.dateValue()->secondsSince2001);
    default:
        return {};
    }
}

// Keeps references into the parsed archive, which must outlive it. Call run() once, and take the
// text only if it succeeded.
class Dumper {
public:
    Dumper(const archive_format::Layout& layout, std::uint64_t textLimitBytes)
        : objects_(*layout.objects)
        , top_(*layout.top)
        , shown_(objects_.size(), 0)
        , workLimit_(archive_format::workLimit(objects_.size()))
        , textLimitBytes_(textLimitBytes) {}

    Status run() {
        for (const auto& [key, value] : top_) {
            entry(key, value, 0);
            // The qualified name is needed because the member function fail hides the one of the
            // namespace.
            if (!error_.empty()) return vtl::fail(error_);
        }
        return {};
    }

    std::string text;
    // Empty as long as nothing has gone wrong; entry tests it to stop the walk.
    std::string error_;

private:
    void line(int indent, const std::string& label, const std::string& value) {
        // Text and numbers are printed at each reference: a long string shared many times would
        // otherwise make an enormous text.
        const std::size_t lineBytes = static_cast<std::size_t>(indent) * 2 + label.size() + value.size() + 3;
        // Tested before anything is appended, so the text never grows past the limit. The 3 extra
        // bytes are the colon, the space and the line break.
        if (text.size() + lineBytes > textLimitBytes_) {
            fail("the keyed archive describes too large an object graph");
            return;
        }
        text.append(static_cast<std::size_t>(indent) * 2, ' ');
        text += label;
        text += ": ";
        text += value;
        text += '\n';
    }

    // Keeps the first message, so a later failure cannot replace the original cause.
    bool fail(const std::string& message) {
        if (error_.empty()) error_ = message;
        return false;
    }

    // The text of an object a record refers to under a key (for names and components).
    const PropertyList* resolved(const PropertyList* v) {
        // Follows a single reference and returns inline values as they are. Nil and out-of-range
        // references give null without recording an error, so the caller can fall back to a
        // plainer form.
        if (!v) return nullptr;
        if (auto uid = v->uidValue()) {
            if (uid->value == 0 || uid->value >= objects_.size()) return nullptr;
            return &objects_[static_cast<std::size_t>(uid->value)];
        }
        return v;
    }

    void entry(const std::string& label, const PropertyList& value, int indent) {
        if (!error_.empty()) return;
        // Each visit counts, including repeated references that print one line, so the limit
        // bounds the time spent as well as the output.
        if (++work_ > workLimit_) {
            fail("the keyed archive describes too large an object graph");
            return;
        }
        // Entry and reference call each other for every level, so this bounds the call stack.
        // Indent 200 is still printed, 201 fails.
        if (indent > 200) {
            fail("the keyed archive is nested too deeply");
            return;
        }
        // References must be taken out first, because scalarText has no form for them.
        if (auto uid = value.uidValue()) {
            reference(label, uid->value, indent);
            return;
        }
        if (const PlistArray* items = value.arrayValue()) {
            line(indent, label, "inline array (" + std::to_string(items->size()) + " items)");
            // No error test is needed in this loop: after a failure each remaining call of entry
            // returns at once.
            for (std::size_t i = 0; i < items->size(); ++i)
                entry(concat({"[", std::to_string(i), "]"}), (*items)[i], indent + 1);
            return;
        }
        if (const PlistDictionary* dict = value.dictionaryValue()) {
            line(indent, label, "inline dictionary (" + std::to_string(dict->size()) + " entries)");
            for (const auto& [k, v] : *dict)
                entry(k, v, indent + 1);
            return;
        }
        line(indent, label, scalarText(value));
    }

    void reference(const std::string& label, std::uint64_t uid, int indent) {
        // Index 0 stands for nil, so the first slot of the table is not looked at.
        if (uid == 0) {
            line(indent, label, "nil");
            return;
        }
        if (uid >= objects_.size()) {
            fail("the keyed archive is damaged: a reference points at object " + std::to_string(uid) +
                 " of " + std::to_string(objects_.size()));
            return;
        }
        const PropertyList& stored = objects_[static_cast<std::size_t>(uid)];
        const PlistDictionary* dict = stored.dictionaryValue();
        // Strings, numbers and other plain values sit in the table without a class. They are
        // printed in full at each reference and do not use the shown flag.
        if (!dict) {
            // Refusing a reference stored in the table also means that chains of references are
            // never followed.
            if (stored.isArray() || stored.uidValue()) {
                fail("the keyed archive is damaged: object " + std::to_string(uid) +
                     " is not an archived object");
                return;
            }
            line(indent, label, scalarText(stored));
            return;
        }
        const PropertyList* classRef = dict->find("$class");
        if (!classRef) {
            fail("the keyed archive is damaged: object " + std::to_string(uid) + " has no class");
            return;
        }
        Result<archive_format::ClassInfo> record = archive_format::readClassRecord(objects_, *classRef);
        if (!record) {
            fail("the keyed archive is damaged: " + record.error());
            return;
        }
        const archive_format::ClassInfo& info = *record;
        const std::string tag = concat({"#", std::to_string(uid), " ", info.name});
        std::uint8_t& shown = shown_[static_cast<std::size_t>(uid)];
        if (shown) {
            line(indent, label, concat({"-> ", tag, " (shown above)"}));
            return;
        }
        // Set before the contents are visited, so a cycle ends: if a child of object 5 refers back
        // to it, the child's line reads "-> #5", the class name and "(shown above)".
        shown = 1;

        switch (archive_format::builtinKind(info.name)) {
        case Kind::Array:
        case Kind::Set: {
            // A missing list is printed as 0 items, not treated as damage.
            const PlistArray* items = arrayAt(*dict, "NS.objects");
            const std::size_t count = items ? items->size() : 0;
            line(indent, label, concat({tag, " (", std::to_string(count), " items)"}));
            for (std::size_t i = 0; i < count; ++i)
                entry(concat({"[", std::to_string(i), "]"}), (*items)[i], indent + 1);
            return;
        }
        case Kind::Dictionary: {
            const PlistArray* keys = arrayAt(*dict, "NS.keys");
            const PlistArray* values = arrayAt(*dict, "NS.objects");
            const std::size_t count = keys ? keys->size() : 0;
            // Keys and values are paired by index, so the counts must agree before the loop reads
            // both. Two missing lists pass as an empty dictionary.
            if (count != (values ? values->size() : 0)) {
                fail("the keyed archive is damaged: dictionary " + std::to_string(uid) +
                     " has different numbers of keys and values");
                return;
            }
            line(indent, label, tag + " (" + std::to_string(count) + " entries)");
            for (std::size_t i = 0; i < count; ++i) {
                // A key that is not text gets its position as a label, such as "<key 0>", and its
                // value is still printed.
                const PropertyList* k = resolved(&(*keys)[i]);
                const std::string name =
                    k && k->stringValue() ? *k->stringValue() : "<key " + std::to_string(i) + ">";
                entry(name, (*values)[i], indent + 1);
            }
            return;
        }
        case Kind::Color: {
            const PropertyList* space = dict->find("NSColorSpace");
            // A plain number (0 when absent) keeps GCC's uninitialised-optional false positive away.
            const std::int64_t s = space && space->integerValue() ? *space->integerValue() : 0;
            const PropertyList* rgb = resolved(dict->find(s >= 3 ? "NSWhite" : "NSRGB"));
            std::optional<ArchivedColor> color;
            // Spaces 3 and 4 are read as gray, 1 and 2 as RGB. With any other number, or with
            // components that do not parse, the colour stays empty and the object is listed key by
            // key below.
            if (s >= 1 && s <= 4 && rgb && rgb->dataValue())
                color = archive_format::parseColorComponents(*rgb->dataValue(), s >= 3, static_cast<int>(s));
            if (color) {
                line(indent, label,
                     tag + " rgba(" + dumpNumber(color->red) + ", " + dumpNumber(color->green) + ", " +
                         dumpNumber(color->blue) + ", " + dumpNumber(color->alpha) + ") space " +
                         std::to_string(s));
                return;
            }
            break; // print its keys
        }
        case Kind::Value: {
            // The first of these keys that leads to a string decides the output; a value with none
            // of them is listed key by key.
            for (const char* key : {"NS.pointval", "NS.sizeval", "NS.rectval"}) {
                const PropertyList* v = resolved(dict->find(key));
                if (v && v->stringValue()) {
                    line(indent, label, tag + " " + *v->stringValue());
                    return;
                }
            }
            break;
        }
        case Kind::Font: {
            const PropertyList* name = resolved(dict->find("NSName"));
            const PropertyList* size = dict->find("NSSize");
            if (name && name->stringValue() && size && size->numberValue()) {
                line(indent, label,
                     tag + " " + quoted(*name->stringValue()) + " " + dumpNumber(*size->numberValue()) +
                         " pt");
                return;
            }
            break;
        }
        case Kind::Date: {
            const PropertyList* time = dict->find("NS.time");
            if (time && time->numberValue()) {
                line(indent, label, tag + " " + dateText(*time->numberValue()));
                return;
            }
            break;
        }
        default:
            break;
        }
        // Any other class: its keys in stored order.
        line(indent, label, tag);
        for (const auto& [key, v] : *dict) {
            // The class is already part of the tag on the line above.
            if (key == "$class") continue;
            entry(key, v, indent + 1);
            if (!error_.empty()) return;
        }
    }

    // Must stay declared before shown_ and workLimit_, whose initialisers read its size, since
    // members are initialised in declaration order.
    const PlistArray& objects_;
    const PlistDictionary& top_;
    std::vector<std::uint8_t> shown_;
    std::uint64_t work_ = 0;
    std::uint64_t workLimit_;
    std::uint64_t textLimitBytes_;
};

} // namespace

Result<std::string> dumpKeyedArchive(std::span<const std::uint8_t> bytes) {
    Result<PropertyList> parsed = PropertyList::fromBytes(bytes);
    if (!parsed) return fail("the keyed archive could not be read: " + parsed.error());
    // The layout points into the parsed value, so that value has to stay alive until the dumper is
    // finished.
    Result<archive_format::Layout> layout = archive_format::readLayout(*parsed);
    if (!layout) return layout.asFailure();
    // The text may take 64 MiB plus 16 bytes per input byte, so a 1 MiB archive may give up to 80
    // MiB.
    Dumper dumper(*layout, (std::uint64_t(64) << 20) + 16 * static_cast<std::uint64_t>(bytes.size()));
    if (Status status = dumper.run(); !status) return status.asFailure();
    return std::move(dumper.text);
}

} // namespace vtl
