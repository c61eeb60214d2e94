#pragma once
// Where the about box finds its credits: resources/credits/<language>_Credits.html, the language
// being the locale's part before its first "_" in lower case, else the English file.

#include <filesystem>
#include <optional>
#include <string>

namespace vtl {

// nullopt when neither file exists.
std::optional<std::filesystem::path> creditsFile(const std::filesystem::path& creditsFolder,
                                                 const std::string& localeIdentifier);

} // namespace vtl
