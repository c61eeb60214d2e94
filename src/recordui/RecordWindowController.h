#pragma once
// The record window's logic: its sizing between the collapsed and expanded heights and the saved
// height, the record and configuration actions, the bookkeeping of open popovers, the area
// selection's saved areas and the camera button's state. Qt-free: the window sits behind
// RecordWindowHost, the application behind RecordWindowApplication. Owned by the program's
// composition root; main thread only.

#include "platform/foundation/Geometry.h"
#include "recordui/RecordWindowApplication.h"
#include "recordui/RecordWindowHost.h"
#include "recordui/RecordWindowLayout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vtl {

class UserDefaults;

// Where a record action came from: the hot key or anything else.
enum class RecordActionSource : int { RecordWindow = 1, HotKey = 3 };

namespace record_window_keys {
inline constexpr const char* recordingsViewSorting = "RecordingsViewSorting";
inline constexpr const char* recordingsViewPreviewSize = "RecordingsViewPreviewSize";
inline constexpr const char* videoSource = "videoSource";
inline constexpr const char* showRecordAreaWhileRecording = "showRecordAreaWhileRecording";
} // namespace record_window_keys

// The saved area of a display when it lies wholly inside it (in the display's own coordinates),
// else, or when it does not parse, the middle half of the display.
Rect savedAreaOrMiddleHalf(const UserDefaults& defaults, const Rect& screenFrame);
// The defaults key of a display's saved area.
std::string selectedAreaKey(const Rect& screenFrame);

// Whether the library folder holds a recording (an entry whose name does not start with ".").
bool libraryHoldsAnyRecording(const std::filesystem::path& folder);

class RecordWindowController {
public:
    RecordWindowController(RecordWindowApplication& application, UserDefaults& defaults);
    ~RecordWindowController();
    RecordWindowController(const RecordWindowController&) = delete;
    RecordWindowController& operator=(const RecordWindowController&) = delete;

    // The window, once built; the controller never owns it.
    void setHost(RecordWindowHost* host);
    RecordWindowHost* host() const { return host_; }

    // --- Window and sizing
    // Lays out, brings the window front and applies the saved height (every time).
    void openRecordWindow();
    void layoutViews();
    void restoreInitialWindowSize();
    void makeVideoSectionVisibleIfNotVisible(bool animated);
    // From the window: its size changed (by the user, the window manager or the controller).
    void windowDidResize();
    // From the window: the user stopped resizing.
    void liveResizeDidEnd();
    const RecordWindowFrames& frames() const { return frames_; }
    ExpandTriangleState triangleState() const { return triangle_; }
    bool hasTitleStrip() const { return false; }

    // --- Record actions
    void recordArea();
    void showRecordWindowOnScreenAtIndex(int index);
    void closeRecordAreaSelectionWindow();
    void fixedAreaRecordCancelled();
    void fixedAreaRecordStart();
    void reshowAreaSelectionOnDisplayAtIndex(int index);
    // Until the screen chooser: records the display of "videoSource" at once.
    void recordFullscreen(RecordActionSource source);
    void startRecordingScreen(int screenIndex);
    // The iOS-device chooser starts through this.
    void startRecordingIOSDevice(const std::string& uniqueID);
    bool areaSelectionIsOpen() const { return areaSelection_ != nullptr; }
    // The single-window chooser starts through these.
    RecordWindowApplication& application() const { return application_; }
    UserDefaults& defaults() const { return defaults_; }
    int lastSelectedScreenIndex() const { return lastSelectedScreenIndex_; }

    // --- Configuration actions: nothing while the button already has its popover open.
    void configurationAction(RecordWindowButton button);

    // --- Recordings section
    void pastRecordingsTitleClicked();
    void recordingsViewDidChange(std::int64_t displayedRecordings);

    // --- Popover bookkeeping (views are named by their buttons)
    void popoverOpenedForView(RecordWindowButton view);
    void popoverClosedForView(RecordWindowButton view);
    bool hasPopoverOpen(RecordWindowButton view) const { return viewsWithPopoversOpen_.count(view) != 0; }

    // --- Cameras: a snapshot of the cameras not in use, published on the main thread.
    void setAvailableCameras(std::vector<std::string> uniqueIDs);
    bool canRecordCamera() const { return !availableCameras_.empty(); }
    const std::vector<std::string>& availableCameras() const { return availableCameras_; }
    // Told after each new snapshot (the open camera popover follows it); may be empty.
    void setCamerasChangedHandler(std::function<void()> handler) { camerasChanged_ = std::move(handler); }
    // Which configuration buttons this build can open (the others stay disabled).
    void setConfigurationAvailable(RecordWindowButton button, bool available);

private:
    void resizeWindowToFrameHeight(double height, bool animated, bool layoutBefore, bool layoutAfter);
    void layoutViewsForBounds(Size bounds);
    // The window's height, for the next opening.
    void rememberHeight();
    void cameraStateChanged();
    void updateButtons();
    double collapsedHeight() const { return static_cast<double>(frames_.collapsedHeight); }

    RecordWindowApplication& application_;
    UserDefaults& defaults_;
    RecordWindowHost* host_ = nullptr;
    RecordWindowFrames frames_;
    ExpandTriangleState triangle_ = ExpandTriangleState::Collapsed;
    bool doNotRelayoutIfWindowFrameChanged_ = false;
    bool didSetInitialWindowSizeFromRestore_ = false;
    bool isCurrentlyInLiveResizeDidEnd_ = false;
    bool isCurrentlyInWindowDidResize_ = false;
    int lastSelectedScreenIndex_ = 0;
    std::unique_ptr<AreaSelectionHandle> areaSelection_;
    std::set<RecordWindowButton> viewsWithPopoversOpen_;
    std::set<RecordWindowButton> configurationAvailable_;
    std::vector<std::string> availableCameras_;
    std::function<void()> camerasChanged_;
    // Bumped by each controller resize, so a finished animation of an older one leaves the flag alone.
    unsigned resizeGeneration_ = 0;
};

} // namespace vtl
