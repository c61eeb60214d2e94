// Reads a "Snippets" catalog archive made of fuzzer bytes as start-up does, and checks that every
// item it keeps has an identifier that can name a file and is a custom item.
#include "snippets/SnippetIdentifier.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto items = vtl::SnippetManager::readArchive(std::span<const std::uint8_t>(data, size));
    if (!items) return 0;
    for (const auto& item : items.value())
        if (!item || !vtl::isSafeSnippetIdentifier(item->identifier()) || item->isProtected()) std::abort();
    return 0;
}
