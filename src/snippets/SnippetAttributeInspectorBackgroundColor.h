#pragma once
// The state's background colour; none draws no background. Made by makeSnippetAttributeInspector;
// owned by the sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "model/RGBAColor.h"
#include "snippets/SnippetShownValueInspector.h"

#include <memory>
#include <optional>

namespace vtl {

class SnippetAttributeInspectorBackgroundColor final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorBackgroundColor(std::shared_ptr<ObservableObject> state,
                                             SnippetInspectorHost* host);
    std::optional<RGBAColor> backgroundColor() const;
    void setBackgroundColor(const RGBAColor& color);
};

} // namespace vtl
