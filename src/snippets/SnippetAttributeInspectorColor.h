#pragma once
// A colour of the state at a key path ("color" unless told); each change is copied to the previous
// state and the states to set the key path in. Its preset value is {"red", "green", "blue",
// "alpha"} (device RGB), the form the tools also read. Made by makeSnippetAttributeInspector; owned
// by the sheet's controller.

#include "model/RGBAColor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "snippets/SnippetKeyPathObservation.h"
#include "snippets/SnippetShownValueInspector.h"

#include <memory>
#include <optional>
#include <string>

namespace vtl {

// The preset form, also read by the tools.
PropertyList snippetColorPresetValue(const RGBAColor& color);
Result<RGBAColor> snippetColorFromPresetValue(const PropertyList& value);

class SnippetAttributeInspectorColor final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorColor(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void setObserveKeyPath(const std::string& keyPath);
    const std::string& observeKeyPath() const { return keyPath_; }
    std::optional<RGBAColor> color() const;
    void setColor(const RGBAColor& color);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    void colorChanged();

    std::string keyPath_ = "color";
    std::unique_ptr<SnippetKeyPathObservation> observation_;
};

} // namespace vtl
