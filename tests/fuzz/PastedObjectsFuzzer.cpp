// Pastes fuzzed pasteboard payloads into a composition as the paste command reads them: the payload
// must be refused whole, or give objects with finite times that the composition can archive.

#include "FuzzGuiApplication.h"
#include "document/CompositionDocument.h"
#include "model/CompositionBaseObject.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vtl::fuzz::ensureGuiApplication();
    static const bool quiet = [] {
        vtl::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::span<const std::uint8_t> bytes(data, size);
    for (auto run :
         {vtl::CompositionDocument::InsertRun::DryRun, vtl::CompositionDocument::InsertRun::Insert}) {
        vtl::CompositionDocument document;
        const std::size_t before = document.objectsContainer()->allObjects().size();
        auto inserted = document.insertObjectsFromData(bytes, run, 1.5);
        const auto& objects = document.objectsContainer()->allObjects();
        if (!inserted.ok() || run == vtl::CompositionDocument::InsertRun::DryRun) {
            if (objects.size() != before) std::abort();
        }
        for (const auto& object : objects)
            if (!std::isfinite(object->startTime()) || !std::isfinite(object->endTime())) std::abort();
        if (inserted.ok() && !vtl::KeyedArchiver::archivedData(document.objectsContainer()).ok())
            std::abort();
        document.objectsContainer()->tearDownObjects();
    }
    return 0;
}
