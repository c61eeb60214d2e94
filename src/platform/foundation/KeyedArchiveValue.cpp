/*
 * Reads, compares and converts the variant behind an archived value. The typed getters ask for one
 * alternative and give nothing for another type, so callers can test the result instead of the
 * type. The two fromPropertyList overloads build a value from a property list by recursion, and
 * toPropertyList goes back, giving up a whole container when one element has no property-list
 * form. The conversion switches dereference getters without a test, since the case label has
 * already settled the type.
 */
#include "platform/foundation/KeyedArchiveValue.h"

#include "platform/foundation/KeyedArchivable.h"

#include <cmath>

namespace vtl {

// ---- ArchivedValue ----

std::optional<bool> ArchivedValue::boolValue() const {
    return variantAlternative<bool>(storage_);
}

std::optional<std::int64_t> ArchivedValue::integerValue() const {
    return variantAlternative<std::int64_t>(storage_);
}

std::optional<double> ArchivedValue::realValue() const {
    return variantAlternative<double>(storage_);
}

// Integers beyond 2^53 may lose their last digits as a double: 9007199254740993 becomes
// 9007199254740992. A string gives nullopt, even one such as "12".
std::optional<double> ArchivedValue::numberValue() const {
    if (auto v = std::get_if<double>(&storage_)) return *v;
    if (auto v = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*v);
    if (auto v = std::get_if<bool>(&storage_)) return *v ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<PlistDate> ArchivedValue::dateValue() const {
    return variantAlternative<PlistDate>(storage_);
}

std::optional<Point> ArchivedValue::pointValue() const {
    return variantAlternative<Point>(storage_);
}

std::optional<Size> ArchivedValue::sizeValue() const {
    return variantAlternative<Size>(storage_);
}

std::optional<Rect> ArchivedValue::rectValue() const {
    return variantAlternative<Rect>(storage_);
}

std::optional<ArchivedColor> ArchivedValue::colorValue() const {
    return variantAlternative<ArchivedColor>(storage_);
}

// The constructor stores a null pointer as nil, so it comes back as nullptr through the type test,
// as a value of another type does.
std::shared_ptr<Archivable> ArchivedValue::objectValue() const {
    if (auto v = std::get_if<std::shared_ptr<Archivable>>(&storage_)) return *v;
    return nullptr;
}

// Looks one level deep. A key that is present with a nil value gives a pointer to that nil, not
// nullptr.
const ArchivedValue* ArchivedValue::get(std::string_view key) const {
    const ArchivedDictionary* d = dictionaryValue();
    return d ? d->find(key) : nullptr;
}

bool operator==(const ArchivedValue& a, const ArchivedValue& b) {
    // Kinds are not mixed: integer 1 differs from real 1.0, though numberValue gives 1.0 for both.
    if (a.type() != b.type()) return false;
    if (a.type() == ArchivedValue::Type::Real) {
        const double x = *a.realValue(), y = *b.realValue();
        // NaN equals NaN here, so a value holding one still equals its copy. Arrays compare their
        // elements through this operator, so the rule holds inside them too.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.storage_ == b.storage_;
}

const char* ArchivedValue::describe(Type type) {
    switch (type) {
    case Type::Nil:
        return "nil";
    case Type::String:
        return "a string";
    case Type::Boolean:
        return "a boolean";
    case Type::Integer:
        return "an integer";
    case Type::Real:
        return "a real number";
    case Type::Data:
        return "data";
    case Type::Date:
        return "a date";
    case Type::Array:
        return "an array";
    case Type::Dictionary:
        return "a dictionary";
    case Type::Point:
        return "a point";
    case Type::Size:
        return "a size";
    case Type::Rect:
        return "a rectangle";
    case Type::Color:
        return "a colour";
    case Type::Font:
        return "a font";
    case Type::Image:
        return "an image";
    case Type::Object:
        return "an object";
    }
    // Reached only by a number cast to Type that names no enumerator.
    return "an unknown value";
}

ArchivedValue ArchivedValue::fromPropertyList(PropertyList&& value) {
    // Only the outermost text or data is taken over. Containers go to the copying overload, which
    // copies the strings inside them.
    if (std::string* text = value.stringValue()) return ArchivedValue(std::move(*text));
    if (PlistBytes* data = value.dataValue()) return ArchivedValue(std::move(*data));
    return fromPropertyList(static_cast<const PropertyList&>(value));
}

ArchivedValue ArchivedValue::fromPropertyList(const PropertyList& value) {
    using T = PropertyList::Type;
    switch (value.type()) {
    case T::None:
    case T::Uid:
        // Inside an array the nil keeps its place, so the positions of the other items do not
        // shift.
        return {};
    case T::String:
        return ArchivedValue(*value.stringValue());
    case T::Integer:
        return ArchivedValue(*value.integerValue());
    case T::Real:
        return ArchivedValue(*value.realValue());
    case T::Boolean:
        return ArchivedValue(*value.boolValue());
    case T::Date:
        return ArchivedValue(*value.dateValue());
    case T::Data:
        return ArchivedValue(*value.dataValue());
    case T::Array: {
        ArchivedArray items;
        items.reserve(value.count());
        for (const PropertyList& item : *value.arrayValue())
            items.push_back(fromPropertyList(item));
        return ArchivedValue(std::move(items));
    }
    case T::Dictionary: {
        ArchivedDictionary dict;
        for (const auto& [key, item] : *value.dictionaryValue())
            dict.set(key, fromPropertyList(item));
        return ArchivedValue(std::move(dict));
    }
    }
    return {};
}

PropertyList ArchivedValue::toPropertyList() const {
    switch (type()) {
    case Type::String:
        return PropertyList(*stringValue());
    case Type::Boolean:
        return PropertyList(*boolValue());
    case Type::Integer:
        return PropertyList(*integerValue());
    case Type::Real:
        return PropertyList(*realValue());
    case Type::Data:
        return PropertyList(*dataValue());
    case Type::Date:
        return PropertyList(*dateValue());
    case Type::Array: {
        PlistArray items;
        for (const ArchivedValue& item : *arrayValue()) {
            PropertyList converted = item.toPropertyList();
            // One element without a property-list form voids the whole container, and the
            // containers around it in turn: ["a", nil] gives None, not ["a"]. An array in which
            // fromPropertyList turned a UID into nil therefore does not convert back.
            if (converted.isNone()) return {};
            items.push_back(std::move(converted));
        }
        return PropertyList(std::move(items));
    }
    case Type::Dictionary: {
        PlistDictionary dict;
        for (const auto& [key, item] : *dictionaryValue()) {
            PropertyList converted = item.toPropertyList();
            if (converted.isNone()) return {};
            dict.set(key, std::move(converted));
        }
        return PropertyList(std::move(dict));
    }
    // Nil, geometry, colours, fonts, images and model objects end here.
    default:
        return {};
    }
}

} // namespace vtl
