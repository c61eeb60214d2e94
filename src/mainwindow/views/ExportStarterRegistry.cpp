/*
 * Keeps the one set of export services in a function-local static, made on first use; setting
 * replaces the whole set, and until then its starters are empty.
 */
#include "mainwindow/views/ExportStarterRegistry.h"

namespace vtl {

namespace {

CompositionExportServices& registeredExportServices() {
    static CompositionExportServices services;
    return services;
}

} // namespace

void setCompositionExportServices(CompositionExportServices services) {
    registeredExportServices() = std::move(services);
}

const CompositionExportServices& compositionExportServices() {
    return registeredExportServices();
}

} // namespace vtl
