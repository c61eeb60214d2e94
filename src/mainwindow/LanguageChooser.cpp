/*
 * Narrows the pop-up's languages to those in use and picks the current one.
 */
#include "mainwindow/LanguageChooser.h"

#include "model/VistrelLanguage.h"

#include <algorithm>

namespace vtl {

LanguageChoice chooseLanguages(const std::vector<std::int32_t>& popupCodes,
                               std::vector<std::int32_t> usedCodes) {
    // Only an exact pair is reduced: with three or more codes the chooser shows anyway, and the
    // all-languages value is filtered out below unless the pop-up lists it.
    if (usedCodes.size() == 2) {
        auto all = std::find(usedCodes.begin(), usedCodes.end(), VistrelLanguage::allLanguages);
        if (all != usedCodes.end()) usedCodes.erase(all);
    }
    LanguageChoice choice;
    if (usedCodes.size() > 1) {
        choice.showChooser = true;
        for (std::int32_t code : popupCodes)
            if (std::find(usedCodes.begin(), usedCodes.end(), code) != usedCodes.end())
                choice.menuCodes.push_back(code);
        // If no used code is in the pop-up, current stays unset.
        if (!choice.menuCodes.empty()) choice.current = choice.menuCodes.front();
    } else if (usedCodes.size() == 1) {
        choice.current = usedCodes.front();
    }
    return choice;
}

} // namespace vtl
