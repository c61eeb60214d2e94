#pragma once
// The record window "Vistrel 3": three record-mode buttons, six configuration buttons and the
// collapsible recordings section over a flipped content view that moves the window when its
// background is pressed, with the "Recording" menu on its menu bar. Implements RecordWindowHost
// for the RecordWindowController that drives it. Owned by the application; main thread.

#include "platform/foundation/Result.h"
#include "recordui/ArchivedStyleCodec.h"
#include "recordui/RecordWindowController.h"
#include "recordui/RecordWindowHost.h"
#include "recordui/views/RecordingActionsTarget.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QPushButton;

namespace vtl {

class RecordWindowActionButton;
class ScreenGrabber;
class RecordWindowButtonBar;
class RecordWindowConfigurationPopovers;
class RecordWindowContainerView;
class RecordWindowContentView;
class RecordWindowSubtitleAndAccessoryView;
class RecordWindowSubtitleView;

// What the menu bar does; the application fills it in.
struct RecordWindowActions {
    std::function<void()> recordFullScreen;
    std::function<void()> pauseResume;
    std::function<void()> stop;
    std::function<void()> quit;
    // The window's close button; the window stays when this is empty.
    std::function<void()> closeRequested;
    // Read when the menu opens.
    std::function<bool()> isIdle;
    std::function<bool()> isPaused;
    // Counts a usage statistic, or adds a value to one's average; either may be empty.
    std::function<void(const std::string&)> countStatistic;
    std::function<void(const std::string&, double)> averageStatistic;
    // A recording of the library becomes a new untitled composition.
    std::function<Status(const std::string& path)> createCompositionForRecording;
    // Whether a composition with unsaved changes uses the file (it must not be deleted or renamed).
    std::function<bool(const std::string& path)> recordingIsUsedByUnsavedDocument;
    // How colours and fonts are stored, for the popovers that edit them; may be empty.
    ArchivedStyleCodec styleCodec;
};

// Exports a recording package from the record window (the exporter and its sheets are another
// subsystem's): the program installs it. `window` is the record window, for window-modal sheets.
using RecordingExportFunction =
    std::function<void(const std::string& packagePath, double durationSeconds, QWidget* window)>;
void setRecordingExportFunction(RecordingExportFunction function);

class BaseRecordWindowPopoverController;
class RecordingsView;
class VTLRecordingsLibraryController;

class RecordWindow : public QMainWindow, public RecordWindowHost, public RecordingActionsTarget {
public:
    RecordWindow(RecordWindowController& controller, RecordWindowActions actions);
    ~RecordWindow() override;

    // Updates the menu's entries.
    void refresh();
    // Shows the window through its controller (which also applies the saved height).
    void openRecordWindow() { controller_.openRecordWindow(); }
    // The fixed-area hot key: the area selection on the screen of "videoSource".
    void recordAreaFromHotKey();
    // The single-window chooser at the single-window button; `source`: 1 this window, 2 the status
    // menu, 3 the hot key. Shows this window first when it is hidden; a chooser already open comes
    // to the front instead of a second one.
    void recordSingleWindow(int source = 1);
    // The screen chooser at the full-screen button; `source` as for the single-window chooser.
    void recordFullscreenFromChooser(int source = 1);

    // RecordWindowHost.
    double windowFrameHeight() const override;
    Size contentSize() const override;
    void resizeWindowToFrameHeight(double frameHeight, bool animated, std::function<void()> done) override;
    void setMinimumFrameHeight(double frameHeight) override;
    void applyLayout(const RecordWindowFrames& frames, ExpandTriangleState triangle) override;
    void scheduleLiveResizeEnd() override;
    void orderOut() override;
    void makeKeyAndOrderFront() override;
    void beep() override;
    void setButtonEnabled(RecordWindowButton button, bool enabled) override;
    void setRecordingsDisplayCount(std::int64_t count) override;
    std::vector<Rect> screenFrames() const override;
    bool openConfigurationPopover(RecordWindowButton button) override;
    std::unique_ptr<AreaSelectionHandle> openAreaSelection(int screenIndex, const Rect& screenFrame,
                                                           const Rect& area, bool showRecordArea) override;

    // The parts, for tests and the bench.
    RecordWindowContentView* contentView() const { return content_; }
    RecordWindowContainerView* recordContainer() const { return recordContainer_; }
    RecordWindowContainerView* configurationContainer() const { return configurationContainer_; }
    RecordWindowContainerView* recordingsContainer() const { return recordingsContainer_; }
    RecordWindowButtonBar* recordButtonBar() const { return recordBar_; }
    RecordWindowButtonBar* configurationButtonBar() const { return configurationBar_; }
    RecordWindowSubtitleAndAccessoryView* recordingsTitle() const { return recordingsTitle_; }
    RecordWindowActionButton* button(RecordWindowButton button) const;
    QLabel* emptyListLabel() const;
    RecordingsView* recordingsView() const { return recordingsView_; }
    VTLRecordingsLibraryController& recordingsLibrary() const { return *library_; }
    // The open delete question, rename or options popover (tests answer them).
    QWidget* openDeleteQuestion() const { return deleteQuestion_; }
    const std::shared_ptr<BaseRecordWindowPopoverController>& lastRecordingPopover() const {
        return lastPopover_;
    }

    // RecordingActionsTarget.
    void createCompositionForRecording(const Recording& recording) override;
    void exportRecording(const Recording& recording) override;
    void deleteRecording(const Recording& recording, View* viewForPopover) override;
    void renameRecording(const Recording& recording, View* viewForPopover) override;
    void revealRecordingInFinder(const Recording& recording) override;
    bool recordingIsUsedByUnsavedDocument(const Recording& recording) const override;
    RecordWindowConfigurationPopovers* popovers() const { return popovers_.get(); }
    bool isResizeAnimating() const { return resizeAnimation_ != nullptr; }

    // The content view changed size.
    void contentViewDidResize();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildButtonRecordBar();
    void buildButtonRecordConfigurationBar();
    void buildRecordings();
    void buildMenus();
    int extraHeight() const;
    double contentHeight() const;

    RecordWindowController& controller_;
    RecordWindowActions actions_;
    RecordWindowContentView* content_ = nullptr;
    RecordWindowContainerView* recordContainer_ = nullptr;
    RecordWindowSubtitleView* recordTitle_ = nullptr;
    RecordWindowButtonBar* recordBar_ = nullptr;
    RecordWindowContainerView* configurationContainer_ = nullptr;
    RecordWindowSubtitleView* configurationTitle_ = nullptr;
    RecordWindowButtonBar* configurationBar_ = nullptr;
    RecordWindowContainerView* recordingsContainer_ = nullptr;
    RecordWindowSubtitleAndAccessoryView* recordingsTitle_ = nullptr;
    RecordingsView* recordingsView_ = nullptr;
    // Made here when the program installed none; the shared one otherwise.
    std::unique_ptr<VTLRecordingsLibraryController> ownLibrary_;
    VTLRecordingsLibraryController* library_ = nullptr;
    std::vector<std::uint64_t> defaultsObservers_;
    QPointer<QWidget> deleteQuestion_;
    std::shared_ptr<BaseRecordWindowPopoverController> lastPopover_;
    std::weak_ptr<BaseRecordWindowPopoverController> optionsPopover_;
    std::weak_ptr<BaseRecordWindowPopoverController> windowChooser_;
    QPushButton* optionsButton_ = nullptr;
    View* optionsButtonView_ = nullptr;
    std::map<RecordWindowButton, RecordWindowActionButton*> buttons_;
    QAction* record_ = nullptr;
    QAction* pauseResume_ = nullptr;
    QAction* stop_ = nullptr;
    QTimer liveResizeEnd_;
    QPointer<QVariantAnimation> resizeAnimation_;
    std::shared_ptr<ScreenGrabber> screenGrabber_;
    std::unique_ptr<RecordWindowConfigurationPopovers> popovers_;
    int nextAreaSelectionSource_ = 1;
    // A size asked of the window system that it has not reported back yet.
    std::optional<int> requestedContentHeight_;
};

} // namespace vtl
