#pragma once
// What several snippet attribute inspectors read and write the same way: colours in the forms the
// model keeps them in, and numbers of preset values, which must be finite.

#include "model/RGBAColor.h"
#include "platform/foundation/KeyedArchiveValue.h"
#include "platform/foundation/ObservableObject.h"
#include "platform/foundation/PropertyList.h"

#include <any>
#include <cmath>
#include <optional>
#include <string>

namespace vtl::detail {

// Colours come through key-value coding in the forms the model keeps them in.
inline std::optional<RGBAColor> colorInValue(const std::any& value) {
    if (const auto* color = std::any_cast<RGBAColor>(&value)) return *color;
    if (const auto* color = std::any_cast<std::optional<RGBAColor>>(&value)) return *color;
    if (const auto* color = std::any_cast<ArchivedColor>(&value))
        return RGBAColor{color->red, color->green, color->blue, color->alpha,
                         color->colorSpace != ArchivedColor::calibratedRgb};
    return std::nullopt;
}

// The colour in the form the key already holds, so the setter takes it.
inline std::any colorValueLike(const std::any& current, const RGBAColor& color) {
    if (std::any_cast<std::optional<RGBAColor>>(&current)) return std::optional<RGBAColor>(color);
    if (std::any_cast<ArchivedColor>(&current))
        return ArchivedColor{color.red, color.green, color.blue, color.alpha,
                             color.deviceRGB ? ArchivedColor::deviceRgb : ArchivedColor::calibratedRgb};
    return color;
}

inline void setColorAtKey(ObservableObject& object, const std::string& key, const RGBAColor& color) {
    object.setValueForKey(key, colorValueLike(object.valueForKey(key), color));
}

inline std::optional<double> finiteNumber(const PropertyList& value) {
    const std::optional<double> number = value.numberValue();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

} // namespace vtl::detail
