#pragma once
// What the callers of the HTTP facility read of an address, and the escaping of a query value,
// without Qt in their headers.

#include <string>

namespace vtl {

struct UrlParts {
    bool valid = false;
    std::string scheme; // as written, e.g. "https"
    std::string host;   // empty when the address has none
};

UrlParts urlParts(const std::string& url);
// Whether the host names this machine's IPv4 loopback address (127.0.0.1).
bool isLoopbackAddress(const std::string& host);
// The text in UTF-8 with everything but unreserved characters percent-encoded.
std::string percentEncoded(const std::string& text);

} // namespace vtl
