/*
 * Checks a newsletter sign-up and turns it into a multipart form body. fields() supplies the name
 * and value pairs and multipartBody() writes them in that order; neither calls check(), so a
 * caller has to run it first.
 */
#include "app/network/NewsletterForm.h"

#include <algorithm>

namespace vtl {

namespace {
std::string underscored(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

bool hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the UTF-8 bytes of a letter such as "ü" are negative and would
        // pass for control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}
} // namespace

bool NewsletterForm::emailSymbolsIncludedIn(const std::string& email) {
    return email.size() >= 5 && email.find('@') != std::string::npos && email.find('.') != std::string::npos;
}

Status NewsletterForm::check() const {
    for (const std::string* field : {&firstName, &lastName, &email})
        if (hasControlCharacters(*field)) return fail("The form holds a line break or a control character.");
    if (!emailSymbolsIncludedIn(email)) return fail("The e-mail address is not valid.");
    return {};
}

std::vector<std::pair<std::string, std::string>> NewsletterForm::fields() const {
    // "My App" with version "1.2" gives "InAppNewsletter-My_App_1.2"; an empty version leaves out
    // the last underscore too.
    std::string source = "InAppNewsletter-" + underscored(applicationName);
    if (!applicationVersion.empty()) source += "_" + underscored(applicationVersion);
    return {{"firstname", firstName},
            {"lastname", lastName},
            {"email", email},
            {"source", source},
            {"lng", languageTag == 1 ? "de" : "en"}};
}

std::string multipartBody(const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& boundary) {
    std::string body;
    for (const auto& [key, value] : fields) {
        // Nothing here looks for the boundary inside a value, so the caller must choose one that
        // occurs in none of them.
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n";
        body += value;
        body += "\r\n";
    }
    // The extra "--" marks the end of the body; an empty field list yields this line alone.
    body += "--" + boundary + "--\r\n";
    return body;
}

} // namespace vtl
