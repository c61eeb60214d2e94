/*
 * Keeps a canvas point in the inspector, filled by the on-canvas choice or from a preset text.
 * Both ways store the point before running the done action, while a plain setPoint only refreshes
 * the display.
 */
#include "snippets/SnippetAttributeInspectorPoint.h"

#include "platform/foundation/Localization.h"

namespace vtl {

SnippetAttributeInspectorPoint::SnippetAttributeInspectorPoint(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Point), std::move(state),
                                 host) {}

// False without a sheet as well as when the sheet refuses the choice.
bool SnippetAttributeInspectorPoint::showPointChooser() {
    SnippetInspectorHost* sheet = host();
    return sheet &&
           sheet->beginChoiceForInspector(*this, localizedString("_Snippet_Select_Start_Point_Hint"));
}

void SnippetAttributeInspectorPoint::doneSelectingPoint(Point canvasPoint) {
    setPoint(canvasPoint);
    runDoneAction();
}

PropertyList SnippetAttributeInspectorPoint::configuredData() const {
    return PropertyList(stringFromPoint(point_));
}

// Text that does not parse is refused before point_ is touched, so the done action runs only for a
// valid preset.
Status SnippetAttributeInspectorPoint::configureWithData(const PropertyList& data) {
    const std::string* text = data.stringValue();
    const std::optional<Point> stored = text ? parsePoint(*text) : std::nullopt;
    if (!stored) return fail("A point is stored as the text \"{x, y}\".");
    setPoint(*stored);
    runDoneAction();
    return {};
}

} // namespace vtl
