#pragma once
// Starts the upload of a window's composition to the video service: one upload sheet per window,
// kept by the window and ended with it (what runs is cancelled and the temporary movie removed).
// The program registers this as the composition window's upload entry point.

class QWidget;

namespace vtl {

class CompositionDocument;

// Shows the upload sheet on the window; nothing when the window uploads already.
void startCompositionUpload(QWidget* window, CompositionDocument& document);

} // namespace vtl
