// The export menu as data: the toolbar's menu keeps its items for an empty composition while other
// menus are empty, the upload waits for the video service, and the subtitle item lists exactly
// the languages that have captions.

#include "document/CompositionDocument.h"
#include "mainwindow/CompositionExportMenu.h"
#include "model/VistrelLanguage.h"
#include "objects/CompositionRectangularObject.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <gtest/gtest.h>
#include <set>

namespace vtl {
namespace {

// The tests build menus with compositionExportMenu and check the items as plain data. The caption
// query is passed in as a function, so each test decides which languages have captions without
// making any subtitles. titlesOf reduces a menu to its titles, so that one comparison covers their
// number, text and order.
std::vector<std::string> titlesOf(const std::vector<ExportMenuItem>& items) {
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.title);
    return titles;
}

TEST(ExportMenuData, AnEmptyCompositionKeepsOnlyTheToolbarsMenu) {
    CompositionDocument document;
    const auto& container = *document.objectsContainer();
    const CaptionQuery none = [](const CompositionObjectsContainer&, const VistrelLanguage&) {
        return false;
    };
    EXPECT_TRUE(compositionExportMenu(container, ExportMenuKind::Other, none, false).empty());
    const auto toolbar = compositionExportMenu(container, ExportMenuKind::Toolbar, none, false);
    // The first item has no title: it carries the toolbar image and tag −1. The entries with an
    // action to choose follow from index 1, with tags counting from 0.
    EXPECT_EQ(titlesOf(toolbar),
              (std::vector<std::string>{"", "Sharing_ExportToFile", "Sharing_ExportToYouTube"}));
    EXPECT_EQ(toolbar[0].tag, -1);
    EXPECT_EQ(toolbar[0].imageName, "Toolbar_Export");
    EXPECT_EQ(toolbar[1].action, ExportMenuAction::ExportToFile);
    EXPECT_EQ(toolbar[1].tag, 0);
    EXPECT_EQ(toolbar[2].tag, 1);
    EXPECT_FALSE(toolbar[2].enabled) << "the upload is not in this build";
    // The last argument says whether the upload is available. It only enables the item, which is
    // listed either way.
    EXPECT_TRUE(compositionExportMenu(container, ExportMenuKind::Toolbar, none, true)[2].enabled);
}

TEST(ExportMenuData, SubtitlesListTheLanguagesWithCaptions) {
    CompositionDocument document;
    auto& container = *document.objectsContainer();
    auto picture = makeModelObject<CompositionRectangularObject>(&container);
    picture->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
    container.addObject(picture);
    // One sound for each of three languages makes 3, 5 and 7 the candidates; the query then
    // decides which of them are listed.
    for (int32_t code : {3, 5, 7}) {
        auto sound = makeModelObject<CompositionAudioTrackObject>(&container);
        sound->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        sound->setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(code));
        container.addObject(sound);
    }
    struct Case {
        std::set<int32_t> captioned;
        std::size_t items;
        std::vector<int32_t> languages;
    };
    const Case cases[] = {{{}, 2, {}}, {{5}, 3, {5}}, {{3, 7}, 3, {3, 7}}};
    for (const Case& c : cases) {
        const CaptionQuery query = [&](const CompositionObjectsContainer&, const VistrelLanguage& language) {
            return c.captioned.count(language.languageScript()) > 0;
        };
        const auto items = compositionExportMenu(container, ExportMenuKind::Other, query, false);
        ASSERT_EQ(items.size(), c.items);
        // Without captions the menu has two items and none for subtitles, so its last item is a
        // different one and the checks below do not apply.
        if (c.languages.empty()) continue;
        const ExportMenuItem& subtitles = items.back();
        EXPECT_EQ(subtitles.title, "Sharing_ExportSubtitlesFile");
        EXPECT_EQ(subtitles.imageName, "Toolbar_Speech");
        std::vector<int32_t> listed;
        for (const auto& item : subtitles.submenu) {
            EXPECT_EQ(item.action, ExportMenuAction::ExportSubtitlesFile);
            EXPECT_EQ(item.title, item.language->name());
            listed.push_back(item.language->languageScript());
        }
        // Compared as lists, so the order counts too: 3 comes before 7.
        EXPECT_EQ(listed, c.languages);
    }
    const auto language = VistrelLanguage::languageWithLanguageScript(5);
    EXPECT_EQ(proposedSubtitleFileName("Tour", *language), "Tour (" + language->localeIdentifier() + ")");
}

} // namespace
} // namespace vtl
