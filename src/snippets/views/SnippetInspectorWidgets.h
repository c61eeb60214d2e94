#pragma once
// The widget of each kind of snippet attribute inspector, stacked in the sheet's column: it shows
// the inspector's value, hands what the user sets to the inspector and redraws when the inspector's
// value changes. Owned by the column; the inspector outlives it.

#include <QWidget>
#include <functional>

class QPlainTextEdit;

namespace vtl {

class SnippetAttributeInspector;

// What the widgets need from the sheet.
struct SnippetInspectorWidgetContext {
    // The preview's time (the track popup lists what is shown then).
    std::function<double()> currentTime;
};

// The widget of the inspector; its title text field, for a text inspector, is reported too.
QWidget* makeSnippetInspectorWidget(SnippetAttributeInspector& inspector,
                                    const SnippetInspectorWidgetContext& context, QWidget* parent,
                                    QPlainTextEdit** textField = nullptr);

} // namespace vtl
