#pragma once
// The composition window: the preview pane with the transport bar under it, the inspector beside
// them and the timeline below (both placeholders until their panes exist), and the File, Edit and
// Composition menus. It owns its controller, offers space, left and right to it wherever the focus
// is (except in text fields, in the menu bar opened by its keys, and the arrows on the focused
// canvas), and closes its document with it, asking first about work running beside the main
// thread, a running export and unsaved changes. Once closed it acts on nothing more: its items,
// keys and observers stay quiet until it goes. Owned by CompositionWindows; the document outlives
// it.

#include "mainwindow/CompositionExportMenu.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/CompositionMainWindowViews.h"
#include "mainwindow/DocumentCloseQuestion.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/WorkProgressSheet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TrackingAreaOwner.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;

namespace vtl {

class HeldWindowInput;
class VTLMenu;
class View;

class CanvasResizeSheetController;
class CompositionControllerBar;
class CompositionDocument;
class CompositionMainWindowSplitView;
class CompositionPopoverPresenter;
class CompositionToolbar;
class PreviewPane;
class TimelinePane;
class VistrelLanguage;
class InspectorPane;

class CompositionMainWindow : public QMainWindow,
                              public CompositionMainWindowViews,
                              public TrackingAreaOwner {
    Q_OBJECT
public:
    struct Actions {
        // File > Open…
        std::function<void()> open;
        // The window closed; the document is to be closed with it.
        std::function<void(CompositionMainWindow& window)> closed;
    };

    CompositionMainWindow(CompositionDocument& document, Actions actions,
                          std::unique_ptr<PlaybackPowerAssertion> power = nullptr);
    ~CompositionMainWindow() override;

    CompositionMainWindowController& controller() { return controller_; }
    CompositionDocument& document() { return document_; }
    CompositionControllerBar* controllerBar() const { return bar_; }
    PreviewPane* previewPane() const { return preview_.get(); }
    TimelinePane* timelinePane() const { return timeline_.get(); }
    QWidget* viewForPreview() const { return viewForPreview_; }
    QWidget* viewForInspector() const { return viewForInspector_; }
    QWidget* viewForSequencer() const { return viewForSequencer_; }
    CompositionToolbar* compositionToolbar() const { return toolbar_; }
    // Preview above timeline; left column beside the inspector.
    CompositionMainWindowSplitView* previewTimelineSplit() const { return previewTimelineSplit_; }
    CompositionMainWindowSplitView* inspectorSplit() const { return inspectorSplit_; }
    CompositionPopoverPresenter* popoverPresenter() const { return presenter_.get(); }

    // --- Popovers and sheets the window opens itself (anchor: the sending widget, or none).
    void showObjectsOverview(QWidget* sender);
    void showChapterMarks();
    void showGoToTime(QWidget* sender);
    // Video effects, audio effects or animations, from the menu.
    void launchLibraryPopover(WindowCommand command);
    CanvasResizeSheetController* showResizeCanvasSheet();
    // The toolbar's zoom: tag 0 fits the canvas into the pane.
    void setZoomTag(int tag);
    QAction* actionFor(WindowCommand command) const;
    // Closes the window as Close does (asking first about unsaved changes); `closed` tells whether
    // it went.
    void closeAskingToSave(std::function<void(bool closed)> closed);
    // Closes without asking: the document is gone already, or the application is.
    void closeDiscardingChanges();
    // A notice shown modal to this window, without waiting for it.
    void showMessage(const std::string& title, const std::string& text);
    // Adds the files at the playhead; those that cannot be added are named in a message.
    void importMediaFiles(const QStringList& files);
    // Enables the menu items by the controller's rules.
    void validateMenuItems();
    // Record Voice Over…: the sheet at the playhead, or the alert when there is no audio input.
    // The toolbar's Voice Over item calls it too.
    void addAudioAnnotation();
    QWidget* voiceOverSheet() const { return voiceOverSheet_; }

    // --- Hover menus (the action menus of timeline clips and of the time ruler). Not shown while
    // playing; with hideIfMouseOutside the menu closes when the pointer leaves it by more than
    // 20 points (a tracking area on the parent view). Menus are not owned.
    bool showMenu(VTLMenu& menu, Point point, View* ofView, View* inParentView, bool hideIfMouseOutside);
    void hideMenu(VTLMenu& menu);
    bool currentlyHasMenuOpen() const { return !currentlyVisibleMenus_.empty(); }
    void mouseExited(const MouseEvent& event) override;

    // --- CompositionMainWindowViews
    void hideAllMenus() override;
    void stopInspectorObserving() override;
    void resumeInspectorObserving() override;
    void takeValuesFromInspector() override;
    void takeValuesFromInspectorForSave() override;
    void revalidateToolbarItems() override;
    void showLanguageChooser(const std::vector<std::int32_t>& languageCodes, std::int32_t selected) override;
    void hideLanguageChooser() override;
    void setTransportMaxTime(double seconds) override;
    void setPlaybackFPS(double framesPerSecond) override;
    void showCopyMediaProgress() override;
    void hideCopyMediaProgress() override;
    void prepareToShowAudioExtractionProgress() override;
    void showAudioExtractionProgress(double fraction) override;
    void updatePreviewView() override;
    void updateSequencerView() override;
    void setSequencerPixelsPerSecond(double pixelsPerSecond) override;
    void animatedScrollToObjects(const ObjectList& objects) override;
    void openResizeCanvasSheet() override { showResizeCanvasSheet(); }
    void showEffectCantBeAddedToState(const std::string& effectName,
                                      const std::shared_ptr<CompositionBaseObject>& object,
                                      const std::shared_ptr<CompositionBaseState>& state) override;
    void showEditorForChapterMark(const std::shared_ptr<CompositionChapterMark>& mark) override;
    void setGuides(const std::vector<double>& horizontal, const std::vector<double>& vertical) override;
    void contentViewDidAddToSuperView() override;
    DocumentAlertAnswer runAlert(const DocumentAlert& alert) override;
    void beep() override;
    void startExport() override;
    void beginProgressSheet(const std::string& titleKey) override;
    void endProgressSheet() override;
    void beginHoldingInput() override;
    void endHoldingInput() override;
    void beginSaveWait(const SaveWait& wait) override;
    void endSaveWait() override;
    // Whether work runs beside the main thread (under the progress sheet, or holding the input).
    bool isRunningWork() const { return progressSheetDepth_ > 0 || inputHoldDepth_ > 0; }
    // Which: a copy under the progress sheet comes first.
    WindowWork runningWork() const;
    // Asks the copies under the progress sheet to stop (they take back what they copied); what
    // their failing commands would tell goes to the log.
    void stopRunningCopies();
    // Calls `then` once no such work runs (at once when none does).
    void afterWork(std::function<void()> then);
    void fillExportMenu(QMenu* menu, ExportMenuKind kind = ExportMenuKind::Other);
    void exportSubtitles(const std::shared_ptr<VistrelLanguage>& language);
    Rect windowFrame() const override;
    Size screenSize() const override;
    void setWindowFrame(const Rect& frame) override;
    void resizeWindowToGoodInitialSize() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void performToolbarAction(const std::string& action, QWidget* sender);
    void perform(WindowCommand command);
    // Saves beside the main thread; `done` tells whether the document was saved (not when the user
    // cancels the place or the save fails).
    void save(bool choosePath, std::function<void(bool saved)> done = {});
    void updateTitle();
    void askToSaveBeforeClosing();
    // A question modal to the window, answered later with the index of the button chosen (none
    // when the box went unanswered, with the sheet it sat on).
    void askQuestion(const char* name, const std::string& message, const std::string& informative,
                     const std::vector<std::pair<QString, QMessageBox::ButtonRole>>& buttons,
                     std::size_t defaultButton, std::size_t escapeButton,
                     std::function<void(std::optional<std::size_t> button)> answered);
    void closeDecided(bool mayClose);
    // The question the window waits on shows whenever the window does.
    void showQuestionWithWindow();
    void bringQuestionForward();
    void importMedia();
    // The sheet is done: the window lets it go.
    void audioRecordDone();
    void detachPanes();
    static bool isSingleLineField(const QWidget* widget);
    void keysMoved(QWidget* from, QWidget* to);
    void handKeysBackFromField();
    bool offerKey(QKeyEvent& event);

    CompositionDocument& document_;
    Actions actions_;
    std::unique_ptr<PlaybackPowerAssertion> power_;
    CompositionMainWindowController controller_;
    std::unique_ptr<PreviewPane> preview_;
    std::unique_ptr<TimelinePane> timeline_;
    std::unique_ptr<InspectorPane> inspector_;
    QWidget* viewForPreview_ = nullptr;
    QWidget* viewForInspector_ = nullptr;
    QWidget* viewForSequencer_ = nullptr;
    CompositionControllerBar* bar_ = nullptr;
    CompositionToolbar* toolbar_ = nullptr;
    CompositionMainWindowSplitView* previewTimelineSplit_ = nullptr;
    CompositionMainWindowSplitView* inspectorSplit_ = nullptr;
    std::unique_ptr<CompositionPopoverPresenter> presenter_;
    std::map<WindowCommand, QAction*> actionsByCommand_;
    std::vector<ScopedNotificationObserver> undoObservers_;
    // On the editing state: the items' enabling follows the selection and the playhead.
    std::vector<ObservableObject::Token> editingObservations_;
    std::set<VTLMenu*> currentlyVisibleMenus_;
    // Callers of closeAskingToSave waiting for the outcome.
    std::vector<std::function<void(bool)>> closeWaiters_;
    bool askingToClose_ = false;
    // The question asked and not yet answered, shown or not.
    QPointer<QMessageBox> question_;
    bool closeAllowed_ = false;
    bool detached_ = false;
    bool spaceHandled_ = false;
    // One of the window's menus shows: its editing items show what they do in a text entry.
    bool menuShown_ = false;
    // Where the keys were before a text field took them; Return in the field hands them back.
    QPointer<QWidget> keysBeforeField_;
    QMetaObject::Connection focusFollower_;
    // The voice-over sheet while it is open (it is a child of the window).
    QPointer<QWidget> voiceOverSheet_;
    // Once no work runs any more: the keys held meanwhile, then who waited.
    void workEnded();
    // A sheet over the window while work runs beside the main thread, with the keys that close and
    // quit; and its end, the keys back to the window.
    void showWorkSheet(WorkProgressSheet& sheet);
    void hideWorkSheet(QWidget* sheet);

    // The progress sheet while work runs beside the main thread, and how many works run under
    // it; the input held while a save runs, and how many; whether the copies were asked to stop,
    // and who waits for the works' end.
    QPointer<QWidget> progressSheet_;
    int progressSheetDepth_ = 0;
    std::unique_ptr<HeldWindowInput> inputHold_;
    int inputHoldDepth_ = 0;
    // The kept input is being handed on (workEnded runs).
    bool handingOn_ = false;
    bool stoppingWork_ = false;
    std::vector<std::function<void()>> afterWork_;
    // The sheet while a save waits for a file another program holds; the user cancelled the save.
    QPointer<WorkProgressSheet> saveWaitSheet_;
    bool saveCancelRequested_ = false;
};

} // namespace vtl
