#pragma once
// The logic of the snippet browser: the sections it shows (the catalog's, or the search result
// while the search field holds text), the search, which items are enabled at the window's time,
// the pointer-to-time mapping of a scrubbed preview, the aspect fit of a preview in its item, the
// values of the insert popover, and renaming and deleting custom snippets. The widgets ask it and
// paint. Made by the browser for one opening; main thread only. The catalog and the document are
// not owned.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "snippets/SnippetBuildContext.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtl {

class CompositionDocument;
class SnippetItem;
class SnippetManager;

struct SnippetBrowserSection {
    std::string sectionID;
    std::vector<std::shared_ptr<SnippetItem>> snippets;
};

// What the insert popover of a custom snippet chose.
struct SnippetInsertChoice {
    SnippetInsertMode mode = SnippetInsertMode::Overlay;
    // In insert mode: whether the snippet overlaps its neighbours by the transition time.
    bool leaveSpace = false;
    double transitionTimeSeconds = 0.5;

    // The transition time the insertion takes: only inserting with space left has one.
    double transitionTimeForInsertion() const;
};

class SnippetBrowserModel {
public:
    // The comparable form of a text, the same for differences of case and accents.
    using SearchKey = std::function<std::string(std::string_view text)>;

    static constexpr double itemWidth = 240;
    static constexpr double itemHeight = 160;
    // The frame a preview shows while the pointer is not over it.
    static constexpr double stillTimeSeconds = 2.0;

    SnippetBrowserModel(SnippetManager& catalog, CompositionDocument& document, SearchKey searchKey);

    SnippetManager& catalog() const { return catalog_; }
    CompositionDocument& document() const { return document_; }

    // --- The sections shown
    std::size_t numberOfSections() const;
    std::string identifierForSection(std::size_t index) const;
    // From the "SnippetSectionNames" table; empty for an unknown identifier.
    static std::string titleOfSectionWithID(const std::string& sectionID);
    // 0, with a log line, for a section the search result does not hold.
    std::size_t numberOfItemsInSectionWithID(const std::string& sectionID) const;
    std::shared_ptr<SnippetItem> itemInSectionWithID(const std::string& sectionID, std::size_t index) const;
    std::vector<SnippetBrowserSection> shownSections() const;

    // --- Search: every word (split at spaces) must be part of the name, whatever the case and
    // accents. Text of spaces only shows everything, still as a search result; empty text ends the
    // search. The scroll position is the grid's at the time of the call.
    void search(std::string_view text, double currentScrollPosition);
    bool showingSearchResult() const { return showingSearchResult_; }
    // Where the grid stood before the search while one shows, else where it stands.
    double scrollPositionToRemember(double currentScrollPosition) const;

    // --- Items
    // Whether the snippet can be added at the window's current time.
    bool isEnabled(const SnippetItem& item) const;
    // The time of the preview under the pointer: its x across the width, from 0 to the snippet's end.
    static double relativePointerPosition(double x, double width);
    static double hoverAnimationTime(double relativePosition, double maximumTime);
    // Where a canvas of this size shows in the rect, as large as fits, centred, its proportions kept.
    static Rect aspectFitRect(Size canvas, const Rect& rect);

    // --- Custom snippets
    // Deletes the snippet's own media copies and takes it out of the catalog.
    Status deleteSnippet(const std::shared_ptr<SnippetItem>& item);
    // The rename or insert popover closed: the catalog keeps the names as they are now.
    Status popoverClosed();

private:
    const std::vector<SnippetBrowserSection>& sections() const;
    const SnippetBrowserSection* sectionWithID(const std::string& sectionID) const;

    SnippetManager& catalog_;
    CompositionDocument& document_;
    SearchKey searchKey_;
    bool showingSearchResult_ = false;
    double scrollPositionBeforeSearching_ = 0;
    std::vector<SnippetBrowserSection> searchResult_;
    mutable std::vector<SnippetBrowserSection> catalogSections_;
};

} // namespace vtl
