// The browser's logic: search by words whatever the case and accents, the scroll position it
// keeps, enabling, the pointer-to-time mapping, the aspect fit, the insert popover's values, and
// deleting a custom snippet whose stored mapping or identifier is hostile.

#include "snippets/SnippetBrowserModel.h"

#include "CustomSnippetTestSupport.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetMediaCopies.h"
#include "snippets/views/SnippetSearchKey.h"

namespace vtl::test {
namespace {

// The model reads the catalog and the document given to it, and compares names through the search
// key function. The tests drive it as a view would, without any view.
class SnippetBrowser : public ::testing::Test {
protected:
    SnippetBrowser() { registerVisualObjectClasses(); }
    ~SnippetBrowser() override { snippetfs::remove_all(folder_); }

    // Section identifier → names shown.
    std::vector<std::pair<std::string, std::vector<std::string>>> shown() const {
        // Asks for sections and items by the same queries a view uses and keeps their order, so
        // comparing the result checks the order as well.
        std::vector<std::pair<std::string, std::vector<std::string>>> result;
        for (std::size_t i = 0; i < model_.numberOfSections(); ++i) {
            const std::string id = model_.identifierForSection(i);
            std::vector<std::string> names;
            for (std::size_t j = 0; j < model_.numberOfItemsInSectionWithID(id); ++j)
                names.push_back(model_.itemInSectionWithID(id, j)->name());
            result.emplace_back(id, names);
        }
        return result;
    }

    snippetfs::path folder_ = snippetScratchFolder("browser");
    SnippetManager catalog_{folder_ / "support"};
    SnippetTestComposition composition_{folder_ / "tmp"};
    // Declared last because it is built from the catalog and the document above, which must also
    // outlive it.
    SnippetBrowserModel model_{catalog_, composition_.document, snippetSearchKey};
};

TEST_F(SnippetBrowser, SearchKeepsTheSnippetsWhoseNamesHoldEveryWord) {
    // Adds the one custom snippet, so that the custom section has something to show. The escaped
    // bytes are an é in UTF-8.
    ASSERT_TRUE(catalog_.generateSnippetWithName("Caf\xC3\xA9 Intro", PlistBytes{1}, PlistBytes{}));
    using Shown = std::vector<std::pair<std::string, std::vector<std::string>>>;
    struct Case {
        const char* text;
        bool searching;
        Shown expected;
    };
    // The order of the words, their case and a double space make no difference. A word may match
    // part of a name, as "int" does in "Intro", and an accent may be left out or written in upper
    // case.
    const Case cases[] = {
        {"fancy dark", true,
         Shown{{"_Snippets_Outro", {"Fancy Double Ticker Dark"}},
               {"_Snippets_Text", {"Fancy Flying Text Dark"}}}},
        {"DARK  fancy", true,
         Shown{{"_Snippets_Outro", {"Fancy Double Ticker Dark"}},
               {"_Snippets_Text", {"Fancy Flying Text Dark"}}}},
        {"cafe", true, Shown{{"_Snippets_Custom", {"Caf\xC3\xA9 Intro"}}}},
        {"CAF\xC3\x89 int", true, Shown{{"_Snippets_Custom", {"Caf\xC3\xA9 Intro"}}}},
        {"hot key", true, Shown{{"_Snippets_Other", {"Hot Key", "Hot Key with Subtext"}}}},
        {"nothing like it", true, Shown{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        model_.search(c.text, 0);
        EXPECT_EQ(model_.showingSearchResult(), c.searching);
        EXPECT_EQ(shown(), c.expected);
    }
    // Spaces hold no words, so there is nothing for a name to fail on and each section is shown.
    model_.search("   ", 0);
    EXPECT_TRUE(model_.showingSearchResult()) << "spaces only still count as a search";
    EXPECT_EQ(model_.numberOfSections(), 6u) << "but show everything";
    EXPECT_EQ(model_.numberOfItemsInSectionWithID("_Snippets_Highlight"), 10u);
    model_.search("comet", 0);
    // Asking for a section that the result lacks gives a count of 0 and a null item, so a view
    // with old section names gets an answer.
    EXPECT_EQ(model_.numberOfItemsInSectionWithID("_Snippets_Intro"), 0u) << "a section the result lacks";
    EXPECT_FALSE(model_.itemInSectionWithID("_Snippets_Intro", 0));
    model_.search("", 0);
    EXPECT_FALSE(model_.showingSearchResult());
    EXPECT_EQ(model_.numberOfSections(), 6u);
}

// The position of 300 is taken when the search begins, and the 0 passed with the second letter
// does not replace it. While searching, 40 is answered with 300; once the text is cleared, the
// given position counts again.
TEST_F(SnippetBrowser, TheScrollPositionBeforeSearchingIsTheOneKept) {
    EXPECT_EQ(model_.scrollPositionToRemember(120), 120);
    model_.search("t", 300);
    model_.search("te", 0);
    EXPECT_EQ(model_.scrollPositionToRemember(40), 300);
    model_.search("", 40);
    EXPECT_EQ(model_.scrollPositionToRemember(40), 40);
}

// The document is empty, so there is no video track for the zoom to work on, while a text needs
// none.
TEST_F(SnippetBrowser, TheZoomsNeedAVideoTrackAtTheCurrentTime) {
    const auto zoom = catalog_.itemWithIdentifier("zoom_");
    const auto text = catalog_.itemWithIdentifier("text_0");
    EXPECT_FALSE(model_.isEnabled(*zoom));
    EXPECT_TRUE(model_.isEnabled(*text));
}

TEST_F(SnippetBrowser, ThePointerAcrossAPreviewScrubsItsTime) {
    struct Case {
        double x;
        double time;
    };
    // The position is a share of the width, held between 0 and 1, times the length of 6 s: 115 /
    // 230 gives 3. Pointers left or right of the view give 0 and 6.
    for (const Case c : {Case{0, 0}, Case{-20, 0}, Case{115, 3}, Case{230, 6}, Case{500, 6}}) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(SnippetBrowserModel::hoverAnimationTime(
                             SnippetBrowserModel::relativePointerPosition(c.x, 230), 6),
                         c.time);
    }
    // Without this case the share would be a division by zero.
    EXPECT_EQ(SnippetBrowserModel::relativePointerPosition(10, 0), 0) << "a view without width";
    EXPECT_EQ(SnippetBrowserModel::stillTimeSeconds, 2.0);
}

TEST_F(SnippetBrowser, APreviewFitsItsPictureKeepingTheCanvasProportions) {
    struct Case {
        Size canvas;
        Rect rect;
        Rect fitted;
    };
    // The wide canvas is limited by the width: 230 × 1080 / 1920 = 129.375, and the 0.625 left
    // over is halved to 0.3125 above and below. The square one is limited by the height of 130, so
    // x = 5 + (230 − 130) / 2 = 55.
    for (const Case& c : {Case{{1920, 1080}, Rect(0, 0, 230, 130), Rect(0, 0.3125, 230, 129.375)},
                          Case{{720, 720}, Rect(5, 5, 230, 130), Rect(55, 5, 130, 130)}}) {
        const Rect fitted = SnippetBrowserModel::aspectFitRect(c.canvas, c.rect);
        EXPECT_NEAR(fitted.origin.x, c.fitted.origin.x, 1e-9);
        EXPECT_NEAR(fitted.origin.y, c.fitted.origin.y, 1e-9);
        EXPECT_NEAR(fitted.size.width, c.fitted.size.width, 1e-9);
        EXPECT_NEAR(fitted.size.height, c.fitted.size.height, 1e-9);
    }
}

TEST_F(SnippetBrowser, TheInsertPopoversValuesGiveTheTransitionTime) {
    struct Case {
        SnippetInsertMode mode;
        bool leaveSpace;
        double transition;
        double expected;
    };
    // The transition counts only when inserting with space left for it. Laying over, no space or a
    // negative value each give 0.
    for (const Case c :
         {Case{SnippetInsertMode::Insert, true, 0.5, 0.5}, Case{SnippetInsertMode::Insert, false, 0.5, 0},
          Case{SnippetInsertMode::Overlay, true, 0.5, 0}, Case{SnippetInsertMode::Insert, true, -1, 0}}) {
        const SnippetInsertChoice choice{c.mode, c.leaveSpace, c.transition};
        EXPECT_EQ(choice.transitionTimeForInsertion(), c.expected);
    }
    const SnippetInsertChoice opened;
    EXPECT_EQ(opened.mode, SnippetInsertMode::Overlay);
    EXPECT_EQ(opened.transitionTimeSeconds, 0.5);
}

// The mapping is filled with the snippet's own copies and with paths that deleting must not
// follow. The deletion has to succeed all the same, passing over the foreign entries.
TEST_F(SnippetBrowser, OnlyASnippetsOwnMediaCopiesAreEverDeleted) {
    const snippetfs::path media = catalog_.snippetsMediaPath();
    auto made = catalog_.generateSnippetWithName("Hostile", PlistBytes{1}, PlistBytes{});
    ASSERT_TRUE(made);
    const std::shared_ptr<SnippetItem> item = made.value();
    const std::string id = item->identifier();
    snippetfs::create_directories(media / (id + "-2"));
    // One copy is a file named after the identifier, the other lies in a folder of its own.
    const std::vector<snippetfs::path> own = {media / (id + "-1.png"), media / (id + "-2") / "Comet.qtz"};
    // The third name merely begins with the identifier, which a plain prefix comparison would
    // accept. The last is a path of the catalog itself.
    const std::vector<snippetfs::path> others = {folder_ / "victim.txt", media / "other-1.png",
                                                 media / (id + "x-1.png"), folder_ / "support" / "Snippets"};
    for (const auto& path : own)
        writeSnippetPicture(path, Qt::red);
    // Paths that exist already are left alone, so the catalog's own is not written over by a
    // picture.
    for (const auto& path : others)
        if (!snippetfs::exists(path)) writeSnippetPicture(path, Qt::blue);
    auto& mapping = item->objectResourceMappingDictionary();
    mapping["own"] = own[0].string();
    mapping["own folder"] = own[1].string();
    mapping["outside"] = others[0].string();
    // Begins with the media folder as text but climbs out of it, so it must be judged by where it
    // leads.
    mapping["climbs out"] = (media / ".." / ".." / "victim.txt").string();
    mapping["another's"] = others[1].string();
    mapping["longer name"] = others[2].string();
    mapping["the archive"] = others[3].string();
    // Following this entry would remove the copies of all the snippets at once.
    mapping["the folder itself"] = media.string();
    ASSERT_TRUE(model_.deleteSnippet(item));
    for (const auto& path : own)
        EXPECT_FALSE(snippetfs::exists(path)) << path;
    // The whole folder has to go, not just the file that the mapping names.
    EXPECT_FALSE(snippetfs::exists(media / (id + "-2")));
    for (const auto& path : others)
        EXPECT_TRUE(snippetfs::exists(path)) << path;
    EXPECT_TRUE(catalog_.customSnippets().empty());
    EXPECT_FALSE(model_.deleteSnippet(catalog_.itemWithIdentifier("text_0"))) << "built-ins stay";

    struct Case {
        std::string identifier;
        snippetfs::path path;
        bool own;
    };
    // The entry directly in the media folder must be the identifier itself or go on with "-" or
    // ".", so "abcd-1.mov" is not a copy of "abc". An empty identifier or one that holds a path
    // owns nothing, and neither does the media folder count as a copy.
    const Case cases[] = {
        {"abc", media / "abc-1.mov", true},
        {"abc", media / "abc.mov", true},
        {"abc", media / "abc", true},
        {"abc", media / "abcd-1.mov", false},
        {"abc", media / "x" / "abc-1.mov", false},
        {"abc", media / ".." / "abc-1.mov", false},
        {"", media / "-1.mov", false},
        {"../x", media / "../x-1.mov", false},
        {"abc", media, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier + " " + c.path.string());
        // Only whether an entry is found is compared here, not which path it names.
        EXPECT_EQ(snippetMediaEntryForPath(media, c.identifier, c.path).has_value(), c.own);
    }
}

} // namespace
} // namespace vtl::test
