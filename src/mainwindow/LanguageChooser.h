#pragma once
// Which languages the window's language chooser offers: shown only while the composition holds
// content in more than one language, offering just those, in the pop-up's order. Qt-free.

#include <cstdint>
#include <optional>
#include <vector>

namespace vtl {

struct LanguageChoice {
    bool showChooser = false;
    // The pop-up's items that stay (their language codes), in the pop-up's order.
    std::vector<std::int32_t> menuCodes;
    // What the container's current language becomes; none: it stays.
    std::optional<std::int32_t> current;
};

// popupCodes: every language the pop-up offers (never the all-languages value); usedCodes: the
// container's used languages. The all-languages value beside one real language counts as one.
LanguageChoice chooseLanguages(const std::vector<std::int32_t>& popupCodes,
                               std::vector<std::int32_t> usedCodes);

} // namespace vtl
