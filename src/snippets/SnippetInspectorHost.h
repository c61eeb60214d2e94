#pragma once
// What a snippet attribute inspector asks of the configuration sheet: the canvas size, reports of
// changed values and of keys being configured, the done action, on-canvas choices and the preview
// loop's length. Implemented by the sheet's controller, which owns the inspectors and outlives
// them; main thread only.

#include "platform/foundation/Geometry.h"
#include "snippets/SnippetConfiguration.h"

#include <string>

namespace vtl {

class SnippetAttributeInspector;

class SnippetInspectorHost {
public:
    virtual ~SnippetInspectorHost() = default;
    virtual Size snippetCanvasSize() const = 0;
    // A value changed; keyPath is the inspector's binding name (empty when it has none).
    virtual void inspectorChangedValue(SnippetAttributeInspector& inspector, const std::string& keyPath) = 0;
    virtual void inspectorWillStartConfiguringKey(SnippetAttributeInspector& inspector,
                                                  const std::string& key) = 0;
    virtual void inspectorDoneConfiguringKey(SnippetAttributeInspector& inspector,
                                             const std::string& key) = 0;
    // The inspector's done action, with the inspector.
    virtual void performInspectorAction(SnippetSheetAction action, SnippetAttributeInspector& inspector) = 0;
    // Starts an on-canvas choice showing the message; false while another choice runs.
    virtual bool beginChoiceForInspector(SnippetAttributeInspector& inspector,
                                         const std::string& message) = 0;
    // The preview loop's length follows the snippet's duration.
    virtual void setSnippetDuration(double seconds) = 0;
    virtual void numberChanged(SnippetAttributeInspector& inspector) = 0;
};

} // namespace vtl
