#pragma once
// Where the program registers how a composition window starts an export (the export sheets belong
// to another subsystem's views). Without one the window offers nothing. Main thread only.

#include <functional>

class QWidget;

namespace vtl {

class CompositionDocument;

using CompositionExportStarter = std::function<void(QWidget* window, CompositionDocument& document)>;

void setCompositionExportStarter(CompositionExportStarter starter);
const CompositionExportStarter& compositionExportStarter();

} // namespace vtl
