/*
 * Answers a snippet grid's questions: which sections and items to show, whether an item can be
 * added, and how a preview scales and scrubs. Reads go through sections() or sectionWithID(),
 * which use the search result while a search shows and the catalog otherwise. In the catalog case
 * both refill one shared cache, so what they return lasts only until the next such call. search()
 * switches between the two sources, and a deletion has to bring the stored search result up to
 * date itself.
 */
#include "snippets/SnippetBrowserModel.h"

#include "document/CompositionDocument.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "snippets/CustomSnippetGeneration.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"

#include <algorithm>
#include <cmath>

namespace vtl {

double SnippetInsertChoice::transitionTimeForInsertion() const {
    if (mode != SnippetInsertMode::Insert || !leaveSpace) return 0;
    return std::isfinite(transitionTimeSeconds) ? std::max(transitionTimeSeconds, 0.0) : 0;
}

SnippetBrowserModel::SnippetBrowserModel(SnippetManager& catalog, CompositionDocument& document,
                                         SearchKey searchKey)
    : catalog_(catalog)
    , document_(document)
    , searchKey_(std::move(searchKey)) {}

const std::vector<SnippetBrowserSection>& SnippetBrowserModel::sections() const {
    if (showingSearchResult_) return searchResult_;
    // The catalog's sections as they are now (a deletion may have taken the custom one away).
    catalogSections_.clear();
    for (const auto& section : catalog_.snippets())
        catalogSections_.push_back({section->sectionID, section->snippets});
    return catalogSections_;
}

const SnippetBrowserSection* SnippetBrowserModel::sectionWithID(const std::string& sectionID) const {
    if (showingSearchResult_) {
        for (const SnippetBrowserSection& section : searchResult_)
            if (section.sectionID == sectionID) return &section;
        return nullptr;
    }
    // Asks for the one section instead of refilling them all. The cache then holds just this
    // section, which invalidates a reference that sections() returned earlier.
    const auto section = catalog_.snippetsDictionaryForSectionWithID(sectionID);
    if (!section) return nullptr;
    catalogSections_ = {{section->sectionID, section->snippets}};
    return &catalogSections_.front();
}

std::size_t SnippetBrowserModel::numberOfSections() const {
    return sections().size();
}

std::string SnippetBrowserModel::identifierForSection(std::size_t index) const {
    const auto& shown = sections();
    return index < shown.size() ? shown[index].sectionID : std::string();
}

std::string SnippetBrowserModel::titleOfSectionWithID(const std::string& sectionID) {
    return localizedString(sectionID, "SnippetSectionNames");
}

std::size_t SnippetBrowserModel::numberOfItemsInSectionWithID(const std::string& sectionID) const {
    const SnippetBrowserSection* section = sectionWithID(sectionID);
    if (!section) {
        logMessage("unknown section in numberOfItemsInSectionWithID:");
        return 0;
    }
    return section->snippets.size();
}

std::shared_ptr<SnippetItem> SnippetBrowserModel::itemInSectionWithID(const std::string& sectionID,
                                                                      std::size_t index) const {
    const SnippetBrowserSection* section = sectionWithID(sectionID);
    if (!section) {
        logMessage("unknown section in viewForSectionWithID:");
        return nullptr;
    }
    return index < section->snippets.size() ? section->snippets[index] : nullptr;
}

std::vector<SnippetBrowserSection> SnippetBrowserModel::shownSections() const {
    return sections();
}

void SnippetBrowserModel::search(std::string_view text, double currentScrollPosition) {
    if (text.empty()) {
        showingSearchResult_ = false;
        searchResult_.clear();
        return;
    }
    // Only the first search text stores the position: typing on from "fa" to "fade" keeps the
    // place in the full grid, not the one in the result.
    if (!showingSearchResult_) scrollPositionBeforeSearching_ = currentScrollPosition;
    std::vector<std::string> words;
    std::size_t from = 0;
    // The bound is inclusive because substr() accepts an offset equal to the size: after "fade "
    // one last empty word is read and dropped, and the loop ends.
    while (from <= text.size()) {
        const std::size_t space = text.find(' ', from);
        const std::string_view word =
            text.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from);
        // Words and names go through the same key, or they would not match. With no key set both
        // are compared as they stand, case included.
        if (!word.empty()) words.push_back(searchKey_ ? searchKey_(word) : std::string(word));
        if (space == std::string_view::npos) break;
        from = space + 1;
    }
    showingSearchResult_ = true;
    searchResult_.clear();
    for (const auto& section : catalog_.snippets()) {
        SnippetBrowserSection filtered{section->sectionID, {}};
        for (const auto& item : section->snippets) {
            const std::string name = searchKey_ ? searchKey_(item->name()) : item->name();
            // With no words all_of is true, which is how text of spaces lets every item through.
            // Words may match in any order and inside longer words.
            const bool matches = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
                return name.find(word) != std::string::npos;
            });
            if (matches) filtered.snippets.push_back(item);
        }
        if (!filtered.snippets.empty()) searchResult_.push_back(std::move(filtered));
    }
}

double SnippetBrowserModel::scrollPositionToRemember(double currentScrollPosition) const {
    return showingSearchResult_ ? scrollPositionBeforeSearching_ : currentScrollPosition;
}

bool SnippetBrowserModel::isEnabled(const SnippetItem& item) const {
    return canAddSnippet(item, document_, document_.currentTime().value_or(0));
}

double SnippetBrowserModel::relativePointerPosition(double x, double width) {
    // Written as a negation so that a NaN width is caught along with 0 and negative ones. For a
    // width of 240, x 60 gives 0.25 and x 300 is held at 1.
    if (!(width > 0) || !std::isfinite(x)) return 0;
    return std::clamp(x / width, 0.0, 1.0);
}

double SnippetBrowserModel::hoverAnimationTime(double relativePosition, double maximumTime) {
    if (!std::isfinite(maximumTime) || maximumTime < 0) return 0;
    return std::clamp(relativePosition, 0.0, 1.0) * maximumTime;
}

Rect SnippetBrowserModel::aspectFitRect(Size canvas, const Rect& rect) {
    if (!(canvas.width > 0 && canvas.height > 0 && rect.size.width > 0 && rect.size.height > 0)) return rect;
    // Canvas units per unit of the rect; the larger ratio belongs to the tighter side. A 1280 by
    // 720 canvas in a 240 by 160 rect gives 5.33 and 4.5, so it shows at 240 by 135, moved down by
    // 12.5.
    const double s = std::max(canvas.width / rect.size.width, canvas.height / rect.size.height);
    const Size size{canvas.width / s, canvas.height / s};
    return Rect(rect.origin.x + (rect.size.width * s - canvas.width) / s * 0.5,
                rect.origin.y + (rect.size.height * s - canvas.height) / s * 0.5, size.width, size.height);
}

Status SnippetBrowserModel::deleteSnippet(const std::shared_ptr<SnippetItem>& item) {
    if (Status deleted = deleteCustomSnippet(catalog_, item); !deleted) return deleted;
    if (showingSearchResult_) {
        // The search result is a snapshot, so the item has to leave it here too, and emptied
        // sections go with it, as search() lists none. The catalog's sections are read anew on the
        // next request.
        for (SnippetBrowserSection& section : searchResult_)
            std::erase(section.snippets, item);
        std::erase_if(searchResult_,
                      [](const SnippetBrowserSection& section) { return section.snippets.empty(); });
    }
    return {};
}

Status SnippetBrowserModel::popoverClosed() {
    return catalog_.synchronizeSnippets();
}

} // namespace vtl
