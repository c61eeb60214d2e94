#pragma once
// One item of a language chooser: the language's script code and its title. Plain value.

#include <cstdint>
#include <string>

namespace vtl {

struct LanguageMenuItem {
    std::int32_t languageScript = 0;
    std::string title;
    bool operator==(const LanguageMenuItem&) const = default;
};

} // namespace vtl
