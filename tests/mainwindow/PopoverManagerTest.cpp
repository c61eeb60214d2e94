/*
 * Drives a window controller's popover manager with fakes on both sides: registered factories make
 * content that only logs, and the presenter logs instead of showing anything. Content, presenter
 * and inspector views write to one shared log, so a test can check the order across them as well
 * as how often something happened. A popover is opened by showPopover or launch and closed by
 * command, by the user or by an event around it; the tests follow what each way frees, dismisses,
 * resumes and remembers.
 */
#include "mainwindow/PopoverManager.h"

#include "document/UsageStatistics.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionObjectsContainer.h"
#include "model/support/ModelFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vtl {
namespace {

// What the fake content controllers and the presenter saw, in order.
std::vector<std::string>& popoverLog() {
    // Shared by all the tests of one run, so the fixture clears it before each of them.
    static std::vector<std::string> log;
    return log;
}

class FakePopoverContent : public CompositionViewController {
public:
    explicit FakePopoverContent(std::string name)
        : name_(std::move(name)) {}
    ~FakePopoverContent() override { popoverLog().push_back("destroy " + name_); }
    void setDocument(CompositionDocument* document) override {
        CompositionViewController::setDocument(document);
        popoverLog().push_back("document " + name_);
    }
    void setupWithInfo(const PopoverInfo& info) override {
        popoverLog().push_back("setup " + name_ + " " + std::to_string(info.size()));
    }
    void freeResources() override { popoverLog().push_back("free " + name_); }
    void restoreScrollPosition(double position) override {
        popoverLog().push_back("restore " + std::to_string(int(position)));
    }
    double scrollPositionToRemember() const override { return rememberedScroll; }

    // Static because the manager gets its content from the factory: a test can set the position
    // before an instance exists. The value outlasts a test, so the fixture sets it back to 0.
    static inline double rememberedScroll = 0;

private:
    std::string name_;
};

class FakePresenter : public PopoverPresenter {
public:
    bool presentPopover(CompositionViewController&, const void* anchor, PopoverEdge edge,
                        PopoverClosing closing) override {
        popoverLog().push_back("present");
        lastAnchor = anchor;
        lastEdge = edge;
        lastClosing = closing;
        return presents;
    }
    void dismissPopover() override { popoverLog().push_back("dismiss"); }
    bool windowHasAttachedSheet() const override { return sheetAttached; }
    const void* lastAnchor = nullptr;
    PopoverEdge lastEdge = PopoverEdge::MinX;
    PopoverClosing lastClosing = PopoverClosing::Semitransient;
    // Set to false to play a presenter that fails to show the popover.
    bool presents = true;
    bool sheetAttached = false;
};

class InspectorViews : public CompositionMainWindowViews {
public:
    void stopInspectorObserving() override { popoverLog().push_back("inspector stops"); }
    void resumeInspectorObserving() override { popoverLog().push_back("inspector resumes"); }
};

class CountedStatistics : public UsageStatistics {
public:
    void count(const std::string& key) override { counted.push_back(key); }
    void average(const std::string&, double) override {}
    std::vector<std::string> counted;
};

int countOf(const std::string& entry) {
    return int(std::count(popoverLog().begin(), popoverLog().end(), entry));
}

class PopoverManagerTest : public test::ModelFixture {
protected:
    PopoverManagerTest() {
        // The registry lies outside the fixture, so the destructor clears these names again. The
        // name is captured by value because the factory runs after the loop has ended.
        for (const char* name : {"FakeA", "FakeB", popovers::snippets})
            registerCompositionViewController(name, [name](CompositionMainWindowController&) {
                return std::make_unique<FakePopoverContent>(name);
            });
        clip = makeObject(0, 10);
        container()->addObject(clip);
        settle();
        document.setStatistics(&statistics);
        controller.setViews(&views);
        controller.setDocument(&document);
        document.setWindow(&controller);
        controller.popovers().setPresenter(&presenter);
        controller.popovers().setUserDefaults(defaults.get());
        popoverLog().clear();
        FakePopoverContent::rememberedScroll = 0;
    }
    ~PopoverManagerTest() override {
        // The document belongs to the base class and outlives the members here, so its pointers to
        // the controller and the statistics are taken back before those are destroyed.
        controller.close();
        controller.setDocument(nullptr);
        document.setWindow(nullptr);
        document.setStatistics(nullptr);
        for (const char* name : {"FakeA", "FakeB", popovers::snippets})
            registerCompositionViewController(name, nullptr);
        // Destroyed before its file is removed, so it can no longer write it.
        defaults.reset();
        std::filesystem::remove(defaultsFile);
    }
    PopoverManager& manager() { return controller.popovers(); }

    // The fixture's address in the name keeps fixtures that are alive together in one process
    // apart. Declared before defaults, whose initialiser reads it.
    const std::filesystem::path defaultsFile =
        std::filesystem::temp_directory_path() /
        ("popover-defaults-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".plist");
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(defaultsFile);
    std::shared_ptr<CompositionRectangularObject> clip;
    CountedStatistics statistics;
    InspectorViews views;
    FakePresenter presenter;
    CompositionMainWindowController controller;
    // Only the addresses count: they stand for two buttons.
    const int anchorA = 0, anchorB = 0;
};

TEST_F(PopoverManagerTest, OpeningGivesTheDocumentShowsThenSetsUpAndCounts) {
    EXPECT_TRUE(manager().showPopover("FakeA", &anchorA, PopoverEdge::MinY, PopoverClosing::Transient,
                                      PopoverInfo{{"object", clip}}));
    // The content has its document before it is shown and gets its info only after; the 1 is the
    // number of entries in the info.
    EXPECT_EQ(popoverLog(), (std::vector<std::string>{"document FakeA", "present", "setup FakeA 1"}));
    EXPECT_EQ(presenter.lastAnchor, &anchorA);
    EXPECT_EQ(presenter.lastEdge, PopoverEdge::MinY);
    EXPECT_EQ(manager().currentController()->document(), &document);
    EXPECT_EQ(statistics.counted, (std::vector<std::string>{"OpenPopover_FakeA"}));
}

TEST_F(PopoverManagerTest, TheSameButtonTwiceClosesAndAnotherSwitches) {
    ASSERT_TRUE(manager().showPopover("FakeA", &anchorA, PopoverEdge::MaxY));
    // The same class from the same anchor acts as a toggle: the open popover is closed, and false
    // says that none was opened.
    EXPECT_FALSE(manager().showPopover("FakeA", &anchorA, PopoverEdge::MaxY));
    EXPECT_FALSE(manager().hasPopover());
    EXPECT_EQ(countOf("free FakeA"), 1);
    EXPECT_EQ(countOf("dismiss"), 1);

    ASSERT_TRUE(manager().showPopover("FakeA", &anchorA, PopoverEdge::MaxY));
    ASSERT_TRUE(manager().showPopover("FakeB", &anchorB, PopoverEdge::MaxY));
    EXPECT_EQ(manager().currentClassName(), "FakeB");
    // The log still holds the first closing, so this is one for that and one for the switch to
    // FakeB.
    EXPECT_EQ(countOf("free FakeA"), 2);
    EXPECT_EQ(presenter.lastAnchor, &anchorB);
}

TEST_F(PopoverManagerTest, EveryWayOfClosingFreesExactlyOnce) {
    struct Case {
        const char* name;
        std::function<void()> close;
        int dismissals;
    };
    // The number is how often the presenter must be asked to dismiss: once where the popover is
    // still showing, not at all where the user has closed it already. In the third case the
    // command finds nothing open, so the content is not freed a second time.
    const Case cases[] = {
        {"by command", [this] { manager().closeCurrentPopover(); }, 1},
        {"by the user", [this] { manager().popoverDidClose(); }, 0},
        {"by the user, then by command",
         [this] {
             manager().popoverDidClose();
             manager().closeCurrentPopover();
         },
         0},
        {"a sheet opens", [this] { controller.windowWillBeginSheet(); }, 1},
        {"the window closes", [this] { controller.close(); }, 1},
        {"the presenter goes", [this] { manager().setPresenter(nullptr); }, 1},
        {"an effect drag begins",
         [] { NotificationCenter::defaultCenter().post(popovers::effectDragStartedNotification); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One case takes the presenter away, so it is set again before each.
        manager().setPresenter(&presenter);
        popoverLog().clear();
        ASSERT_TRUE(manager().showPopover("FakeA", &anchorA, PopoverEdge::MaxY));
        c.close();
        EXPECT_FALSE(manager().hasPopover());
        EXPECT_EQ(countOf("free FakeA"), 1);
        EXPECT_EQ(countOf("destroy FakeA"), 1);
        EXPECT_EQ(countOf("dismiss"), c.dismissals);
        // The sheet case leaves its sheet counted as attached; ending it keeps it out of the next
        // case.
        if (controller.numberOfSheetsCurrentlyAttached()) controller.windowDidEndSheet();
    }
}

TEST_F(PopoverManagerTest, OpeningStopsPlayback) {
    controller.startPlay();
    ASSERT_TRUE(controller.isPlaying());
    EXPECT_TRUE(manager().showPopover("FakeA", &anchorA, PopoverEdge::MaxY));
    EXPECT_FALSE(controller.isPlaying());
}

TEST_F(PopoverManagerTest, AnUnregisteredOrUnshownClassOpensNothing) {
    EXPECT_FALSE(manager().showPopover("NoSuchController", &anchorA, PopoverEdge::MaxY));
    EXPECT_TRUE(popoverLog().empty());
    presenter.presents = false;
    EXPECT_FALSE(manager().showPopover("FakeA", &anchorA, PopoverEdge::MaxY));
    EXPECT_FALSE(manager().hasPopover());
    // The content was made and offered but did not open: freeing is for content that was shown,
    // and a failed opening is not counted in the statistics either.
    EXPECT_EQ(countOf("free FakeA"), 0);
    EXPECT_TRUE(statistics.counted.empty());
}

TEST_F(PopoverManagerTest, LaunchersOpenOnTheTopEdgeWithTheirBehaviour) {
    registerCompositionViewController(popovers::videoLibrary, [](CompositionMainWindowController&) {
        return std::make_unique<FakePopoverContent>("library");
    });
    EXPECT_TRUE(manager().launch(PopoverLauncher::VideoLibrary, &anchorA));
    EXPECT_EQ(presenter.lastEdge, PopoverEdge::MaxY);
    EXPECT_EQ(presenter.lastClosing, PopoverClosing::Semitransient);
    // The library is still open here, so this launch also switches, and the closing behaviour has
    // to be that of the new popover.
    EXPECT_TRUE(manager().launch(PopoverLauncher::Snippets, &anchorB));
    EXPECT_EQ(presenter.lastClosing, PopoverClosing::Transient);
    // The fixture's destructor clears just its own three names, so this one is taken out here.
    registerCompositionViewController(popovers::videoLibrary, nullptr);
    // With only a plain object, effects and animations may open; audio effects may not.
    EXPECT_TRUE(manager().validateLauncher(PopoverLauncher::VideoEffects));
    EXPECT_TRUE(manager().validateLauncher(PopoverLauncher::Animations));
    EXPECT_FALSE(manager().validateLauncher(PopoverLauncher::AudioEffects));
    // The menu's commands follow the same rules.
    EXPECT_TRUE(controller.validateCommand(WindowCommand::ShowVideoEffects));
    EXPECT_TRUE(controller.validateCommand(WindowCommand::ShowAnimations));
    EXPECT_FALSE(controller.validateCommand(WindowCommand::ShowAudioEffects));
}

TEST_F(PopoverManagerTest, SnippetsEmptyTheSelectionAndTheInspectorFollowsAgainOnClose) {
    controller.setSelectedObjects({clip}, false, SelectionScope::DeselectEverythingElse);
    ASSERT_TRUE(manager().launch(PopoverLauncher::Snippets, &anchorA));
    EXPECT_TRUE(controller.editingState().selectedObjects().empty());
    EXPECT_EQ(countOf("inspector stops"), 1);

    struct Case {
        const char* name;
        bool ignoreOpeningSheets;
        bool sheetAttached;
        bool byUser;
        bool resumes;
    };
    // An attached sheet keeps the inspector stopped whoever closes the popover. Ignoring opening
    // sheets holds it back only on a command: the second case stays stopped, while the fourth,
    // closed by the user, resumes.
    const Case cases[] = {
        {"by command", false, false, false, true},
        {"by command, sheets ignored", true, false, false, false},
        {"by command, under a sheet", false, true, false, false},
        {"by the user, sheets ignored", true, false, true, true},
        {"by the user, under a sheet", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the popover launched above, later ones open their own. The flags of
        // the case before are still set then, so the fourth launches under an attached sheet and
        // has to succeed.
        if (!manager().hasPopover()) {
            ASSERT_TRUE(manager().launch(PopoverLauncher::Snippets, &anchorA));
        }
        popoverLog().clear();
        manager().setIgnoreOpeningSheets(c.ignoreOpeningSheets);
        presenter.sheetAttached = c.sheetAttached;
        c.byUser ? manager().popoverDidClose() : manager().closeCurrentPopover();
        EXPECT_EQ(countOf("inspector resumes"), c.resumes ? 1 : 0);
    }
}

TEST_F(PopoverManagerTest, TheSnippetsScrollPositionOutlivesTheManagerAndTheProgram) {
    FakePopoverContent::rememberedScroll = 240;
    ASSERT_TRUE(manager().showPopover(popovers::snippets, &anchorA, PopoverEdge::MaxY));
    manager().closeCurrentPopover();
    popoverLog().clear();
    // A new window (and manager) of the same run.
    {
        // Another manager, so the 240 cannot come from a member of the first.
        CompositionMainWindowController other;
        other.setDocument(&document);
        other.popovers().setPresenter(&presenter);
        other.popovers().setUserDefaults(defaults.get());
        ASSERT_TRUE(other.popovers().showPopover(popovers::snippets, &anchorA, PopoverEdge::MaxY));
        EXPECT_EQ(countOf("restore 240"), 1);
        // Changed while the popover is open: the position is read on closing, here by the user,
        // and replaces the 240 saved before.
        FakePopoverContent::rememberedScroll = 75;
        other.popovers().popoverDidClose();
        other.setDocument(nullptr);
    }
    // The settings read again from their file, as after a relaunch.
    defaults.reset();
    defaults = std::make_unique<UserDefaults>(defaultsFile);
    // The manager was given the settings object just destroyed, so it needs the new one before it
    // opens anything. The 75 expected below can then only have come through the file.
    manager().setUserDefaults(defaults.get());
    popoverLog().clear();
    ASSERT_TRUE(manager().showPopover(popovers::snippets, &anchorA, PopoverEdge::MaxY));
    EXPECT_EQ(countOf("restore 75"), 1);
}

} // namespace
} // namespace vtl
