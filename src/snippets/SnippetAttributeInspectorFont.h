#pragma once
// The font of the text style: the state itself when it is a style, else its object's. Its preset
// value is {"name", "size"}, the form the tools also read. Made by makeSnippetAttributeInspector;
// owned by the sheet's controller.

#include "platform/foundation/KeyedArchiveValue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "snippets/SnippetShownValueInspector.h"

#include <memory>
#include <optional>

namespace vtl {

// The preset form, also read by the tools.
PropertyList snippetFontPresetValue(const ArchivedFont& font);
Result<ArchivedFont> snippetFontFromPresetValue(const PropertyList& value);

class SnippetAttributeInspectorFont final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorFont(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void start();
    std::optional<ArchivedFont> font() const;
    void setFont(const ArchivedFont& font);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    std::shared_ptr<ObservableObject> style() const;
};

} // namespace vtl
