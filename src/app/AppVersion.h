#pragma once
// The program's one version, set in the build: the short version ("3.0.0") for the application's
// name and the newsletter form, the build number, and both together ("3.0.0 (300)") for the
// About window and the statistics. Free functions; any thread.

#include <string>

namespace vtl {

std::string applicationShortVersion();
std::string applicationBuildVersion();
std::string applicationVersionString();

} // namespace vtl
