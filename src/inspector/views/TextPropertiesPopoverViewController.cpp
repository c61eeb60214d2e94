/*
 * Sets up the shared visualization editor for text looks: the constructor passes the Text kind to
 * the base class, which supplies the editing behaviour.
 */
#include "inspector/views/TextPropertiesPopoverViewController.h"

#include "inspector/TextVisualizationController.h"

namespace vtl {

TextPropertiesPopoverViewController::TextPropertiesPopoverViewController(TextVisualizationController& store,
                                                                         QWidget* parent)
    : VisualizationEditorView(store, VisualizationPresetEditor::Kind::Text, parent) {
    setObjectName("TextVisualizationPopover");
}

} // namespace vtl
