#pragma once
// The timeline pane of a composition window ("Sequencer"): the time ruler, 40 px high, across the
// top; the track column, 34 px wide, beneath the ruler's first 34 px (so ruler x 34 is the
// timeline's visible left edge); the timeline's scroll view filling the rest. It carries out what
// the sequencer view controller asks of the views. Made by the registered pane factory and owned
// by the window, whose controller outlives it.

#include "mainwindow/views/TimelinePane.h"
#include "timeline/ScopedKeyObservation.h"
#include "timeline/SequencerViews.h"
#include "timeline/StripExpansion.h"
#include "timeline/views/VTLClipDescriptionView.h"

#include <QRectF>
#include <QWidget>
#include <memory>

namespace vtl {

class AnimatedScrollView;
class ClipActionCommands;
class ClipActionMenuLayer;
class ClipEditingInteraction;
class CompositionBaseTriggeredState;
class CompositionDocument;
class VTLClipBaseContentView;
class CompositionMainWindowController;
class CurrentTimeStateHighlight;
class Popover;
class RefreshScheduler;
class SequencerClipMenus;
class SequencerMenuLayer;
class SequencerMessageAnchor;
class SequencerTrackColumn;
class VTLSequencerView;
class VTLSequencerViewController;
class VTLMenu;
class VTLTimeRulerView;

class SequencerPane : public QWidget, public TimelinePane, public SequencerViews {
    Q_OBJECT
public:
    // Without a scheduler the pane coalesces through the main loop.
    explicit SequencerPane(CompositionMainWindowController& host,
                           std::unique_ptr<RefreshScheduler> scheduler = nullptr);
    ~SequencerPane() override;

    static TimelinePaneFactory factory();

    // --- TimelinePane
    QWidget* widget() override { return this; }
    void setDocument(CompositionDocument* document) override;
    void updateSequencerView() override;
    void applyArchivedPixelsPerSecond(double pixelsPerSecond) override;
    void animatedScrollToObjects(const ObjectList& objects) override;
    void showEffectCantBeAddedToState(const std::string& effectName,
                                      const std::shared_ptr<CompositionBaseObject>& object,
                                      const std::shared_ptr<CompositionBaseState>& state) override;

    void showEditorForChapterMark(const std::shared_ptr<CompositionChapterMark>& mark) override;

    VTLSequencerViewController& controller() { return *controller_; }
    VTLSequencerView& scene() { return *scene_; }
    AnimatedScrollView& scrollView() { return *scrollView_; }
    VTLTimeRulerView& ruler() { return *ruler_; }
    SequencerTrackColumn& trackColumn() { return *trackColumn_; }
    ClipActionMenuLayer& actionMenuLayer() { return *actionMenuLayer_; }
    ClipEditingInteraction& clipEditing() { return *clipEditing_; }
    SequencerClipMenus& clipMenus() { return *clipMenus_; }

    // --- SequencerViews
    Rect visibleRect() const override;
    void setTimelineFrameSize(Size size) override;
    void scrollTo(Point point) override;
    void glideToRect(const Rect& rect) override;
    void setUserScrollingLocked(bool locked) override;
    void setPixelsPerSecond(double pixelsPerSecond) override;
    void setRulerCurrentTime(double seconds) override;
    void addClip(const std::shared_ptr<CompositionBaseObject>& object) override;
    void removeClip(const CompositionBaseObject& object) override;
    void setClipFrame(const CompositionBaseObject& object, const Rect& frame, Animation animation) override;
    void setClipSelected(const CompositionBaseObject& object, bool selected) override;
    void clipNameChanged(const CompositionBaseObject& object) override;
    void clipDependencyChanged(const CompositionBaseObject& object) override;
    void redisplayAllClips() override;
    void redisplayClipsOfTrack(const CompositionBaseObject& track) override;
    void recheckClipTrimmability() override;
    void setNumberOfTracks(int32_t count) override;
    void showBorderMark(const CompositionObjectsContainerTrack& track) override;
    void hideBorderMark(const CompositionObjectsContainerTrack& track) override;
    void startDragSelection(const Rect& rect) override;
    void moveDragSelection(const Rect& rect) override;
    void endDragSelection() override;
    void showTransientMessage(const std::string& message, Point point, double hideAfterSeconds) override;
    // The message last shown, while it is open.
    std::shared_ptr<Popover> messagePopover() const { return messagePopover_.lock(); }
    // Opens the inspection popover at the state's bar (the hover menu's new smart zoom); nothing
    // for a state without a bar.
    void showInspectorForTriggeredState(const std::shared_ptr<CompositionBaseTriggeredState>& state);
    // The inspection popover, while it is open.
    std::shared_ptr<Popover> triggeredStatePopover() const { return triggeredStatePopover_.lock(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The focused timeline's editing keys: Up and Down move the selection by a track, Backspace
    // and Delete remove it (before any window shortcut of those keys).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutChildren();
    void visibleAreaChanged();
    // The clips, the ruler and the track column told the part of the timeline shown now.
    void followVisibleArea(LabelRepaint repaint = LabelRepaint::AsMoved);
    void showRenamingPopover(VTLClipBaseContentView& body);
    void selectAllObjectsOnTrack(int32_t trackNumber);
    // The playhead handle's action menu; nothing when no action is possible.
    void showRulerActionMenu();
    // A click on a clip's keyframe strip: its track shows one row per attribute group, or no
    // longer; at most one track at a time.
    void toggleStripExpansion(CompositionBaseObject& object);
    void syncSelectedStateMarkers();
    void showTriggeredStateInspector(const std::shared_ptr<CompositionBaseObject>& object,
                                     const std::shared_ptr<CompositionBaseTriggeredState>& state,
                                     const QRectF& sceneRect);

    CompositionMainWindowController& host_;
    CompositionDocument* document_ = nullptr;
    std::unique_ptr<RefreshScheduler> scheduler_;
    VTLSequencerView* scene_ = nullptr;
    AnimatedScrollView* scrollView_ = nullptr;
    VTLTimeRulerView* ruler_ = nullptr;
    SequencerTrackColumn* trackColumn_ = nullptr;
    SequencerMessageAnchor* messageAnchor_ = nullptr;
    ClipActionMenuLayer* actionMenuLayer_ = nullptr;
    std::unique_ptr<ClipActionCommands> actionCommands_;
    std::weak_ptr<Popover> messagePopover_;
    ClipEditingInteraction* clipEditing_ = nullptr;
    SequencerClipMenus* clipMenus_ = nullptr;
    SequencerMenuLayer* menuLayer_ = nullptr;
    std::unique_ptr<VTLMenu> rulerMenu_;
    std::weak_ptr<Popover> triggeredStatePopover_;
    ScopedKeyObservation chaptermarkSelection_;
    ScopedKeyObservation selectedStateObservation_;
    CurrentTimeStateHighlight* stateHighlight_ = nullptr;
    StripExpansion stripExpansion_;
    // Last: it calls the views above while it goes.
    std::unique_ptr<VTLSequencerViewController> controller_;
};

} // namespace vtl
