/*
 * Offers a button for each screen, with a small picture of it, and starts a recording of the one
 * pressed. The screens are first read on the main thread when the content is made. While the
 * chooser is open, a timer starts passes on a worker queue that read screens, pictures and names
 * and post them back as one Pass. passDone rebuilds the buttons if the displays changed, then
 * fills in names and pictures. The flags passInFlight_ and closed_ belong to the main thread and
 * keep passes from overlapping or changing a closed chooser.
 */
#include "recordui/views/RecordFullscreenRecordWindowPopoverController.h"

#include "platform/capture/ScreenGrabber.h"
#include "platform/capture/WindowList.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "recordui/RecordChooserLayout.h"
#include "recordui/RecordWindowController.h"

#include <QApplication>
#include <mutex>

namespace vtl {

namespace {
constexpr int miniatureWidth = 170;
constexpr int miniatureHeight = 102;
constexpr int miniatureIntervalMs = 2000;
} // namespace

// Returns a null image when the grabber cannot be made or the grab fails; passDone skips such
// images.
QImage grabScreenMiniature(const ScreenDescription& screen) {
    // One grabber for all passes: its shared-memory segment is made once.
    static std::mutex mutex;
    static std::unique_ptr<ScreenGrabber> grabber;
    // Each controller has a worker queue of its own, so two passes could arrive here together. The
    // lock covers the grab and the scaling.
    const std::lock_guard lock(mutex);
    if (!grabber) {
        Result<std::unique_ptr<ScreenGrabber>> made = ScreenGrabber::create();
        // The grabber stays empty after a failure, so the next call tries again.
        if (!made) return {};
        grabber = std::move(made.value());
    }
    // The rectangle starts at 0, 0 because only the size of the screen's frame is used, not its
    // place among the other screens.
    Result<std::shared_ptr<CaptureSurface>> grabbed =
        grabber->grab(screen.displayID, Rect{0, 0, screen.frame.width(), screen.frame.height()});
    if (!grabbed || !grabbed.value()) return {};
    const CaptureSurface& surface = *grabbed.value();
    // This image wraps the surface's bytes without copying them; the surface is held until the
    // scaling is done.
    const QImage whole(surface.baseAddress(), static_cast<int>(surface.width()),
                       static_cast<int>(surface.height()), static_cast<qsizetype>(surface.bytesPerRow()),
                       QImage::Format_RGB32);
    // The shape is kept: 1920 by 1080 becomes 170 by 95, not the full 102 high.
    return whole.scaled(miniatureWidth, miniatureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

RecordFullscreenRecordWindowPopoverController::RecordFullscreenRecordWindowPopoverController(
    RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , worker_(DispatchQueue::createSerial("com.morlunesoftware.vistrel-screenminiatures")) {
    // A list that cannot be read counts as no screens.
    readScreens_ = [] {
        Result<std::vector<ScreenDescription>> screens = listScreens();
        return screens ? std::move(screens.value()) : std::vector<ScreenDescription>{};
    };
    readMiniature_ = grabScreenMiniature;
    readNames_ = [] { return screenNamesForDisplays(); };
    refresh_.setInterval(miniatureIntervalMs);
    QObject::connect(&refresh_, &QTimer::timeout, &refresh_, [this] { refreshMiniatures(); });
}

RecordFullscreenRecordWindowPopoverController::~RecordFullscreenRecordWindowPopoverController() {
    // A pass in flight finds the controller gone and drops its pictures; nobody waits for it.
    std::shared_ptr<DispatchQueue> worker = std::move(worker_);
    // The task holds the queue until the work ahead of it has run.
    worker->async([worker]() mutable { worker.reset(); });
}

void RecordFullscreenRecordWindowPopoverController::setReaders(ScreensReader screens,
                                                               MiniatureReader miniature, NamesReader names) {
    // The readers are copied when a pass starts, so a pass already running keeps the old ones.
    readScreens_ = std::move(screens);
    readMiniature_ = std::move(miniature);
    readNames_ = std::move(names);
}

std::vector<RecordFullscreenRecordWindowPopoverControllerScreenButton*>
RecordFullscreenRecordWindowPopoverController::buttons() const {
    std::vector<RecordFullscreenRecordWindowPopoverControllerScreenButton*> out;
    // Entries that have become null are left out.
    for (const auto& b : buttons_)
        if (b) out.push_back(b);
    return out;
}

void RecordFullscreenRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    content->setObjectName("FullscreenChooser");
    title_ = new QLabel(
        QString::fromStdString(localizedString("_RecordWindow_FullscreenPopover_SelectScreenTitle")),
        content);
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet("color: #404040");
    // Has to be set before layoutButtons, which does nothing without a content view.
    contentView_ = content;
    // The list is read here (no grab), so the chooser opens with its buttons; pictures follow.
    layoutButtons(readScreens_());
}

void RecordFullscreenRecordWindowPopoverController::popoverDidOpen() {
    // Named so the window manager's lists (and people reading them) can tell it apart.
    if (QWidget* window = popover().window()) window->setWindowTitle("Screen Selection");
}

void RecordFullscreenRecordWindowPopoverController::popoverWillOpen() {
    // Cleared before the refresh, which returns at once while it is set. The first pass then
    // starts immediately instead of after the timer's first two seconds.
    closed_ = false;
    refreshMiniatures();
    refresh_.start();
}

// Replaces all the buttons. The old pictures are carried over by display ID, so a screen that is
// still there does not go blank until the next pass brings a new one.
void RecordFullscreenRecordWindowPopoverController::layoutButtons(
    const std::vector<ScreenDescription>& screens) {
    if (!contentView_) return;
    screens_ = screens;
    std::vector<Rect> frames;
    for (const ScreenDescription& s : screens)
        frames.push_back(s.frame);
    const ScreenChooserLayout layout = layoutScreenChooser(frames);
    std::map<std::uint32_t, QImage> kept;
    for (const auto& b : buttons_)
        if (b) {
            kept[b->displayID()] = b->screenImage();
            b->deleteLater();
            // Deletion waits for the event loop, so the old button is hidden now to keep it from
            // showing among the new ones.
            b->hide();
        }
    buttons_.clear();
    const int height = static_cast<int>(layout.contentSize.height);
    // Laid out with y up; widgets count from the top.
    const auto flip = [height](const Rect& r) {
        // With a height of 200, a frame from y 20 to y 120 gets its top edge at 200 - 120 = 80.
        return QRect(static_cast<int>(r.minX()), static_cast<int>(height - r.maxY()),
                     static_cast<int>(r.width()), static_cast<int>(r.height()));
    };
    for (const ScreenChooserButton& placed : layout.buttons) {
        // The frames were passed in the order of screens, so the layout's index fits both lists.
        const ScreenDescription& screen = screens[placed.screenIndex];
        auto* button = new RecordFullscreenRecordWindowPopoverControllerScreenButton(
            screen.displayID, placed.screenNumber, screen.frame.size, contentView_);
        button->setObjectName(QString("ScreenButton%1").arg(placed.screenNumber));
        button->setGeometry(flip(placed.frame));
        if (auto found = kept.find(screen.displayID); found != kept.end())
            button->setScreenImage(found->second);
        button->setAction([this](RecordFullscreenRecordWindowPopoverControllerScreenButton& b) {
            recordingButtonPressed(b);
        });
        button->show();
        buttons_.push_back(button);
    }
    title_->setGeometry(flip(layout.titleFrame));
    contentView_->setFixedSize(static_cast<int>(layout.contentSize.width), height);
}

void RecordFullscreenRecordWindowPopoverController::refreshMiniatures() {
    // A timer tick during a slow pass is skipped; the next tick after its end starts another.
    if (passInFlight_ || closed_) return;
    passInFlight_ = true;
    std::weak_ptr<BaseRecordWindowPopoverController> weak = weak_from_this();
    // The worker gets copies of the readers and a weak reference, so it neither touches the
    // controller's members nor keeps the controller alive.
    worker_->async([weak, screens = readScreens_, miniature = readMiniature_, names = readNames_] {
        Pass pass;
        pass.screens = screens();
        for (const ScreenDescription& s : pass.screens)
            pass.miniatures[s.displayID] = miniature(s);
        // The names reader may be empty; the other two are called without a test.
        if (names)
            for (auto& [display, name] : names())
                pass.names[display] = std::move(name);
        // Buttons may only be changed on the main thread, so the result is posted to the
        // application object. The controller is looked up there, and a pass that finds it gone is
        // dropped.
        QMetaObject::invokeMethod(qApp, [weak, pass = std::move(pass)]() mutable {
            if (auto self =
                    std::static_pointer_cast<RecordFullscreenRecordWindowPopoverController>(weak.lock()))
                self->passDone(std::move(pass));
        });
    });
}

void RecordFullscreenRecordWindowPopoverController::passDone(Pass pass) {
    // Cleared before the test for closed_, or a pass that ended after closing would block every
    // refresh once the chooser opened again.
    passInFlight_ = false;
    if (closed_) return;
    std::vector<std::uint32_t> before, after;
    for (const ScreenDescription& s : screens_)
        before.push_back(s.displayID);
    for (const ScreenDescription& s : pass.screens)
        after.push_back(s.displayID);
    // The IDs are compared in order, so the same displays listed differently also cause a rebuild.
    // This comes before the names and pictures, which must go to the new buttons.
    if (before != after) layoutButtons(pass.screens);
    for (const auto& b : buttons_)
        if (b)
            if (auto name = pass.names.find(b->displayID()); name != pass.names.end())
                b->setScreenName(name->second);
    // A screen whose grab failed keeps the picture it had.
    for (const auto& b : buttons_)
        if (b)
            if (auto found = pass.miniatures.find(b->displayID());
                found != pass.miniatures.end() && !found->second.isNull())
                b->setScreenImage(std::move(found->second));
}

void RecordFullscreenRecordWindowPopoverController::recordingButtonPressed(
    RecordFullscreenRecordWindowPopoverControllerScreenButton& button) {
    // Buttons are numbered from 1 and the recording call gets an index from 0, so button 2 gives
    // index 1.
    const int index = button.screenNumber() - 1;
    // Held across the close, which lets go of the controller.
    std::shared_ptr<BaseRecordWindowPopoverController> hold = shared_from_this();
    close();
    // Counting is optional: nothing happens without a callback or when the source has an empty
    // key.
    if (countStatistic_) {
        const std::string key = screenChooserStatisticKey(source_);
        if (!key.empty()) countStatistic_(key);
    }
    if (RecordWindowController* controller = recordWindowController())
        controller->startRecordingScreen(index);
}

// A pass still running is not interrupted; passDone sees closed_ and discards what it brings.
void RecordFullscreenRecordWindowPopoverController::popoverWillCloseHook() {
    closed_ = true;
    refresh_.stop();
}

} // namespace vtl
