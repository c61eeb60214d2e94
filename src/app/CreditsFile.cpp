/*
 * Picks the credits page for a locale by trying the file of its language first and the English one
 * after it.
 */
#include "app/CreditsFile.h"

#include <algorithm>
#include <cctype>

namespace vtl {

std::optional<std::filesystem::path> creditsFile(const std::filesystem::path& creditsFolder,
                                                 const std::string& localeIdentifier) {
    // Without an underscore, find returns npos and the whole identifier is taken; "de_DE" gives
    // "de".
    std::string language = localeIdentifier.substr(0, localeIdentifier.find('_'));
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code error;
    // A name with a path in it would read outside the folder.
    if (!language.empty() && language.find_first_of("/\\.") == std::string::npos) {
        const std::filesystem::path localized = creditsFolder / (language + "_Credits.html");
        // A missing file or a file-system error here is not final: control falls through to the
        // English page.
        if (std::filesystem::is_regular_file(localized, error)) return localized;
    }
    const std::filesystem::path english = creditsFolder / "en_Credits.html";
    if (std::filesystem::is_regular_file(english, error)) return english;
    return std::nullopt;
}

} // namespace vtl
