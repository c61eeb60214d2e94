#pragma once
// Starts the export of a window's composition: one export session per window, kept by the window
// and ended with it (a running export is cancelled and waited for). The program registers this as
// the composition window's export entry point.

#include <string>

class QWidget;

namespace vtl {

class CompositionDocument;

// Shows the settings sheet on the window; nothing when the window exports already.
void startCompositionExport(QWidget* window, CompositionDocument& document);

} // namespace vtl
