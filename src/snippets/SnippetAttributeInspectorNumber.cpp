/*
 * Holds a number in the inspector itself and passes each accepted change to the sheet, if asked
 * to, then to the change block and last to the display.
 */
#include "snippets/SnippetAttributeInspectorNumber.h"

#include "snippets/SnippetInspectorValues.h"

#include <cmath>

namespace vtl {

using detail::finiteNumber;

SnippetAttributeInspectorNumber::SnippetAttributeInspectorNumber(std::shared_ptr<ObservableObject> state,
                                                                 SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Number), std::move(state),
                                 host) {}

void SnippetAttributeInspectorNumber::setNumber(std::optional<double> number) {
    VTL_ASSERT(number.has_value(), "A number inspector needs a number.");
    // A missing or non-finite number, or a call after tearDown, leaves the old number and notifies
    // nobody.
    if (!number || !std::isfinite(*number) || isTornDown()) return;
    number_ = *number;
    if (reportsToSheet_)
        if (SnippetInspectorHost* sheet = host()) sheet->numberChanged(*this);
    if (changeBlock_) {
        // The copy keeps the function alive while it runs, even if it replaces the block or tears
        // the inspector down.
        auto block = changeBlock_;
        block(number_);
    }
    shownValueChanged();
}

void SnippetAttributeInspectorNumber::tearDown() {
    changeBlock_ = nullptr;
    SnippetShownValueInspector::tearDown();
}

Status SnippetAttributeInspectorNumber::configureWithData(const PropertyList& data) {
    const std::optional<double> number = finiteNumber(data);
    if (!number) return fail("A number is stored as a number.");
    setNumber(number);
    return {};
}

} // namespace vtl
