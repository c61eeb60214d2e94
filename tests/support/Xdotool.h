#pragma once
// Drives the test's X server as a user would, through the xdotool command: true when it succeeded.

#include <cstdlib>
#include <string>

namespace vtl::test {

inline bool runXdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace vtl::test
