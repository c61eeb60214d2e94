#pragma once
// The text looks' preset editor, shown in a popover: the preset's font besides what every preset
// editor shows. Main thread only; the popover owns the editor's view.

#include "inspector/views/VisualizationEditorView.h"

class QWidget;

namespace vtl {

class TextVisualizationController;

class TextPropertiesPopoverViewController final : public VisualizationEditorView {
public:
    explicit TextPropertiesPopoverViewController(TextVisualizationController& store,
                                                 QWidget* parent = nullptr);
};

} // namespace vtl
