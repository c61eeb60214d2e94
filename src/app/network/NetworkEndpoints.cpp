/*
 * Works out the statistics and newsletter addresses from an environment variable or a built-in
 * base, read again on each call. The statistics base must also pass a check of scheme and host; a
 * refusal travels as an empty string through statsUploadUrl, which callers must test before
 * sending.
 */
#include "app/network/NetworkEndpoints.h"

#include "platform/foundation/Log.h"
#include "platform/network/UrlParts.h"

#include <cstdlib>

namespace vtl {

namespace {
std::string baseFrom(const char* variable, const char* builtIn) {
    const char* value = std::getenv(variable);
    // getenv gives null for an unset variable; one set to an empty string also falls back to the
    // built-in base.
    std::string base = value && *value ? value : builtIn;
    // Callers append a path that starts with '/', so "base//" is cut to "base" to avoid doubled
    // slashes.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}
} // namespace

std::string statsBaseUrl() {
    const std::string base = baseFrom("VISTREL_STATS_BASE_URL", "https://stats.morlunesoftware.com");
    // The statistics name the machine: they go over https, or in the clear only to this machine.
    const UrlParts url = urlParts(base);
    const bool https = url.scheme == "https" && !url.host.empty();
    const bool loopback = url.scheme == "http" && isLoopbackAddress(url.host);
    if (url.valid && (https || loopback)) return base;
    logOnce("stats-base-url",
            "VISTREL_STATS_BASE_URL is not used: the statistics address must be https, or http "
            "on 127.0.0.1. No statistics are sent.");
    return {};
}

std::string newsletterBaseUrl() {
    return baseFrom("VISTREL_NEWSLETTER_BASE_URL", "https://www.morlunesoftware.com");
}

std::string statsUploadUrl(const std::string& fileName) {
    const std::string base = statsBaseUrl();
    if (base.empty()) return {};
    // Encoding keeps characters such as '&' or '#' in the name from ending the query value early.
    return base + "/userstats.php?filename=" + percentEncoded(fileName);
}

std::string newsletterSubscribeUrl() {
    return newsletterBaseUrl() + "/_newsletter/subscribe";
}

} // namespace vtl
