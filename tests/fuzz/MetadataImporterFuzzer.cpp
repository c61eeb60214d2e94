// Feeds arbitrary bytes to the desktop-search importer's reduced composition reader as the bytes
// of a package's "composition" file: every class it meets, known or not, must decode without a
// crash, a hang or a leak, and what it reports must be valid UTF-8.

#include "importer/MetadataImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void requireValidUtf8(const std::string& text) {
    if (vtl::validUtf8(text) != text) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vtl::Result<vtl::CompositionMetadata> metadata =
        vtl::readCompositionArchiveMetadata(std::span<const std::uint8_t>(data, size));
    if (!metadata) return 0;
    for (const auto* texts : {&metadata->texts, &metadata->speechTexts, &metadata->chapterNames}) {
        for (const std::string& text : *texts)
            requireValidUtf8(text);
    }
    requireValidUtf8(metadata->author);
    requireValidUtf8(metadata->copyright);
    requireValidUtf8(metadata->producer);
    return 0;
}
