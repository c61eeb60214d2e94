#pragma once
// The base of the snippet attribute inspectors that the sheet's widgets redraw from: the callback
// runs after the shown value changed. Each kind keeps its own rules and its preset value in the
// plist form that presets keep once shipped. Subclasses are made by makeSnippetAttributeInspector
// and owned by the sheet's controller.

#include "snippets/SnippetAttributeInspector.h"

#include <functional>

namespace vtl {

class SnippetShownValueInspector : public SnippetAttributeInspector {
public:
    using SnippetAttributeInspector::SnippetAttributeInspector;
    void setShownValueChanged(std::function<void()> changed) { shownValueChanged_ = std::move(changed); }
    void tearDown() override;

protected:
    void shownValueChanged() {
        if (shownValueChanged_) shownValueChanged_();
    }

private:
    std::function<void()> shownValueChanged_;
};

} // namespace vtl
