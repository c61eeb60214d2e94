#pragma once
// Checks a path the user asked to open (command line, the bus, the open panel) before any reading:
// it must be there and be a composition or recording package (a folder with the package's
// extension). Free functions.

#include "platform/foundation/Result.h"

#include <string>

namespace vtl {

// The absolute, normalised path of a package to open, or why it cannot be opened.
Result<std::string> openablePackagePath(const std::string& path);

} // namespace vtl
