#pragma once
// The newsletter form as it is posted: its checks and its multipart body. Qt-free.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vtl {

struct NewsletterForm {
    std::string firstName, lastName, email;
    int languageTag = 0; // 0 English, 1 German
    std::string applicationName, applicationVersion;

    // At least 5 characters, with "@" and ".".
    static bool emailSymbolsIncludedIn(const std::string& email);
    // Refuses control characters (line breaks included) in any field.
    Status check() const;
    // "firstname", "lastname", "email", "source" ("InAppNewsletter-<name>[_<version>]"), "lng".
    std::vector<std::pair<std::string, std::string>> fields() const;
};

// "--<boundary>" parts of "form-data" text fields, closed by "--<boundary>--".
std::string multipartBody(const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& boundary);

} // namespace vtl
