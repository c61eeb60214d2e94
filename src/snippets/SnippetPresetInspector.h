#pragma once
// An attribute inspector as the snippet presets see it: its key, and its value in the form presets
// keep. Implemented by the sheet's attribute inspectors; the store only borrows them while it reads
// or applies a preset. Main thread only.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <string>

namespace vtl {

class SnippetPresetInspector {
public:
    virtual ~SnippetPresetInspector() = default;
    virtual std::string serializationKey() const = 0;
    virtual bool hasConfiguredDataToStore() const = 0;
    virtual PropertyList configuredData() const = 0;
    // Fails, changing nothing, for a value of a form the inspector does not take.
    virtual Status configureWithData(const PropertyList& data) = 0;
};

} // namespace vtl
