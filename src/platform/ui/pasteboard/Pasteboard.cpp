/*
 * Keeps one typed payload in memory and routes callers to it unless another pasteboard is
 * installed, which must then outlive its use here.
 */
#include "platform/ui/pasteboard/Pasteboard.h"

namespace vtl {

// An empty stored type means nothing was set yet, so asking for an empty type also gives false.
bool MemoryPasteboard::hasType(const std::string& type) const {
    return !type_.empty() && type_ == type;
}

std::optional<std::vector<std::uint8_t>> MemoryPasteboard::dataForType(const std::string& type) const {
    if (!hasType(type)) return std::nullopt;
    return bytes_;
}

void MemoryPasteboard::setData(const std::string& type, const std::vector<std::uint8_t>& bytes) {
    type_ = type;
    bytes_ = bytes;
}

namespace {

MemoryPasteboard& processPasteboard() {
    static MemoryPasteboard pasteboard;
    return pasteboard;
}

Pasteboard* installedPasteboard = nullptr;

} // namespace

Pasteboard& generalPasteboard() {
    return installedPasteboard ? *installedPasteboard : processPasteboard();
}

void setGeneralPasteboard(Pasteboard* pasteboard) {
    installedPasteboard = pasteboard;
}

} // namespace vtl
