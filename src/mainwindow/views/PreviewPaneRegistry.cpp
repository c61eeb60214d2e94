/*
 * Keeps the preview pane factory in one function-local static, empty until set; setting it again
 * replaces it for holders of the reference.
 */
#include "mainwindow/views/PreviewPaneRegistry.h"

namespace vtl {

namespace {

PreviewPaneFactory& registeredPreviewPaneFactory() {
    static PreviewPaneFactory factory;
    return factory;
}

} // namespace

void setPreviewPaneFactory(PreviewPaneFactory factory) {
    registeredPreviewPaneFactory() = std::move(factory);
}

const PreviewPaneFactory& previewPaneFactory() {
    return registeredPreviewPaneFactory();
}

} // namespace vtl
