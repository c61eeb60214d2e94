#pragma once
// The controller of one composition window: owns the window's editing state and keeps its rules
// (time setting, the key table, starting and stopping playback, selection, the speech interlock),
// answers the document as its window and the preview pane as its host, and forwards the window's
// commands to the document. Qt-free: the widgets sit behind CompositionMainWindowViews. Owned by
// the window; the document is not owned and outlives the controller or is detached first
// (setDocument(nullptr)). Main thread only.

#include "document/CompositionDocumentWindow.h"
#include "editing/EditingState.h"
#include "mainwindow/CompositionMainWindowViews.h"
#include "mainwindow/LanguageChooser.h"
#include "mainwindow/MainWindowToolbar.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/PopoverManager.h"
#include "mainwindow/PreviewPaneHost.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtl {

class CompositionDocument;
class DispatchTimer;
class VTLObjectsContainerRenderer;

// Keys the window offers the controller before its own handling.
enum class WindowKeyCode : std::uint16_t { Space = 49, Left = 123, Right = 124, Down = 125, Up = 126 };

// Ctrl stands for Command, Alt for Option.
struct WindowKeyModifiers {
    bool command = false;
    bool option = false;
};

// Whether a time change is the user's own (posted as a manual change and refreshing the timeline).
enum class TimeChange { Playback, Manual };

// The window's menu commands that the controller serves.
enum class WindowCommand {
    Open,
    Save,
    SaveAs,
    Close,
    Undo,
    Redo,
    AddText,
    AddGeneratedSpeech,
    Split,
    InsertStillImage,
    InsertEmptyTrackAboveSelection,
    CreateChapterMark,
    ShowChapterMarks,
    ShowObjectsOverview,
    ShowResizeCanvasSheet,
    ToggleGuideVisibility,
    ImportMedia,
    // Record a voice-over at the playhead (the window opens the sheet).
    AddAudioAnnotation,
    Cut,
    Copy,
    Paste,
    Delete,
    SelectAll,
    SelectAllAtPlayhead,
    DeselectAll,
    CloseGap,
    AddSmartZoomPhase,
    AddMutePhase,
    AddAnimationMarks,
    ToggleAnimations,
    RevertAll,
    GoToTime,
    Export,
    // The library popovers, at their toolbar items (the window opens them).
    ShowPicturesLibrary,
    ShowVideoLibrary,
    // The library's effect popovers, at their toolbar items.
    ShowVideoEffects,
    ShowAudioEffects,
    ShowAnimations,
    // The snippet browser, hanging from the top of the preview.
    ShowSnippets,
};

class CompositionMainWindowController : public CompositionDocumentWindow, public PreviewPaneHost {
public:
    // How long a play request waits for speech being synthesized before it is dropped.
    static constexpr double playRequestWaitSeconds = 30;
    // The power assertion's name.
    static constexpr const char* powerAssertionName = "Vistrel Recording";

    CompositionMainWindowController();
    ~CompositionMainWindowController() override;
    CompositionMainWindowController(const CompositionMainWindowController&) = delete;
    CompositionMainWindowController& operator=(const CompositionMainWindowController&) = delete;

    // Not owned; null: none.
    void setViews(CompositionMainWindowViews* views) { views_ = views ? views : &noViews_; }
    void setPowerAssertion(PlaybackPowerAssertion* power) { power_ = power; }

    // Attaches the window to a document (null detaches it): stops playback, time 0 and nothing
    // selected without telling observers, follows the new container.
    void setDocument(CompositionDocument* document);
    CompositionDocument* document() override { return document_; }
    EditingState& editingState() override { return state_; }
    const EditingState& editingState() const { return state_; }

    // --- Time
    double currentTime() const { return state_.currentTime(); }
    double maxTime() const { return state_.maxTime(); }
    void setCurrentTime(double seconds, TimeChange change = TimeChange::Playback);
    // Within 0 … the document's duration; no manual-change notification.
    void addTimeIntervalToCurrentTime(double deltaSeconds) override;
    void jumpToEnd();
    // Reads the container's end and tells the transport bar when it changed.
    void updateMaxTime();
    // The composition changed: playback stops, the end is read again.
    void objectsUpdated();
    // The go-to-time request: at most maxTime; playback, when on, continues from there.
    void goToCompositionTime(double seconds);
    // Ignored unless playing: a tick that lands after a stop would undo its clamp.
    void setCurrentTimeFromPlayback(double seconds) override;
    void setPlaybackFPS(double framesPerSecond) override;

    // Space, left and right; false lets the window handle the key.
    bool handleKeyEquivalent(std::uint16_t keyCode, WindowKeyModifiers modifiers);

    // --- Playback
    void startPlay();
    void stopPlay() override;
    bool isPlaying() const override { return state_.isPlaying(); }
    // A play request waits while this composition's speech is synthesized.
    bool hasDeferredPlayRequest() const { return deferredPlay_ != nullptr; }
    bool currentlyGeneratingSpeech() const;

    // --- Selection
    void setSelectedObjects(const ObjectList& objects, bool scrollToVisible, SelectionScope scope);
    ObjectList selectedAudioTracks() const;
    ObjectList selectedVisualTracksWithoutTransitions() const;

    // --- Commands
    bool validateCommand(WindowCommand command) const;
    // Runs an enabled command that needs no user interface of the window (false when it did not
    // run). Save, Save As, Close and Import Media are the window's own.
    bool performCommand(WindowCommand command);
    void createChapterMark();
    void insertEmptyTrackAboveSelection();
    // Adds the files at the current time.
    void importMedia(const std::vector<std::string>& paths);

    // --- Popovers (closed before any sheet opens and when the window closes)
    PopoverManager& popovers() { return popovers_; }
    void closeCurrentPopover();
    void stopInspectorObserving() { views_->stopInspectorObserving(); }
    void resumeInspectorObserving() { views_->resumeInspectorObserving(); }

    // The renderer of the selection pictures, kept warm between them (none without a document).
    VTLObjectsContainerRenderer* selectionRenderer();

    // --- Toolbar
    // Commands that other parts of the program supply; their items stay disabled without them.
    void setExportAvailable(bool available) { exportAvailable_ = available; }
    void setVoiceOverAvailable(bool available) { voiceOverAvailable_ = available; }
    bool validateToolbarItem(std::string_view identifier) const;
    // Shows or hides the language chooser by the languages the composition uses, and sets the
    // current language; run after the window loads and on every language or object-set change.
    void redoLanguagesMenu();
    void languageSelected(std::int32_t languageScript);

    // --- Sheets
    void windowWillBeginSheet();
    void windowDidEndSheet();
    int numberOfSheetsCurrentlyAttached() const { return sheets_; }

    // The window closes: playback stops, the selection empties, observers go.
    void close();

    // --- CompositionDocumentWindow
    void animatedScrollToObject(const std::shared_ptr<CompositionBaseObject>& object) override;
    void takeValuesFromInspector() override { views_->takeValuesFromInspector(); }
    void takeValuesFromInspectorForSave() override { views_->takeValuesFromInspectorForSave(); }
    DocumentAlertAnswer runAlert(const DocumentAlert& alert) override { return views_->runAlert(alert); }
    void beep() override { views_->beep(); }
    PlistDictionary expandedCollapsedPropertyViewStates() const override { return inspectorStates_; }
    void setExpandedCollapsedPropertyViewStates(const PlistDictionary& states) override {
        inspectorStates_ = states;
    }
    std::vector<double> horizontalGuides() const override { return horizontalGuides_; }
    std::vector<double> verticalGuides() const override { return verticalGuides_; }
    void setGuides(const std::vector<double>& horizontal, const std::vector<double>& vertical) override;
    // The canvas moved a helper line: stored for saving, the canvas already shows it.
    void helperLinesChanged(const std::vector<double>& horizontal,
                            const std::vector<double>& vertical) override;
    void animatedScrollToObjects(const ObjectList& objects) override;
    void showEffectCantBeAddedToState(const std::string& effectName,
                                      const std::shared_ptr<CompositionBaseObject>& object,
                                      const std::shared_ptr<CompositionBaseState>& state) override;
    bool canRemoveOrCopySelection(bool copy) override;
    // Opens the window's canvas resize sheet (the inspector's canvas-size group asks for it).
    void openResizeCanvasSheet() { views_->openResizeCanvasSheet(); }
    void removeOrCopySelection(bool copy) override;
    void setPixelsPerSecond(double pixelsPerSecond) override {
        pixelsPerSecond_ = pixelsPerSecond;
        views_->setSequencerPixelsPerSecond(pixelsPerSecond);
    }
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    Rect windowFrame() const override { return views_->windowFrame(); }
    Size screenSize() const override { return views_->screenSize(); }
    void setWindowFrame(const Rect& frame) override { views_->setWindowFrame(frame); }
    void resizeWindowToGoodInitialSize() override { views_->resizeWindowToGoodInitialSize(); }
    void updatePreviewView() override { views_->updatePreviewView(); }
    void updateSequencerView() override { views_->updateSequencerView(); }
    void contentViewDidAddToSuperView() override { views_->contentViewDidAddToSuperView(); }
    void hideAllMenus() override { views_->hideAllMenus(); }
    // The export's entry point (menu, toolbar, sharing menu): playback stops, the inspector's
    // edits are taken, and the window shows the export settings.
    void startExport() override;
    void beginProgressSheet(const std::string& titleKey) override { views_->beginProgressSheet(titleKey); }
    void endProgressSheet() override { views_->endProgressSheet(); }
    void beginHoldingInput() override { views_->beginHoldingInput(); }
    void endHoldingInput() override { views_->endHoldingInput(); }
    void beginSaveWait(const SaveWait& wait) override { views_->beginSaveWait(wait); }
    void endSaveWait() override { views_->endSaveWait(); }
    void tearDown() override;

private:
    struct DeferredPlay;
    void observeDocument();
    void forgetDocument();
    void speechEvent(bool began);
    void playDeferredRequest();
    void dropDeferredRequest();
    void postPlayNotification(const char* name);

    EditingState state_;
    CompositionDocument* document_ = nullptr;
    CompositionMainWindowViews noViews_;
    CompositionMainWindowViews* views_ = &noViews_;
    PlaybackPowerAssertion* power_ = nullptr;
    bool assertionValid_ = false;
    int sheets_ = 0;
    bool insideStartPlay_ = false;
    std::unique_ptr<DeferredPlay> deferredPlay_;
    PlistDictionary inspectorStates_;
    std::vector<double> horizontalGuides_;
    std::vector<double> verticalGuides_;
    double pixelsPerSecond_ = 0;
    std::vector<ScopedNotificationObserver> observers_;
    PopoverManager popovers_{*this};
    std::unique_ptr<VTLObjectsContainerRenderer> selectionRenderer_;
    bool exportAvailable_ = false;
    bool voiceOverAvailable_ = false;
    std::uint64_t objectsObservation_ = 0;
    std::uint64_t speechListener_ = 0;
};

} // namespace vtl
