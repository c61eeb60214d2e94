#pragma once
// Where the program registers the factory of the composition window's preview pane at start-up.
// Without one the window shows an empty pane. Main thread only.

#include "mainwindow/views/PreviewPane.h"

namespace vtl {

void setPreviewPaneFactory(PreviewPaneFactory factory);
const PreviewPaneFactory& previewPaneFactory();

} // namespace vtl
