/*
 * Drives the single-window chooser with synthetic Qt mouse events while a fake window server
 * stands in for the system's window list and screenshots. The fixture opens the chooser from a
 * button on a shown host widget; the chooser then pulls windows and pictures through two reader
 * callbacks, and whatever it decides to record ends up in the application stub, where the tests
 * look for it. The fake's mutex guards its list, its log of grabs and the gate that can hold
 * pictures back. Previews, list changes and closing arrive through the event loop, so a test has
 * to pump events before it checks them.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "recordui/views/SingleWindowBrowserView.h"
#include "recordui/views/SingleWindowSelectionController.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace vtl {
namespace {

struct ChooserApplication : RecordWindowApplication {
    void startRecordFullscreen(int) override {}
    void startRecordFixedArea(const Rect&, int, bool) override {}
    void startRecordSingleWindow(std::uint32_t windowID, const Rect&, std::int64_t,
                                 int screenIndex) override {
        // Keeps just the window and the screen index; the rectangle and the 64-bit argument are
        // dropped, so no test here can check them.
        started.push_back({windowID, screenIndex});
    }
    void setAreaSelectionCurrentlyOpen(bool) override {}
    std::filesystem::path storePath() const override { return {}; }
    bool recordingStateIsIdle() const override { return true; }
    std::vector<std::pair<std::uint32_t, int>> started;
};

WindowDescription fakeServerWindow(std::uint32_t id, const char* owner, const char* title, Rect frame) {
    WindowDescription w;
    w.windowID = id;
    w.ownerName = owner;
    w.title = title;
    w.frame = frame;
    // Gives each id its own process: the two "Editor" windows 12 and 13 get 1012 and 1013, yet the
    // first test expects them in one group, so grouping must not depend on the process.
    w.ownerPID = 1000 + id;
    return w;
}

// A window server the test controls: its list, and pictures that can be held back.
struct FakeWindowServer : std::enable_shared_from_this<FakeWindowServer> {
    std::mutex lock;
    std::vector<WindowDescription> windows;
    std::vector<std::uint32_t> grabbed;
    // Starts out already fulfilled, so grabs pass the gate at once. A test that wants to hold
    // pictures back replaces it before open(), because each grab copies the gate on entry.
    std::shared_future<void> holdGrabs = [] {
        std::promise<void> open;
        open.set_value();
        return open.get_future().share();
    }();

    SingleWindowSelectionController::ListReader listReader() {
        // The captured shared pointer keeps the server alive for as long as a reader exists, even
        // past the fixture. It also means the server must be owned by a shared_ptr before a reader
        // is asked for.
        return [self = shared_from_this()]() -> std::optional<std::vector<WindowDescription>> {
            std::lock_guard<std::mutex> hold(self->lock);
            return self->windows;
        };
    }
    SingleWindowSelectionController::ImageReader imageReader() {
        return [self = shared_from_this()](std::uint32_t window) -> std::optional<WindowPixels> {
            std::shared_future<void> gate;
            {
                // The lock covers the log, the gate and the lookup but is released before the wait
                // below. Waiting with it held would block grabCount() on the test's thread, and a
                // test that polls the count during a held grab would hang.
                std::lock_guard<std::mutex> hold(self->lock);
                // Logged before the lookup, so a grab of a window that has left the list counts
                // too.
                self->grabbed.push_back(window);
                gate = self->holdGrabs;
                bool listed = false;
                for (const WindowDescription& w : self->windows)
                    listed = listed || w.windowID == window;
                if (!listed) return std::nullopt;
            }
            gate.wait();
            // A 1080p window: the worker fits it into 256 × 256.
            return WindowPixels{1920, 1080, std::vector<std::uint8_t>(1920u * 1080u * 4u, 0x80)};
        };
    }
    std::size_t grabCount() {
        std::lock_guard<std::mutex> hold(lock);
        return grabbed.size();
    }
};

class SingleWindowSelectionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side out of each other's
        // defaults; a folder left over under the same id is removed first.
        folder =
            std::filesystem::temp_directory_path() / ("vistrel-chooser-view-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<UserDefaults>(folder / "defaults.plist");
        host.resize(300, 100);
        button = new View(Rect(10, 10, 50, 50));
        // The host now owns the button, so the raw pointer needs no delete. Parenting it before
        // show() makes it appear along with the host.
        button->setParent(&host);
        host.show();
        server->windows = {fakeServerWindow(11, "Terminal", "shell", Rect(100, 100, 600, 400)),
                           fakeServerWindow(12, "Editor", "", Rect(200, 100, 600, 400)),
                           fakeServerWindow(13, "Editor", "notes", Rect(5000, 5000, 300, 300))};
    }
    void TearDown() override {
        // The chooser was created with a reference to the defaults, so it is closed and released
        // before them, and they are released before their folder goes. It is null when a test
        // never got through open().
        if (chooser) chooser->close();
        chooser.reset();
        defaults.reset();
        std::filesystem::remove_all(folder);
    }

    // The ASSERTs here leave this helper, not the test that called it.
    void open() {
        chooser = BaseRecordWindowPopoverController::create<SingleWindowSelectionController>(application,
                                                                                             *defaults);
        chooser->setReaders(server->listReader(), server->imageReader(),
                            [] { return std::vector<Rect>{Rect(0, 0, 1920, 1080)}; });
        chooser->openAttachedToView(button);
        ASSERT_TRUE(chooser->isOpen());
        ASSERT_TRUE(chooser->browser());
    }

    std::filesystem::path folder;
    std::unique_ptr<UserDefaults> defaults;
    QWidget host;
    View* button = nullptr;
    std::shared_ptr<FakeWindowServer> server = std::make_shared<FakeWindowServer>();
    ChooserApplication application;
    std::shared_ptr<SingleWindowSelectionController> chooser;
};

TEST_F(SingleWindowSelectionViewTest, GroupsPreviewsAndTheRecordButton) {
    open();
    const WindowListModel& model = chooser->selection().model();
    ASSERT_EQ(model.groups().size(), 2u);
    SingleWindowBrowserView* browser = chooser->browser();
    EXPECT_FALSE(browser->headerRectForGroup(1).isEmpty());
    EXPECT_LT(browser->headerRectForGroup(0).bottom(), browser->cellRectForIndex(0).top());
    EXPECT_EQ(browser->cellRectForIndex(0).size(), QSize(128, 128));

    // Every window gets its picture, fitted into 256 × 256 by the worker.
    ASSERT_TRUE(vtl::test::processEventsUntil([&] {
        for (std::size_t i = 0; i < model.count(); ++i)
            if (!model.row(i).preview) return false;
        return true;
    }));
    // The scale is 256 / 1920, so the height becomes 1080 × 256 / 1920 = 144.
    EXPECT_EQ(model.row(0).preview->width, 256);
    EXPECT_EQ(model.row(0).preview->height, 144);

    EXPECT_FALSE(chooser->recordButton()->isEnabled()) << "nothing selected";
    // Row 1 ("Editor", "notes") lies on no screen: it cannot be recorded and the window says why.
    QTest::mouseClick(browser, Qt::LeftButton, {}, browser->cellRectForIndex(1).center());
    EXPECT_EQ(browser->selectedIndex(), 1u);
    EXPECT_FALSE(chooser->recordButton()->isEnabled());
    QTest::mouseClick(browser, Qt::LeftButton, {}, browser->cellRectForIndex(0).center());
    EXPECT_TRUE(chooser->recordButton()->isEnabled());
    QTest::mouseClick(browser, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(chooser->recordButton()->isEnabled()) << "a click beside the cells clears the selection";

    // A window that appears is listed within a few passes and is the next to be previewed.
    {
        std::lock_guard<std::mutex> hold(server->lock);
        server->windows.push_back(fakeServerWindow(14, "Browser", "page", Rect(0, 0, 800, 600)));
    }
    ASSERT_TRUE(vtl::test::processEventsUntil([&] { return model.flatIndexOf(14).has_value(); }));
    EXPECT_EQ(model.groups()[0].applicationName, "Browser");
    ASSERT_TRUE(vtl::test::processEventsUntil([&] { return model.row(0).preview.has_value(); }));

    // A double-click records at once and closes the chooser.
    const QPoint cell = browser->cellRectForIndex(1).center();
    // The double-click may close the chooser and destroy the browser with it. The guarded pointer
    // then turns null and the release goes to the button instead, which is also why the cell's
    // centre is taken beforehand.
    QPointer<QWidget> pressed = browser;
    QTest::mouseDClick(browser, Qt::LeftButton, {}, cell);
    // A double click ends with its release; popovers asked for while a button is held wait for it.
    QTest::mouseRelease(pressed ? pressed.data() : static_cast<QWidget*>(button), Qt::LeftButton, {},
                        pressed ? cell : QPoint(1, 1));
    ASSERT_EQ(application.started.size(), 1u);
    // Window 14 took row 0 when the "Browser" group moved to the front, so row 1 is now window 12,
    // which was row 0 before.
    EXPECT_EQ(application.started[0].first, 12u);
    EXPECT_EQ(defaults->stringForKey("lastRecordedWindowTitle"), "");
    EXPECT_TRUE(vtl::test::processEventsUntil([&] { return !chooser->isOpen(); }));
}

TEST_F(SingleWindowSelectionViewTest, ClosingDropsACaptureStillUnderWay) {
    std::promise<void> release;
    server->holdGrabs = release.get_future().share();
    open();
    // The count reaches 1 once a grab has entered the reader; with the gate unfulfilled it cannot
    // return its picture yet, so the close below falls in the middle of it.
    ASSERT_TRUE(vtl::test::processEventsUntil([&] { return server->grabCount() == 1; }));
    chooser->close();
    release.set_value();
    const std::size_t grabs = server->grabCount();
    // The worker's picture comes back to a closed chooser: nothing changes and no further grab runs.
    vtl::test::processEventsUntil([] { return false; }, 400);
    for (std::size_t i = 0; i < chooser->selection().model().count(); ++i)
        EXPECT_FALSE(chooser->selection().model().row(i).preview);
    EXPECT_EQ(server->grabCount(), grabs);
}

} // namespace
} // namespace vtl
