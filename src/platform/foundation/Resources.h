#pragma once
// Where the program's own resources (string tables, images, sounds, presets) are found.

#include <filesystem>

namespace vtl {

// $VISTREL_RESOURCES when set, else "resources" beside the executable's folder, else the tree the
// executable was built in (found from the executable, then by the path it was built with).
std::filesystem::path resourcesDirectory();

} // namespace vtl
