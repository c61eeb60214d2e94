/*
 * Drives the record window: it sizes and lays out the window, opens and closes the area selection,
 * passes start requests to the application, and keeps buttons in step with what is available.
 * Window work goes through the host, recording through the application, and remembered heights and
 * areas through the defaults. A resize by the user arrives in windowDidResize, is laid out, and
 * may snap in liveResizeDidEnd; a resize made here goes through resizeWindowToFrameHeight, whose
 * flag keeps those two handlers from answering it. The window's height is stored only once the
 * saved one has been restored.
 */
#include "recordui/RecordWindowController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <system_error>

namespace vtl {

namespace rwl = record_window_layout;

// The whole frame is part of the key, so a screen that changes its size or its place in the
// arrangement has a separate remembered area.
std::string selectedAreaKey(const Rect& screenFrame) {
    return stringFromRect(screenFrame) + ".selectedArea";
}

Rect savedAreaOrMiddleHalf(const UserDefaults& defaults, const Rect& screenFrame) {
    const double width = screenFrame.width();
    const double height = screenFrame.height();
    // The saved area is relative to its screen, so it is tested against a rectangle at 0, 0 and
    // not against screenFrame, whose origin may lie elsewhere.
    const Rect display(0, 0, width, height);
    if (std::optional<std::string> text = defaults.stringForKey(selectedAreaKey(screenFrame))) {
        const Rect saved = rectFromString(*text);
        // Partly outside would reach the recorder, which refuses it.
        if (!saved.isEmpty() && std::isfinite(saved.maxX()) && std::isfinite(saved.maxY()) &&
            display.containsRect(saved))
            return saved;
    }
    // Used when nothing is stored or the stored text fails a test above. A 1600 x 1000 screen
    // gives 800 x 500 at 400, 250.
    return Rect(width / 4, height / 4, width / 2, height / 2);
}

// The error code overloads keep a missing or unreadable folder from throwing: the loop ends and
// the answer is false. Names that begin with a dot do not count, so a folder holding only hidden
// files is taken as empty.
bool libraryHoldsAnyRecording(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.') return true;
    }
    return false;
}

RecordWindowController::RecordWindowController(RecordWindowApplication& application, UserDefaults& defaults)
    : application_(application)
    , defaults_(defaults) {
    PlistDictionary registered;
    registered.set(record_window_keys::recordingsViewSorting, PropertyList(std::int64_t{0}));
    registered.set(record_window_keys::recordingsViewPreviewSize, PropertyList(std::int64_t{1}));
    defaults_.registerDefaults(registered);
    // Gives frames_ usable values before a host is set; layoutViewsForBounds replaces them once
    // the real content size is known.
    frames_ = rwl::framesForBounds(Size{rwl::contentWidth, rwl::initialContentHeight}, hasTitleStrip());
}

RecordWindowController::~RecordWindowController() {
    // Only closes the selection. Unlike closeRecordAreaSelectionWindow, this does not store the
    // area.
    if (areaSelection_) areaSelection_->close();
}

void RecordWindowController::setHost(RecordWindowHost* host) {
    host_ = host;
    // Availability may have been set while there was no host, when updateButtons does nothing, so
    // a new host is brought up to date here.
    if (host_) updateButtons();
}

// --- Window and sizing -----------------------------------------------------------------------

void RecordWindowController::openRecordWindow() {
    // The layout below comes first because restoreInitialWindowSize decides from frames_, which
    // must match the window's present content size.
    if (!host_) return;
    layoutViews();
    host_->makeKeyAndOrderFront();
    restoreInitialWindowSize();
}

void RecordWindowController::layoutViews() {
    if (host_) layoutViewsForBounds(host_->contentSize());
}

// Callers make sure that host_ is set. The bounds may be a size the window has yet to reach, as
// when resizeWindowToFrameHeight lays out ahead of an animation.
void RecordWindowController::layoutViewsForBounds(Size bounds) {
    frames_ = rwl::framesForBounds(bounds, hasTitleStrip());
    host_->setMinimumFrameHeight(collapsedHeight());
    double frameHeight = host_->windowFrameHeight();
    // A window that is too low is raised at once, except during a resize made by this class, where
    // a low height may just be a step on the way to the target.
    if (frameHeight < collapsedHeight() && !doNotRelayoutIfWindowFrameChanged_) {
        host_->resizeWindowToFrameHeight(collapsedHeight(), false, {});
        frameHeight = collapsedHeight();
    }
    triangle_ = rwl::triangleStateFor(frames_, frameHeight);
    host_->applyLayout(frames_, triangle_);
}

void RecordWindowController::resizeWindowToFrameHeight(double height, bool animated, bool layoutBefore,
                                                       bool layoutAfter) {
    // Must be set before the early layout below. The window still has its old height then, and
    // layoutViewsForBounds could otherwise start a second resize to the collapsed height.
    doNotRelayoutIfWindowFrameChanged_ = true;
    // Numbers each resize so that only the latest one finishes the job. If resize 2 starts while 1
    // is still animating, the completion of 1 finds 1 != 2 and returns, and the flag stays set
    // until 2 is done.
    const unsigned generation = ++resizeGeneration_;
    if (layoutBefore) {
        // The target is a frame height while the layout wants a content height, so the title bar
        // is taken off unless the content has its own title strip.
        const Size target{rwl::contentWidth, height - (hasTitleStrip() ? 0 : rwl::titleBarHeight)};
        layoutViewsForBounds(target);
    }
    host_->resizeWindowToFrameHeight(height, animated, [this, generation, layoutAfter] {
        if (generation != resizeGeneration_) return;
        if (layoutAfter) layoutViewsForBounds(host_->contentSize());
        doNotRelayoutIfWindowFrameChanged_ = false;
        // The final height, which the steps of an animation may have missed.
        if (didSetInitialWindowSizeFromRestore_) rememberHeight();
    });
}

void RecordWindowController::makeVideoSectionVisibleIfNotVisible(bool animated) {
    if (!host_) return;
    // Taken from the last layout, so a layout must have run for the window's present size. A
    // window already this high or higher is left as it is.
    const double expanded = static_cast<double>(frames_.expandedHeight);
    if (host_->windowFrameHeight() < expanded) resizeWindowToFrameHeight(expanded, animated, true, true);
}

void RecordWindowController::restoreInitialWindowSize() {
    if (!host_) return;
    const std::optional<double> saved =
        rwl::savedHeightFromValue(defaults_.objectForKey(rwl::lastHeightKey), collapsedHeight());
    const RestoreDecision decision =
        rwl::restoreDecision(saved, host_->windowFrameHeight(), frames_,
                             !saved && libraryHoldsAnyRecording(application_.storePath()));
    if (decision.action == RestoreAction::ResizeToSaved)
        resizeWindowToFrameHeight(decision.frameHeight, false, true, true);
    else if (decision.action == RestoreAction::ExpandAnimated)
        makeVideoSectionVisibleIfNotVisible(true);
    // Set last: until then neither windowDidResize nor a finished resize writes the height, so the
    // window's starting size cannot replace the saved one before it has been read.
    didSetInitialWindowSizeFromRestore_ = true;
}

void RecordWindowController::rememberHeight() {
    // The cast drops fractions, so a height of 612.5 is kept as 612. A failed write is only
    // logged.
    logIfFailed(defaults_.set(rwl::lastHeightKey,
                              PropertyList(static_cast<std::int64_t>(host_->windowFrameHeight()))),
                "The record window's height was not kept");
}

void RecordWindowController::windowDidResize() {
    // The layout below can itself resize the window and so lead back here; the guard makes such a
    // nested call return at once.
    if (!host_ || isCurrentlyInWindowDidResize_) return;
    isCurrentlyInWindowDidResize_ = true;
    if (!doNotRelayoutIfWindowFrameChanged_) {
        layoutViews();
        host_->scheduleLiveResizeEnd();
    }
    // Outside the test above on purpose: steps of our own resizes are stored too, and the
    // completion in resizeWindowToFrameHeight then stores the final height.
    if (didSetInitialWindowSizeFromRestore_) rememberHeight();
    isCurrentlyInWindowDidResize_ = false;
}

void RecordWindowController::liveResizeDidEnd() {
    if (!host_ || isCurrentlyInLiveResizeDidEnd_ || doNotRelayoutIfWindowFrameChanged_) return;
    isCurrentlyInLiveResizeDidEnd_ = true;
    // No layout is made ahead of the snap, only after it. The snap does not schedule another live
    // resize end, because windowDidResize skips that while the flag is set.
    if (std::optional<double> snap = rwl::snapHeightAfterLiveResize(frames_, host_->windowFrameHeight()))
        resizeWindowToFrameHeight(*snap, true, false, true);
    isCurrentlyInLiveResizeDidEnd_ = false;
}

// --- Record actions --------------------------------------------------------------------------

void RecordWindowController::recordArea() {
    showRecordWindowOnScreenAtIndex(0);
}

void RecordWindowController::showRecordWindowOnScreenAtIndex(int index) {
    if (!host_) return;
    if (areaSelection_) {
        host_->beep();
        return;
    }
    const std::vector<Rect> screens = host_->screenFrames();
    if (screens.empty()) {
        host_->beep();
        return;
    }
    // An index with no screen, such as that of a display since unplugged, falls back to the first
    // one. The corrected index is remembered because fixedAreaRecordStart passes it on.
    if (index < 0 || static_cast<std::size_t>(index) >= screens.size()) index = 0;
    lastSelectedScreenIndex_ = index;
    const Rect& screen = screens[static_cast<std::size_t>(index)];
    const Rect area = savedAreaOrMiddleHalf(defaults_, screen);
    const bool showArea = defaults_.boolForKey(record_window_keys::showRecordAreaWhileRecording);
    std::unique_ptr<AreaSelectionHandle> selection = host_->openAreaSelection(index, screen, area, showArea);
    // Tested before the record window is hidden and the application is told, so a failure leaves
    // the record window as it was.
    if (!selection) {
        logMessage("This build has no area selection.");
        host_->beep();
        return;
    }
    areaSelection_ = std::move(selection);
    host_->orderOut();
    application_.setAreaSelectionCurrentlyOpen(true);
}

// Stores the area under its screen's key in whole points, then closes the selection. The
// application is not told here; callers that end the selection for good do that themselves.
void RecordWindowController::closeRecordAreaSelectionWindow() {
    if (!areaSelection_) return;
    const Rect r = areaSelection_->recordRect();
    const Rect integral(std::trunc(r.minX()), std::trunc(r.minY()), std::trunc(r.width()),
                        std::trunc(r.height()));
    logIfFailed(
        defaults_.set(selectedAreaKey(areaSelection_->screenRect()), PropertyList(stringFromRect(integral))),
        "The record area was not kept");
    // The member is emptied before close() runs, so anything that calls back during the close
    // finds no open selection and cannot close it twice.
    std::unique_ptr<AreaSelectionHandle> selection = std::move(areaSelection_);
    selection->close();
}

void RecordWindowController::fixedAreaRecordCancelled() {
    // A cancelled selection still has its area stored, so the next one on that screen starts from
    // it.
    closeRecordAreaSelectionWindow();
    application_.setAreaSelectionCurrentlyOpen(false);
    if (host_) host_->makeKeyAndOrderFront();
}

void RecordWindowController::fixedAreaRecordStart() {
    if (!areaSelection_) return;
    // The choice and the rectangle are read first, since closing releases the handle that holds
    // them.
    const bool showArea = areaSelection_->showRecordAreaWhileRecording();
    const Rect r = areaSelection_->recordRect();
    const Rect rect(std::trunc(r.minX()), std::trunc(r.minY()), std::trunc(r.width()),
                    std::trunc(r.height()));
    closeRecordAreaSelectionWindow();
    application_.setAreaSelectionCurrentlyOpen(false);
    if (host_) host_->makeKeyAndOrderFront();
    application_.startRecordFixedArea(rect, lastSelectedScreenIndex_, showArea);
}

void RecordWindowController::reshowAreaSelectionOnDisplayAtIndex(int index) {
    // The old selection has to go first, because showRecordWindowOnScreenAtIndex only beeps while
    // one is held.
    closeRecordAreaSelectionWindow();
    showRecordWindowOnScreenAtIndex(index);
}

void RecordWindowController::recordFullscreen(RecordActionSource) {
    // An open area selection is ended, with its area stored, before the full screen recording
    // starts. The screen comes from the defaults and not from the selection.
    if (areaSelection_) {
        closeRecordAreaSelectionWindow();
        application_.setAreaSelectionCurrentlyOpen(false);
    }
    startRecordingScreen(static_cast<int>(defaults_.integerForKey(record_window_keys::videoSource)));
}

void RecordWindowController::startRecordingScreen(int screenIndex) {
    application_.startRecordFullscreen(screenIndex);
}

void RecordWindowController::startRecordingIOSDevice(const std::string& uniqueID) {
    application_.startRecordIOSDevice(uniqueID);
}

void RecordWindowApplication::startRecordIOSDevice(const std::string& uniqueID) {
    logMessage("The iOS device " + uniqueID + " cannot be recorded on this system.");
}

// --- Configuration actions -------------------------------------------------------------------

void RecordWindowController::configurationAction(RecordWindowButton button) {
    // A button whose popover is already open is ignored without a beep; the beep is for a popover
    // the host could not open.
    if (!host_ || hasPopoverOpen(button)) return;
    if (!host_->openConfigurationPopover(button)) host_->beep();
}

// --- Recordings section ----------------------------------------------------------------------

void RecordWindowController::pastRecordingsTitleClicked() {
    if (!host_) return;
    // Any state other than fully expanded counts as expanding. Views are then placed before the
    // window grows, so they are ready as it uncovers them; when it shrinks they are placed only at
    // the end.
    const bool expanding = triangle_ != ExpandTriangleState::Expanded;
    resizeWindowToFrameHeight(rwl::toggledHeight(frames_, triangle_), true, expanding, true);
}

void RecordWindowController::recordingsViewDidChange(std::int64_t displayedRecordings) {
    if (host_) host_->setRecordingsDisplayCount(displayedRecordings);
}

// --- Popovers and cameras --------------------------------------------------------------------

void RecordWindowController::popoverOpenedForView(RecordWindowButton view) {
    viewsWithPopoversOpen_.insert(view);
}

void RecordWindowController::popoverClosedForView(RecordWindowButton view) {
    viewsWithPopoversOpen_.erase(view);
}

void RecordWindowController::setAvailableCameras(std::vector<std::string> uniqueIDs) {
    availableCameras_ = std::move(uniqueIDs);
    // The camera button is updated before the handler runs, so the handler sees the new list and
    // the new button state together.
    cameraStateChanged();
    if (camerasChanged_) camerasChanged_();
}

void RecordWindowController::setConfigurationAvailable(RecordWindowButton button, bool available) {
    if (available)
        configurationAvailable_.insert(button);
    else
        configurationAvailable_.erase(button);
    // Without a host this call does nothing, but the set above keeps the change for setHost to
    // apply.
    updateButtons();
}

// This button needs both a camera that can be recorded and an available configuration, so it is
// updated apart from the others and again whenever the camera list changes.
void RecordWindowController::cameraStateChanged() {
    if (host_)
        host_->setButtonEnabled(RecordWindowButton::CameraConfiguration,
                                canRecordCamera() &&
                                    configurationAvailable_.count(RecordWindowButton::CameraConfiguration));
}

void RecordWindowController::updateButtons() {
    if (!host_) return;
    // The camera button is missing from this list because the list's single test would enable it
    // even when no camera can be recorded; cameraStateChanged sets it below.
    for (RecordWindowButton button :
         {RecordWindowButton::Area, RecordWindowButton::SingleWindow, RecordWindowButton::VideoConfiguration,
          RecordWindowButton::DesktopConfiguration, RecordWindowButton::AudioConfiguration,
          RecordWindowButton::MouseConfiguration, RecordWindowButton::TimerConfiguration,
          RecordWindowButton::RecordingsOptions})
        host_->setButtonEnabled(button, configurationAvailable_.count(button) != 0);
    host_->setButtonEnabled(RecordWindowButton::FullScreen, true);
    cameraStateChanged();
}

} // namespace vtl
