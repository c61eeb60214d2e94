#pragma once
// The languages a composition can be uploaded in: with one, no choice is offered and that one is
// exported; with more, the pop-up lists them by language code. Qt-free; a plain value owned by the
// uploader.

#include <memory>
#include <vector>

namespace vtl {

class VistrelLanguage;

class YouTubeUploadLanguages {
public:
    // `available`: the composition's export languages (its container's `languagesToExport`).
    explicit YouTubeUploadLanguages(std::vector<std::shared_ptr<VistrelLanguage>> available);

    bool showsChoice() const { return languages_.size() >= 2; }
    // In pop-up order.
    const std::vector<std::shared_ptr<VistrelLanguage>>& languages() const { return languages_; }
    // Nothing for an empty list, the only one of a list of one, else the pop-up's item (the first
    // for an index out of range).
    std::shared_ptr<VistrelLanguage> selected(int popupIndex) const;

private:
    std::vector<std::shared_ptr<VistrelLanguage>> languages_;
};

} // namespace vtl
