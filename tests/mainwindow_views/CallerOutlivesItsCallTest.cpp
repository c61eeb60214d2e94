// Whatever calls out to a delegate, an observer or an action may lose its last owner inside that
// call: popovers and the record window's popover controllers (shown at once, or at the release of a
// button held when they were opened), a recordings tile's preview, a composition popover's content,
// pop-up menus, the record window's buttons, notification observers, timers and an export's
// session. Each case lets go of that owner from inside the call; the caller must stay alive until
// the call has returned, which the sanitizer build checks by every read of what was freed.
#include "drawing/views/VTLMenu.h"
#include "drawing/views/VTLMenuDelegate.h"
#include "export/ExportSession.h"
#include "export/views/QtExportSheets.h"
#include "export/views/VTLMovieExporterSheet.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/PopoverManager.h"
#include "mainwindow/views/CompositionPopoverPresenter.h"
#include "mainwindow/views/PopoverContentView.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MouseEvent.h"
#include "platform/ui/Popover.h"
#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/View.h"
#include "recordui/VTLRecordingsLibraryControllerRecording.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/RecordWindowActionButton.h"
#include "recordui/views/RecordWindowSubtitleView.h"
#include "recordui/views/RecordingsViewRecordingView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vtl {
namespace {

using test::processEventsUntil;

// A shown window with a button-sized view to open popovers at; a press held elsewhere in it.
struct CallerStage {
    // The button is handed to the window as its Qt parent, which deletes it, so the stage keeps a
    // plain pointer. The window must be exposed before a case starts, since popups and mouse
    // presses need it on screen.
    CallerStage() {
        button = new View(Rect(10, 10, 60, 40));
        button->setParent(&window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // These checks also run when a case has stopped early at a failed assertion, so a popup or a
    // held button is reported with the case that left it and does not disturb the next one.
    ~CallerStage() {
        // No case leaves a popup up or a button held.
        EXPECT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    }
    // The point lies well outside the button, which ends at x 70 and y 50, so the press holds a
    // mouse button without clicking the view the popover opens at.
    void pressElsewhere() { QTest::mousePress(&window, Qt::LeftButton, {}, elsewhere); }
    void releaseElsewhere() { QTest::mouseRelease(&window, Qt::LeftButton, {}, elsewhere); }
    // The popup shown (at once or after the release), once the loop has shown it.
    QWidget* shownPopup() {
        QWidget* popup = nullptr;
        // The result of the wait is not needed: if no popup came up in time, popup is still null,
        // and callers have to test for that.
        processEventsUntil([&] { return (popup = QApplication::activePopupWidget()) != nullptr; });
        return popup;
    }
    void escapeThePopup() {
        QWidget* popup = shownPopup();
        // A failed assertion returns from this helper only; the calling case goes on to its own
        // checks.
        ASSERT_TRUE(popup) << "nothing showed";
        QTest::keyClick(popup, Qt::Key_Escape);
        EXPECT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    }

    View window{Rect(0, 0, 400, 300)};
    View* button = nullptr;
    const QPoint elsewhere{300, 250};
};

// Selects whether a popover is opened with no mouse button down, or during a press elsewhere, in
// which case it appears only after the release.
enum class Showing { AtOnce, AtRelease };

// --- Popovers

struct LettingGoPopoverDelegate : PopoverDelegate {
    // Points at the case's own shared pointer, so resetting it inside a callback drops the
    // reference the case holds while the popover is still running its closing code.
    std::shared_ptr<Popover>* owner = nullptr;
    std::vector<std::string> told;
    void popoverWillClose(Popover&) override {
        told.push_back("will close");
        owner->reset();
    }
    void popoverDidClose(Popover& popover) override {
        // Runs after the owner was reset in popoverWillClose, so reading the popover here works
        // only if it has kept itself alive until its closing is done.
        told.push_back(popover.wasClosedByKey() ? "closed by key" : "closed");
    }
};

void popoverLetGoAsItCloses(CallerStage& stage, Showing showing) {
    // Declared before the popover's owner, and it holds the record of calls itself, so that record
    // can be read after the popover has gone.
    LettingGoPopoverDelegate delegate;
    auto owner = Popover::create();
    delegate.owner = &owner;
    auto* content = new QLabel("content");
    content->resize(120, 60);
    owner->setContentView(content);
    owner->setBehavior(PopoverBehavior::Transient);
    owner->setDelegate(&delegate);
    // The press has to come before the popover is opened and the release after it; opened without
    // a held button, the popover would take the other path, shown at once.
    if (showing == Showing::AtRelease) stage.pressElsewhere();
    owner->showRelativeToRect(stage.button->bounds(), stage.button, RectEdge::MaxY);
    if (showing == Showing::AtRelease) stage.releaseElsewhere();
    stage.escapeThePopup();
    EXPECT_EQ(delegate.told, (std::vector<std::string>{"will close", "closed by key"}));
}

// --- The record window's popover controllers

class HookedRecordPopover : public BaseRecordWindowPopoverController {
public:
    // Counted where the case can read it after the controller has gone.
    int* hooks = nullptr;

protected:
    void createContentView() override {
        auto* label = new QLabel("preview");
        label->resize(120, 60);
        contentView_ = label;
    }
    // Both hooks raise one counter, so a full closing adds exactly 2, and a hook that is skipped
    // or called twice shows up.
    void popoverWillCloseHook() override { ++*hooks; }
    void popoverDidCloseHook() override { ++*hooks; }

private:
    friend class BaseRecordWindowPopoverController;
};

// The callback in which the delegate drops the owner. With Never no callback does so, and the
// opener itself lets go straight after opening.
enum class LetGoAt { Never, Opened, WillClose, ClosedForView };

// One object serves as both kinds of delegate, so the calls from the two interfaces land in a
// single list and their order relative to each other can be checked.
struct LettingGoRecordDelegate : BaseRecordWindowPopoverControllerDelegate, VTLRecordingPopoverDelegate {
    std::shared_ptr<HookedRecordPopover>* owner = nullptr;
    LetGoAt at = LetGoAt::Never;
    std::vector<std::string> told;
    void recordWindowPopoverDidOpen(BaseRecordWindowPopoverController&) override {
        told.push_back("opened");
        if (at == LetGoAt::Opened) owner->reset();
    }
    void recordWindowPopoverWillClose(BaseRecordWindowPopoverController&) override {
        told.push_back("will close");
        if (at == LetGoAt::WillClose) owner->reset();
    }
    void popoverOpenedForView(View*) override { told.push_back("view opened"); }
    void popoverClosedForView(View*) override {
        told.push_back("view closed");
        if (at == LetGoAt::ClosedForView) owner->reset();
    }
};

// `at` Never: the opener lets go at once after opening, as the record window's buttons do.
void recordPopoverLetGo(CallerStage& stage, Showing showing, LetGoAt at) {
    int hooks = 0;
    LettingGoRecordDelegate delegate;
    auto owner = BaseRecordWindowPopoverController::create<HookedRecordPopover>();
    // Follows the controller's lifetime without prolonging it; a second shared pointer would keep
    // the controller alive and hide what the case is looking for.
    const std::weak_ptr<HookedRecordPopover> watch = owner;
    owner->hooks = &hooks;
    delegate.owner = &owner;
    delegate.at = at;
    owner->setDelegate(&delegate);
    owner->setPopoverDelegate(&delegate);
    if (showing == Showing::AtRelease) stage.pressElsewhere();
    owner->openAttachedToView(stage.button);
    // When the popover waits for the release, this drops the last outside reference before
    // anything is on screen, so the controller must hold itself through the wait as well.
    if (at == LetGoAt::Never) owner.reset();
    if (showing == Showing::AtRelease) stage.releaseElsewhere();
    ASSERT_TRUE(stage.shownPopup()) << "nothing showed";
    // In the cases that let go on opening, the owner is already empty here, and the controller
    // must still live because its popover is open.
    EXPECT_FALSE(watch.expired()) << "let go of while open";
    // The locked pointer is confined to this block, so it cannot keep the controller alive through
    // the closing that follows.
    if (std::shared_ptr<HookedRecordPopover> open = watch.lock()) {
        EXPECT_TRUE(open->isOpen());
    }
    stage.escapeThePopup();
    EXPECT_EQ(delegate.told,
              (std::vector<std::string>{"view opened", "opened", "will close", "view closed"}));
    EXPECT_EQ(hooks, 2);
    // Does nothing if a callback has already let go. After it no reference of the case remains, so
    // the wait for expiry shows that the controller also gives up whatever kept it alive, once the
    // event loop has run.
    owner.reset();
    EXPECT_TRUE(processEventsUntil([&] { return watch.expired(); })) << "kept after its closing";
}

// A recordings tile's preview opened while a button is held elsewhere: it shows at the release,
// and its closing makes the tile let go of it.
void tilePreviewClosed(CallerStage& stage) {
    // The process number keeps test runs at the same time from sharing a folder. The recording
    // folder is created empty, so the tile has to open its preview for a recording with no files
    // in it.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("caller-outlives-" + std::to_string(::getpid()) + "/Broken.vistrelRecord");
    std::filesystem::create_directories(folder);
    auto recording = std::make_shared<VTLRecordingsLibraryControllerRecording>(folder, false);
    std::atomic<bool> cancelled{false};
    recording->queryData(cancelled);
    auto* tile = new RecordingsViewRecordingView(recording, nullptr);
    tile->setParent(&stage.window);
    tile->setFrame(Rect(10, 60, 200, 105));
    tile->show();
    stage.pressElsewhere();
    // Called directly while the mouse button is down, so the controller exists at once, but its
    // popup appears only after the release.
    tile->delayedOpenPopover();
    const std::weak_ptr<BaseRecordWindowPopoverController> watch = tile->currentlyOpenPopoverController();
    ASSERT_FALSE(watch.expired());
    stage.releaseElsewhere();
    stage.escapeThePopup();
    // The tile has dropped its reference by the time the popup is gone; the controller itself may
    // live a little longer, until the event loop has run.
    EXPECT_FALSE(tile->currentlyOpenPopoverController());
    EXPECT_TRUE(processEventsUntil([&] { return watch.expired(); }));
    // Deleted by hand while the window still exists; Qt then takes the tile out of its parent, so
    // the window does not delete it a second time.
    delete tile;
    std::filesystem::remove_all(folder.parent_path());
}

// --- A composition window's popover content

class SelfClosingPopoverContent : public CompositionViewController, public PopoverContentView {
public:
    SelfClosingPopoverContent(CompositionMainWindowController& window, bool* gone)
        : window_(window)
        , gone_(gone) {}
    // The flag belongs to the case, which can therefore see the destruction after the object has
    // gone.
    ~SelfClosingPopoverContent() override { *gone_ = true; }
    QWidget* popoverView() override {
        // The view is made at the first request and returned again later. The QPointer turns null
        // if somebody else deletes the widget, and a further request would then make a new one.
        if (!view_) {
            view_ = new QWidget;
            view_->resize(120, 60);
        }
        return view_;
    }
    // A choice in the popover: it acts, closes its popover, and says what it did.
    void choose(std::string* said) {
        // This closes the popover that owns the object whose method is running. The next line
        // still reads a member, so the destruction must wait until choose has returned.
        window_.closeCurrentPopover();
        *said = choice_;
    }

private:
    CompositionMainWindowController& window_;
    bool* gone_;
    QPointer<QWidget> view_;
    // Long enough that the usual string implementations keep the text in separately allocated
    // memory, which makes a read after destruction easier to detect.
    std::string choice_ = "the choice of a popover that closed itself";
};

void compositionPopoverClosedByItsContent(CallerStage& stage) {
    constexpr const char* className = "SelfClosingPopoverContent";
    // Declared before the controller, because the content sets this flag in its destructor,
    // possibly as late as the controller's own destruction.
    bool gone = false;
    registerCompositionViewController(className, [&gone](CompositionMainWindowController& window) {
        return std::make_unique<SelfClosingPopoverContent>(window, &gone);
    });
    CompositionMainWindowController controller;
    CompositionPopoverPresenter presenter(controller, &stage.window);
    controller.popovers().setPresenter(&presenter);
    ASSERT_TRUE(controller.popovers().showPopover(className, stage.button, PopoverEdge::MaxY));
    auto* content = dynamic_cast<SelfClosingPopoverContent*>(controller.popovers().currentController());
    ASSERT_TRUE(content);
    ASSERT_TRUE(stage.shownPopup());
    std::string said;
    content->choose(&said);
    EXPECT_EQ(said, "the choice of a popover that closed itself");
    // The manager forgets the popover during the call, while the content is destroyed later from
    // the event loop. The two checks keep these moments apart.
    EXPECT_FALSE(controller.popovers().hasPopover());
    EXPECT_TRUE(processEventsUntil([&] { return gone; })) << "kept after the call";
    // The presenter is declared after the controller and so is destroyed first; it is detached
    // here so that the manager does not keep a pointer to it.
    controller.popovers().setPresenter(nullptr);
    // The factory captures the local flag by reference, so its registration must be replaced
    // before this function returns.
    registerCompositionViewController(className, nullptr);
}

// --- Pop-up menus

struct LettingGoMenuDelegate : VTLMenuDelegate {
    std::unique_ptr<VTLMenu>* owner = nullptr;
    bool atWillClose = false;
    // The menu asks its delegate to close it. Either the delegate destroys the menu right here,
    // inside the request, or it passes the request on to the menu, which then announces its
    // closing, and vtlMenuWillClose destroys it there.
    void closeMenu(VTLMenu& menu) override {
        if (atWillClose)
            menu.closeMenu();
        else
            owner->reset();
    }
    void vtlMenuWillClose(VTLMenu&) override {
        if (atWillClose) owner->reset();
    }
};

// `fromItem`: the chosen item's action lets go of the menu; otherwise the delegate does, as the
// choice closes the menu (at its request, or as it hears the menu will close).
void menuLetGo(CallerStage& stage, bool fromItem, bool atWillClose) {
    // A unique pointer, so resetting it destroys the menu at once; no shared reference can delay
    // that.
    auto owner = std::make_unique<VTLMenu>(VTLMenuItemSize::Small, VTLMenuOrigin::PointerTop);
    LettingGoMenuDelegate delegate;
    delegate.owner = &owner;
    delegate.atWillClose = atWillClose;
    std::string chosen;
    VTLMenuItem* item = owner->addItem(
        "Item", nullptr, [&owner, &chosen, fromItem, what = std::string(40, 'i')](VTLMenuItem&) {
            // Destroys the menu that owns this item and its action while the action runs. The
            // string captured in the closure is read afterwards, so the closure must outlive the
            // menu until the call is over.
            if (fromItem) owner.reset();
            chosen = what;
        });
    owner->setDelegate(&delegate);
    owner->animatedShowRelativeToPoint(Point{200, 150}, &stage.window, &stage.window);
    // The item belongs to the menu, so this pointer must not be used again after the call.
    item->performAction();
    EXPECT_EQ(chosen, std::string(40, 'i'));
    EXPECT_FALSE(owner);
}

// --- The record window's buttons

MouseEvent leftMouse(MouseEventType type) {
    MouseEvent event;
    event.type = type;
    // The point lies inside both views that receive the event, 80 × 60 and 200 × 40, so a press
    // and a release there make a click.
    event.locationInView = Point{20, 20};
    event.clickCount = 1;
    return event;
}

void actionButtonLetGo() {
    auto owner = std::make_unique<RecordWindowActionButton>();
    owner->setFrame(Rect(0, 0, 80, 60));
    std::string acted;
    owner->setAction([&owner, &acted, what = std::string(40, 'b')](RecordWindowActionButton&) {
        owner.reset();
        acted = what;
    });
    // The action empties owner in the middle of mouseUp, so the view is reached through a plain
    // pointer, which is not used after that call.
    RecordWindowActionButton* button = owner.get();
    button->mouseDown(leftMouse(MouseEventType::LeftMouseDown));
    button->mouseUp(leftMouse(MouseEventType::LeftMouseUp));
    EXPECT_EQ(acted, std::string(40, 'b'));
    EXPECT_FALSE(owner);
}

void sectionTitleLetGo() {
    auto owner = std::make_unique<RecordWindowSubtitleView>();
    owner->setFrame(Rect(0, 0, 200, 40));
    std::string acted;
    // The captured text of 40 characters is read after the title has been destroyed, so the
    // running action must not be freed together with the view that stores it.
    owner->setAction([&owner, &acted, what = std::string(40, 't')] {
        owner.reset();
        acted = what;
    });
    RecordWindowSubtitleView* title = owner.get();
    title->mouseDown(leftMouse(MouseEventType::LeftMouseDown));
    title->mouseUp(leftMouse(MouseEventType::LeftMouseUp));
    EXPECT_EQ(acted, std::string(40, 't'));
    EXPECT_FALSE(owner);
}

// --- Observers, timers and an export

void observerLetGo() {
    NotificationCenter center;
    std::string heard;
    // Created empty first and filled by the assignment below, because the callback has to capture
    // the owner before the registration exists. The centre is declared earlier and outlives the
    // observer.
    auto owner = std::make_unique<ScopedNotificationObserver>();
    *owner = ScopedNotificationObserver(
        center, center.addObserver("Changed", nullptr,
                                   [&owner, &heard, what = std::string(40, 'n')](const Notification&) {
                                       // Ends the registration while the centre is still calling
                                       // it. The captured text is read next, so the callback must
                                       // stay alive until it returns, and the second post must no
                                       // longer reach it.
                                       owner.reset();
                                       heard = what;
                                   }));
    center.post("Changed");
    EXPECT_EQ(heard, std::string(40, 'n'));
    heard.clear();
    center.post("Changed");
    EXPECT_TRUE(heard.empty()) << "heard once let go of";
}

void timerLetGo(bool repeats) {
    // Declared before the task that captures it by reference, and assigned only when the timer is
    // scheduled. The timer fires from the event loop, which runs after that assignment.
    std::shared_ptr<DispatchTimer> owner;
    std::string fired;
    DispatchTask task = [&owner, &fired, what = std::string(40, 'd')] {
        // A run after the owner was released returns here instead of calling through a null
        // pointer.
        if (!owner) return;
        // Cancelling needs the owner and so comes before the reset; a repeating timer is thus
        // stopped before its last reference here is dropped.
        owner->cancel();
        owner.reset();
        fired = what;
    };
    owner = repeats ? DispatchTimer::scheduleRepeating(0.001, std::move(task))
                    : DispatchTimer::scheduleOnce(0.001, std::move(task));
    EXPECT_TRUE(processEventsUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::string(40, 'd'));
}

// The settings sheet's Cancel ends the session, whose end lets go of it.
void exportSessionLetGo(CallerStage& stage) {
    auto container = std::make_shared<CompositionObjectsContainer>();
    container->setCanvasSize({320, 180});
    auto owner = std::make_unique<ExportSession>(container, std::make_unique<QtExportSheets>(&stage.window));
    bool ended = false;
    // The handler destroys the session that is calling it. It sets ended afterwards through a
    // captured reference, so the closure too must survive the reset.
    owner->setEndHandler([&owner, &ended] {
        owner.reset();
        ended = true;
    });
    owner->begin("let-go");
    // A guarded pointer, because the sheet goes away later and the last check waits for it to turn
    // null.
    QPointer<VTLMovieExporterSheet> sheet = stage.window.findChild<VTLMovieExporterSheet*>();
    ASSERT_TRUE(sheet);
    sheet->reject();
    // Checked without running the event loop, so the session has to end inside reject; only the
    // sheet itself may be deleted later.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(owner);
    EXPECT_TRUE(processEventsUntil([&] { return !sheet; }));
}

// --- The table

struct CallerCase {
    // Doubles as the name of the generated test, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    std::function<void(CallerStage&)> run;
};

// GoogleTest finds this function by the argument's type and prints the name instead of the raw
// bytes of the structure.
void PrintTo(const CallerCase& c, std::ostream* out) {
    *out << c.name;
}

const CallerCase callerCases[] = {
    {"PopoverShownAtOnceLetGoAsItCloses", [](CallerStage& s) { popoverLetGoAsItCloses(s, Showing::AtOnce); }},
    {"PopoverShownAtReleaseLetGoAsItCloses",
     [](CallerStage& s) { popoverLetGoAsItCloses(s, Showing::AtRelease); }},
    {"RecordPopoverShownAtOnceLetGoByItsOpener",
     [](CallerStage& s) { recordPopoverLetGo(s, Showing::AtOnce, LetGoAt::Never); }},
    {"RecordPopoverShownAtReleaseLetGoByItsOpener",
     [](CallerStage& s) { recordPopoverLetGo(s, Showing::AtRelease, LetGoAt::Never); }},
    {"RecordPopoverShownAtOnceLetGoAsItOpens",
     [](CallerStage& s) { recordPopoverLetGo(s, Showing::AtOnce, LetGoAt::Opened); }},
    {"RecordPopoverShownAtReleaseLetGoAsItOpens",
     [](CallerStage& s) { recordPopoverLetGo(s, Showing::AtRelease, LetGoAt::Opened); }},
    {"RecordPopoverShownAtOnceLetGoAsItCloses",
     [](CallerStage& s) { recordPopoverLetGo(s, Showing::AtOnce, LetGoAt::WillClose); }},
    {"RecordPopoverShownAtReleaseLetGoAsItCloses",
     [](CallerStage& s) { recordPopoverLetGo(s, Showing::AtRelease, LetGoAt::WillClose); }},
    {"RecordPopoverShownAtOnceLetGoAsItsButtonHearsClosed",
     [](CallerStage& s) { recordPopoverLetGo(s, Showing::AtOnce, LetGoAt::ClosedForView); }},
    {"RecordPopoverShownAtReleaseLetGoAsItsButtonHearsClosed",
     [](CallerStage& s) { recordPopoverLetGo(s, Showing::AtRelease, LetGoAt::ClosedForView); }},
    {"RecordingsTilePreviewShownAtReleaseClosedByEscape", tilePreviewClosed},
    {"CompositionPopoverClosedByItsOwnContent", compositionPopoverClosedByItsContent},
    {"MenuLetGoByTheChosenItem", [](CallerStage& s) { menuLetGo(s, true, false); }},
    {"MenuLetGoByItsDelegateAsAChoiceClosesIt", [](CallerStage& s) { menuLetGo(s, false, false); }},
    {"MenuLetGoByItsDelegateAsItWillClose", [](CallerStage& s) { menuLetGo(s, false, true); }},
    {"RecordWindowButtonLetGoByItsAction", [](CallerStage&) { actionButtonLetGo(); }},
    {"RecordWindowSectionTitleLetGoByItsAction", [](CallerStage&) { sectionTitleLetGo(); }},
    {"NotificationObserverLetGoAsItHears", [](CallerStage&) { observerLetGo(); }},
    {"OneShotTimerLetGoByItsTask", [](CallerStage&) { timerLetGo(false); }},
    {"RepeatingTimerLetGoByItsTask", [](CallerStage&) { timerLetGo(true); }},
    {"ExportSessionLetGoAsItsSettingsAreCancelled", exportSessionLetGo},
};

class CallerOutlivesItsCall : public ::testing::TestWithParam<CallerCase> {};

TEST_P(CallerOutlivesItsCall, WhenItsLastOwnerLetsGoInside) {
    // Each case gets a fresh window, and the stage's destructor makes the final check after the
    // case has run.
    CallerStage stage;
    GetParam().run(stage);
}

INSTANTIATE_TEST_SUITE_P(EveryCallerKind, CallerOutlivesItsCall, ::testing::ValuesIn(callerCases),
                         [](const ::testing::TestParamInfo<CallerCase>& info) { return info.param.name; });

} // namespace
} // namespace vtl
