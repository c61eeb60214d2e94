/*
 * Turns the two version macros into strings; the combined text is built from the other two
 * functions.
 */
#include "app/AppVersion.h"

namespace vtl {

std::string applicationShortVersion() {
    return VISTREL_SHORT_VERSION;
}

std::string applicationBuildVersion() {
    return VISTREL_BUILD_VERSION;
}

std::string applicationVersionString() {
    return applicationShortVersion() + " (" + applicationBuildVersion() + ")";
}

} // namespace vtl
