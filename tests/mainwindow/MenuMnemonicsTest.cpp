// A menu bar's titles each get a letter of their own for Alt: marks the titles carry are kept
// unless an earlier title took their letter, word starts go first, and ampersands shown as such
// stay so.

#include "mainwindow/MenuMnemonics.h"

#include <gtest/gtest.h>
#include <set>

namespace vtl {
namespace {

using Titles = std::vector<std::string>;

TEST(MenuMnemonics, EveryTitleGetsALetterNoOtherTitleOfTheBarHas) {
    struct Case {
        const char* what;
        Titles titles;
        Titles expected;
    };
    // Marks already in the titles are settled before unmarked titles choose: "Export" stands
    // before "&Edit", but e is held for Edit, so it takes x. In "File", "Format", "Folder" the
    // first takes f, the second finds f gone and takes o, the third finds f and o gone and takes
    // l.
    const Case cases[] = {
        {"composition window", {"File", "Edit", "Composition"}, {"&File", "&Edit", "&Composition"}},
        {"with the application's menus around the window's own",
         {"Vistrel", "&File", "&Edit", "&Composition", "Window", "Help"},
         {"&Vistrel", "&File", "&Edit", "&Composition", "&Window", "&Help"}},
        {"record window's own marks kept",
         {"Vistrel", "&File", "&Recording", "Window", "Help"},
         {"&Vistrel", "&File", "&Recording", "&Window", "&Help"}},
        {"a taken first letter gives way to the next free one",
         {"File", "Format", "Folder"},
         {"&File", "F&ormat", "Fo&lder"}},
        {"a later word's start before an inner letter",
         {"Video", "View Library"},
         {"&Video", "View &Library"}},
        {"a mark the window made wins over an earlier title", {"Export", "&Edit"}, {"E&xport", "&Edit"}},
        {"a mark clashing with an earlier mark moves", {"&Edit", "&Effects"}, {"&Edit", "E&ffects"}},
        {"letters compared without case", {"file", "Fold"}, {"&file", "F&old"}},
        {"ampersands shown as such stay", {"Tom && Jerry", "R&&D"}, {"&Tom && Jerry", "&R&&D"}},
        {"digits when no letter is free", {"A", "A1"}, {"&A", "A&1"}},
        {"nothing free: no mark", {"Ab", "Ba", "AB"}, {"&Ab", "&Ba", "AB"}},
        {"a mark on a space is no mark", {"& Go"}, {" &Go"}},
        {"no letter at all", {"…"}, {"…"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Titles marked = titlesWithMnemonics(c.titles);
        EXPECT_EQ(marked, c.expected);
        // Checked apart from the expected titles, so a slip in the table that gives two titles one
        // letter fails too. Titles without a mark are skipped, as several may have none.
        std::set<std::string> letters;
        for (const std::string& title : marked)
            if (const std::string letter = mnemonicOf(title); !letter.empty()) {
                EXPECT_TRUE(letters.insert(letter).second) << "twice: " << letter;
            }
    }
}

TEST(MenuMnemonics, TheMarkedLetterIsReadInLowerCase) {
    EXPECT_EQ(mnemonicOf("&File"), "f");
    EXPECT_EQ(mnemonicOf("E&xport"), "x");
    EXPECT_EQ(mnemonicOf("Tom && Jerry"), "");
    // The first two ampersands are a shown one, so the third is the mark, on D.
    EXPECT_EQ(mnemonicOf("R&&&D"), "d");
    // The marked letter takes two bytes in UTF-8 and must come back whole, with its case
    // unchanged. The literal is split because the d after it would otherwise be read as part of
    // the hex escape.
    EXPECT_EQ(mnemonicOf("&\xc3\x89"
                         "dition"),
              "\xc3\x89");
    // An ampersand at the end has no letter to mark.
    EXPECT_EQ(mnemonicOf("End&"), "");
}

} // namespace
} // namespace vtl
