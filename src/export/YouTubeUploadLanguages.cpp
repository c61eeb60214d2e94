/*
 * Holds the non-null upload languages, sorted by script code when there are several, and maps a
 * pop-up index to one of them.
 */
#include "export/YouTubeUploadLanguages.h"

#include "model/VistrelLanguage.h"

#include <algorithm>

namespace vtl {

YouTubeUploadLanguages::YouTubeUploadLanguages(std::vector<std::shared_ptr<VistrelLanguage>> available)
    : languages_(std::move(available)) {
    // Nulls go first: showsChoice() must count real languages, and the sort dereferences each
    // entry.
    std::erase(languages_, nullptr);
    if (showsChoice())
        std::stable_sort(languages_.begin(), languages_.end(), [](const auto& a, const auto& b) {
            return a->languageScript() < b->languageScript();
        });
}

std::shared_ptr<VistrelLanguage> YouTubeUploadLanguages::selected(int popupIndex) const {
    if (languages_.empty()) return nullptr;
    if (languages_.size() == 1) return languages_.front();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (popupIndex < 0 || std::size_t(popupIndex) >= languages_.size()) return languages_.front();
    return languages_[std::size_t(popupIndex)];
}

} // namespace vtl
