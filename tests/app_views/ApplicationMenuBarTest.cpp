// The application's menus in every window's bar: every title opens by Alt and a letter of its own,
// the window's own marks kept, and the Window menu lists the open document windows, numbered, the
// one it belongs to ticked; choosing one brings it back from being minimized, and an entry whose
// window went does nothing. Every window's File menu opens documents by Ctrl+O, through one item.

#include "app/views/ApplicationMenuBar.h"

#include "mainwindow/MenuMnemonics.h"
#include "platform/foundation/Localization.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace vtl;
using vtl::test::processEventsUntil;

namespace {

std::vector<QMenu*> menusOf(QMainWindow& window) {
    std::vector<QMenu*> menus;
    for (QAction* action : window.menuBar()->actions())
        if (QMenu* menu = action->menu()) menus.push_back(menu);
    return menus;
}

QMenu* windowMenuOf(QMainWindow& window) {
    const QString title = QString::fromStdString(localizedString("AppMenu_Window"));
    for (QMenu* menu : menusOf(window))
        if (QString(menu->title()).remove('&') == title) return menu;
    return nullptr;
}

// The entries below the Window menu's own items, as shown, after the menu is about to open.
std::vector<QAction*> documentEntries(QMenu& menu) {
    emit menu.aboutToShow();
    std::vector<QAction*> entries;
    bool below = false;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            below = true;
            continue;
        }
        if (below) entries.push_back(action);
    }
    return entries;
}

class ApplicationMenuBarTest : public ::testing::Test {
protected:
    ApplicationMenuBarTest() {
        record.menuBar()->addMenu("&File");
        record.menuBar()->addMenu("&Recording");
        for (QMainWindow* document : {alpha.get(), &tom}) {
            document->menuBar()->addMenu("File");
            document->menuBar()->addMenu("Edit");
            document->menuBar()->addMenu("Composition");
        }
        alpha->setWindowTitle("alpha[*]");
        alpha->setWindowModified(true);
        tom.setWindowTitle("Tom & Jerry[*]");
        ApplicationMenuActions actions;
        actions.perform[AppCommand::ShowVistrelWindow] = [] {};
        actions.documentWindows = [this] {
            std::vector<QMainWindow*> open;
            for (QMainWindow* window : documents)
                if (window) open.push_back(window);
            return open;
        };
        bar = std::make_unique<ApplicationMenuBar>(std::move(actions));
        for (QMainWindow* window : {&record, alpha.get(), &tom})
            bar->install(*window);
    }

    QMainWindow record, tom;
    std::unique_ptr<QMainWindow> alpha = std::make_unique<QMainWindow>();
    std::vector<QPointer<QMainWindow>> documents{alpha.get(), &tom};
    std::unique_ptr<ApplicationMenuBar> bar;
};

TEST_F(ApplicationMenuBarTest, EveryTitleOfEveryBarHasALetterOfItsOwn) {
    for (QMainWindow* window : {&record, alpha.get(), &tom}) {
        std::set<std::string> letters;
        std::vector<std::string> titles;
        for (QMenu* menu : menusOf(*window)) {
            titles.push_back(menu->title().toStdString());
            const std::string letter = mnemonicOf(titles.back());
            EXPECT_FALSE(letter.empty()) << titles.back();
            EXPECT_TRUE(letter.empty() || letters.insert(letter).second) << "twice: " << letter;
        }
        EXPECT_EQ(titles.size(), window == &record ? 5u : 6u);
    }
    // The record window's own marks stay.
    EXPECT_EQ(menusOf(record)[1]->title(), QStringLiteral("&File"));
    EXPECT_EQ(menusOf(record)[2]->title(), QStringLiteral("&Recording"));
}

TEST_F(ApplicationMenuBarTest, TheWindowMenuListsTheDocumentsAndBringsOneBack) {
    QMenu* menu = windowMenuOf(tom);
    ASSERT_NE(menu, nullptr);
    std::vector<QAction*> entries = documentEntries(*menu);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("&1 alpha*"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("&2 Tom && Jerry"));
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked()) << "the window the menu belongs to is ticked";
    // Opened again, the list is made anew, not added to.
    entries = documentEntries(*menu);
    EXPECT_EQ(entries.size(), 2u);

    tom.show();
    alpha->show();
    alpha->showMinimized();
    ASSERT_TRUE(processEventsUntil([&] { return alpha->isMinimized(); }));
    entries[0]->trigger();
    EXPECT_TRUE(processEventsUntil([&] { return !alpha->isMinimized() && alpha->isVisible(); }))
        << "the minimized window did not come back";

    // The record window lists them too; a window that went leaves the list, and an entry made
    // before it went does nothing.
    QMenu* recordMenu = windowMenuOf(record);
    ASSERT_NE(recordMenu, nullptr);
    const std::vector<QAction*> before = documentEntries(*recordMenu);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_FALSE(before[0]->isChecked());
    alpha.reset();
    before[0]->trigger();
    const std::vector<QAction*> after = documentEntries(*recordMenu);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->text(), QStringLiteral("&1 Tom && Jerry"));
}

TEST(ApplicationMenuBarOpen, EveryWindowOpensByCtrlOThroughOneItem) {
    // The record window has no Open of its own; a composition window has.
    QMainWindow record, composition;
    QMenu* recordFile = record.menuBar()->addMenu("&File");
    recordFile->addAction("Quit Vistrel")->setShortcut(QKeySequence::Quit);
    QMenu* compositionFile = composition.menuBar()->addMenu("File");
    int ownOpened = 0;
    QAction* own = compositionFile->addAction("Open…");
    own->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    QObject::connect(own, &QAction::triggered, [&] { ++ownOpened; });
    int opened = 0;
    ApplicationMenuActions actions;
    actions.perform[AppCommand::OpenDocument] = [&] { ++opened; };
    ApplicationMenuBar bar(std::move(actions));
    for (QMainWindow* window : {&record, &composition})
        bar.install(*window);
    const auto answering = [](QMainWindow& window) {
        std::vector<QAction*> found;
        for (QAction* action : window.menuBar()->findChildren<QAction*>())
            if (action->shortcut() == QKeySequence(QStringLiteral("Ctrl+O"))) found.push_back(action);
        return found;
    };
    const std::vector<QAction*> recordOpen = answering(record);
    ASSERT_EQ(recordOpen.size(), 1u);
    EXPECT_TRUE(recordFile->actions().contains(recordOpen.front())) << "not in the record window's File menu";
    EXPECT_EQ(recordOpen.front()->text().toStdString(), localizedString("AppMenu_Open"));
    recordOpen.front()->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(answering(composition), std::vector<QAction*>{own});
}

} // namespace
