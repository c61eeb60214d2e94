#pragma once
// The inspector pane as the composition window sees it. The window library cannot show the
// inspector's views itself (views of other subsystems are not linked into it), so the program
// registers a factory that makes the pane; without one the window shows an empty column.

#include <functional>
#include <memory>

class QWidget;

namespace vtl {

class CompositionDocument;
class CompositionMainWindowController;

class InspectorPane {
public:
    virtual ~InspectorPane();

    // The pane's widget, owned by the pane until the window reparents it.
    virtual QWidget* widget() = 0;
    // Null detaches the pane from its document (the window closes).
    virtual void setDocument(CompositionDocument* document) = 0;
    // While the snippets are open the pane shows nothing and leaves the document's changes alone,
    // so their previews and sheet do not reach it; resuming lets it follow the selection again.
    virtual void stopObserving() {}
    virtual void resumeObserving() {}
    // What is being typed into the pane's entries and fields is committed now.
    virtual void takeValuesFromInspector() {}
    // The same before a save: the typing goes on as the user left it.
    virtual void takeValuesFromInspectorForSave() { takeValuesFromInspector(); }
};

// The pane reads the window's time and selection and keeps its collapse record through the
// window's controller, which outlives the pane.
using InspectorPaneFactory =
    std::function<std::unique_ptr<InspectorPane>(CompositionMainWindowController& host)>;

} // namespace vtl
