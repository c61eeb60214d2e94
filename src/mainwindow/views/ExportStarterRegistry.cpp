#include "mainwindow/views/ExportStarterRegistry.h"

namespace vtl {

namespace {

CompositionExportStarter& registeredExportStarter() {
    static CompositionExportStarter starter;
    return starter;
}

} // namespace

void setCompositionExportStarter(CompositionExportStarter starter) {
    registeredExportStarter() = std::move(starter);
}

const CompositionExportStarter& compositionExportStarter() {
    return registeredExportStarter();
}

} // namespace vtl
