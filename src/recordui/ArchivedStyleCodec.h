#pragma once
// How colours and fonts are kept in the user defaults: the application registers the encoding
// once and hands it to the popovers that edit such settings. An empty member means the setting
// cannot be edited in this build. Plain value.

#include "platform/foundation/KeyedArchiveValue.h"
#include "platform/foundation/PropertyList.h"

#include <functional>
#include <optional>

namespace vtl {

struct ArchivedStyleCodec {
    std::function<std::optional<ArchivedColor>(const PlistBytes&)> colorFromData;
    std::function<PlistBytes(const ArchivedColor&)> dataFromColor;
    std::function<std::optional<ArchivedFont>(const PlistBytes&)> fontFromData;
    std::function<PlistBytes(const ArchivedFont&)> dataFromFont;
};

} // namespace vtl
