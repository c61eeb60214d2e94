#pragma once
// What an end-to-end test reads back of a package the program saved: its composition as the
// document's reader finds it. Header-only; for test programs that link the document library.

#include "document/DocumentPackage.h"
#include "support/ProgramProbes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace vtl::test {

// The package's root values, or none when they cannot be read or hold no objects container.
inline std::optional<package::RootValues> readSavedComposition(const std::filesystem::path& package) {
    const std::string bytes = fileText(package / package::compositionFileName);
    auto root =
        package::readRoot(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto* values = std::get_if<package::RootValues>(&root);
    if (!values || !values->container) return std::nullopt;
    return std::move(*values);
}

} // namespace vtl::test
