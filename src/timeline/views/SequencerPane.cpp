/*
 * Lays out the timeline pane, with the ruler across the top, the track column at the left and the
 * scrolling scene in the rest, and joins these children to each other through callbacks. Input
 * from the children and the key filter goes to the clip editing, the controller or the window; the
 * controller answers through the SequencerViews methods, which pass its results to the scene,
 * ruler and column. The document comes and goes through setDocument, so callbacks that need it
 * check document_ first. Popovers share one anchor over the viewport, and scene positions become
 * anchor positions by subtracting the visible rectangle's origin.
 */
#include "timeline/views/SequencerPane.h"

#include "document/CompositionDocument.h"
#include "drawing/views/VTLGeneralMessagePopover.h"
#include "drawing/views/VTLMenu.h"
#include "editing/EditingState.h"
#include "inspector/RenamingPopoverHook.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ActivationLook.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"
#include "render/FilterCatalog.h"
#include "timeline/ChapterFlags.h"
#include "timeline/ClipActionCommands.h"
#include "timeline/ClipDetails.h"
#include "timeline/MainLoopRefreshScheduler.h"
#include "timeline/RefreshScheduler.h"
#include "timeline/SequencerFileDrop.h"
#include "timeline/StripExpansion.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/ClipActionMenuLayer.h"
#include "timeline/views/ClipEditingInteraction.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/CurrentTimeStateHighlight.h"
#include "timeline/views/SequencerClipMenus.h"
#include "timeline/views/SequencerTrackColumn.h"
#include "timeline/views/SequencerTriggeredStateInspectionPopover.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipDescriptionView.h"
#include "timeline/views/VTLClipStripContent.h"
#include "timeline/views/VTLClipTriggeredStatesContainerView.h"
#include "timeline/views/VTLClipTriggeredStripContent.h"
#include "timeline/views/VTLSequencerView.h"
#include "timeline/views/VTLTimeIndicatorView.h"
#include "timeline/views/VTLTimeRulerView.h"
#include "tracks/CompositionTrackObject.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QRegion>
#include <QResizeEvent>
#include <algorithm>

namespace vtl {

// What the pane's messages are shown against: a hidden view over the scroll view's viewport whose
// coordinates are the viewport's, so popovers open next to a point of the visible timeline.
class SequencerMessageAnchor final : public View {
public:
    explicit SequencerMessageAnchor(QWidget* viewport) {
        setParent(viewport);
        // Presses go through to the timeline beneath, since this view covers the whole viewport
        // whenever it has its frame.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // With y growing downwards as in the viewport, callers only subtract the visible origin and
    // need not turn y over.
    bool isFlipped() const override { return true; }
};

// What the ruler's action menu is shown in: a view over the scroll view's viewport, shown only
// while it holds a menu and taking the pointer only over the menu, so the timeline beneath stays
// usable.
class SequencerMenuLayer final : public View {
public:
    explicit SequencerMenuLayer(QWidget* viewport) {
        setParent(viewport);
        hide();
    }
    // After the menu placed itself: only its bubble takes the pointer.
    void showMenuArea() {
        QRegion area;
        // The area is read from the menus' geometry at this moment, so this has to run after the
        // menu is placed; a menu that moves later needs another call.
        for (View* menu : subviews())
            area += menu->geometry();
        // Qt takes an empty region as no mask at all, which would let the layer catch the pointer
        // over the whole timeline. A single pixel in the corner stands in when there is no menu.
        setMask(area.isEmpty() ? QRegion(0, 0, 1, 1) : area);
        show();
        raise();
    }

protected:
    // Hides the layer once its last menu is gone. Qt sends ChildRemoved both when a child is
    // deleted and when it gets another parent, so whoever closes the menu need not hide the layer
    // as well.
    void childEvent(QChildEvent* event) override {
        View::childEvent(event);
        if (event->type() == QEvent::ChildRemoved && subviews().empty()) hide();
    }
};

// Builds the children in the order they depend on each other: the scene before the scroll view
// that shows it, the scroll view before everything placed in its viewport, and all of them before
// the controller that drives them through this pane. A null scheduler is replaced by one on the
// main loop.
SequencerPane::SequencerPane(CompositionMainWindowController& host,
                             std::unique_ptr<RefreshScheduler> scheduler)
    : host_(host)
    , scheduler_(scheduler ? std::move(scheduler) : std::make_unique<MainLoopRefreshScheduler>()) {
    setObjectName("Sequencer");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(230, 230, 230));
    setPalette(palette);
    // The timeline draws the same in an inactive window; without this each activation repaints
    // every clip.
    keepLookOnActivation(*this);
    // Keeps at least 60 pixels of tracks visible below the ruler.
    setMinimumHeight(timeRulerHeight + 60);

    scene_ = new VTLSequencerView(this);
    scrollView_ = new AnimatedScrollView(scene_, this);
    trackColumn_ = new SequencerTrackColumn(this);
    // The ruler holds no playback state of its own here: it asks the window whether it plays and
    // hands it starts, stops and time changes. A time the user picks is passed on as a manual
    // change.
    ruler_ = new VTLTimeRulerView(
        this, {[this] { return host_.isPlaying(); }, [this] { host_.stopPlay(); },
               [this] { host_.startPlay(); }, [this] { hideAllMenus(); },
               [this](double seconds) { host_.setCurrentTime(seconds, TimeChange::Manual); },
               [this](double delta) { host_.addTimeIntervalToCurrentTime(delta); },
               [this] { showRulerActionMenu(); }});
    ruler_->setLineParent(scrollView_->viewport());
    messageAnchor_ = new SequencerMessageAnchor(scrollView_->viewport());
    menuLayer_ = new SequencerMenuLayer(scrollView_->viewport());

    clipMenus_ = new SequencerClipMenus(host_,
                                        {scene_, scrollView_, messageAnchor_,
                                         [this](VTLClipBaseContentView& body) { showRenamingPopover(body); }},
                                        this);
    // The controller takes this pane as its views, and the SequencerViews methods below forward to
    // scene_, scrollView_, ruler_ and trackColumn_ without checking them, so those four must exist
    // by now.
    controller_ = std::make_unique<VTLSequencerViewController>(*scheduler_, *this);
    scene_->setSequencerViewController(controller_.get());
    // The commands are fetched through a function on each use, not handed over once, because
    // setDocument replaces actionCommands_ for each document and leaves it null without one.
    actionMenuLayer_ = new ClipActionMenuLayer(
        *scrollView_, {[this] { return actionCommands_.get(); }, [this] { return host_.currentTime(); }});
    clipEditing_ = new ClipEditingInteraction(
        *scene_,
        {[this] {
             // The context is put together anew for each request, so an edit works on the document
             // of that moment. Without a document or its container it goes back with its default
             // values, and the caller has to allow for that.
             ClipEditingContext context;
             if (!document_ || !document_->objectsContainer()) return context;
             context.container = document_->objectsContainer().get();
             context.editingState = &host_.editingState();
             context.usage = document_->statistics();
             context.geometry = &controller_->geometry();
             context.takeValuesFromInspector = [this] { host_.takeValuesFromInspector(); };
             return context;
         },
         [this] { return visibleRect(); }, [this](Point point) { scrollTo(point); },
         [this](const Rect& rect) {
             // Turns a scene rectangle into an anchor and a rectangle in it. With the visible area
             // starting at x 400, a clip at scene x 520 is at 120 in the anchor; width and height
             // stay the same. The anchor's frame is set each time because the viewport may have
             // been resized since.
             QWidget* viewport = scrollView_->viewport();
             messageAnchor_->setFrame(Rect(0, 0, viewport->width(), viewport->height()));
             const Rect visible = scrollView_->visibleRect();
             return std::pair<View*, Rect>{messageAnchor_,
                                           Rect{rect.minX() - visible.minX(), rect.minY() - visible.minY(),
                                                rect.width(), rect.height()}};
         },
         [this](const std::string& message, Point point) {
             showTransientMessage(message, point, VTLSequencerViewController::effectMessageSeconds);
         },
         [] { QApplication::beep(); }, [this] { hideAllMenus(); },
         [this](const std::shared_ptr<CompositionBaseObject>& object) {
             clipMenus_->showClipDetails(object);
         }},
        this);
    ClipViewContext clipContext;
    clipContext.pixelsPerSecond = [this] {
        // Without a controller the initial scale is the answer, so a clip asking for it still gets
        // a usable number.
        return controller_ ? controller_->pixelsPerSecond() : initialPixelsPerSecond;
    };
    clipContext.takeValuesFromInspector = [this] { host_.takeValuesFromInspector(); };
    clipContext.actionMenuLayer = actionMenuLayer_;
    clipContext.renameObject = [this](VTLClipBaseContentView& body) { showRenamingPopover(body); };
    // The menus write their own handlers into the same context, so this has to come before the
    // context is moved into the scene below.
    clipMenus_->installInto(clipContext);
    clipContext.bodyMouse = [this](VTLClipBaseContentView& body, ClipMousePhase phase,
                                   const GestureEvent& pointer) {
        clipEditing_->bodyMouse(body, phase, pointer);
    };
    clipContext.trimMouse = [this](VTLClipBaseContentView& body, bool beginning, ClipMousePhase phase,
                                   const GestureEvent& pointer) {
        clipEditing_->trimMouse(body, beginning, phase, pointer);
    };
    clipContext.toggleStripExpansion = [this](CompositionBaseObject& object) {
        toggleStripExpansion(object);
    };
    clipContext.setCurrentTime = [this](double seconds) {
        host_.setCurrentTime(seconds, TimeChange::Manual);
    };
    // Only the editing state is changed here. The markers in the strips follow through the
    // observation of selectedStateKey set up further down, so a selection made elsewhere shows in
    // the same way.
    clipContext.selectState = [this](const std::shared_ptr<CompositionBaseState>& state) {
        host_.editingState().setSelectedState(state);
    };
    clipContext.selectTriggeredState = [this](const std::shared_ptr<CompositionBaseTriggeredState>& state) {
        host_.editingState().setSelectedTriggeredState(state);
    };
    clipContext.showTriggeredStateInspector =
        [this](const std::shared_ptr<CompositionBaseObject>& object,
               const std::shared_ptr<CompositionBaseTriggeredState>& state,
               const QRectF& sceneRect) { showTriggeredStateInspector(object, state, sceneRect); };
    // The context is moved away here; a handler assigned to clipContext after this line would not
    // reach the clips.
    scene_->setClipViewContext(std::move(clipContext));
    // Both the scroll view and its viewport are watched, so eventFilter sees the editing keys
    // whichever of the two gets them. The destructor takes both filters off again.
    scrollView_->installEventFilter(this);
    scrollView_->viewport()->installEventFilter(this);
    // The first handler only answers whether the dropped paths, cut down to existing regular
    // files, would add anything; the second adds them at the drop's x, using the scale of that
    // moment. Without a document both answer false. The last two let the scene ask about playback
    // and stop it.
    scene_->setDropHandlers({[this](const std::vector<std::string>& paths) {
                                 return document_ && document_->wouldAddAtLeastOneFileFromFilesAtPaths(
                                                         filedrop::existingRegularFiles(paths));
                             },
                             [this](const std::vector<std::string>& paths, double x) {
                                 return document_ &&
                                        filedrop::perform(*document_, host_.editingState(), paths, x,
                                                          controller_->pixelsPerSecond());
                             },
                             [this] { return host_.isPlaying(); }, [this] { host_.stopPlay(); }});
    // In order: a magnification, a scroll, a resize of the viewport, and the end of a mouse
    // interaction. The resize does not go through visibleAreaChanged, because the controller has
    // its own call for it and the labels are repainted with the view.
    scrollView_->setHandlers({[this](double magnification) { controller_->magnify(magnification); },
                              [this] { visibleAreaChanged(); },
                              [this] {
                                  // The resize's own pass over the border marks is the scroll's too.
                                  // The viewport resized: it is painted whole, the labels with it.
                                  followVisibleArea(LabelRepaint::WithTheView);
                                  // Comes after followVisibleArea, so the scene, ruler and column
                                  // already know the new visible rectangle when the controller
                                  // reacts to it.
                                  controller_->visibleAreaResized();
                              },
                              [this] { scene_->endMouseInteraction(); }});
    // Uses the same geometry as the rows themselves, so a y in the column and a clip's row agree
    // on the track. Without a document each y maps to track 0.
    trackColumn_->setRowMapping([this](double y) {
        return document_ && document_->objectsContainer()
                   ? SequencerGeometry::trackIndexAtY(*document_->objectsContainer(), y)
                   : 0;
    });
    // The container is looked up on each call and is null without a document, so the ruler follows
    // a change of document once it is told to recache its marks.
    ruler_->setChaptermarkHost({[this] { return document_ ? document_->objectsContainer().get() : nullptr; },
                                [this] { return host_.editingState().selectedChaptermarks(); },
                                [this](const VTLTimeRulerView::ChapterMarkList& marks) {
                                    host_.editingState().setSelectedChaptermarks(marks);
                                }});
    // A changed selection of chapter marks makes the ruler rebuild its flags, whether the ruler or
    // something else changed it.
    chaptermarkSelection_ =
        ScopedKeyObservation::observe(host_.editingState(), EditingState::selectedChaptermarksKey,
                                      [this](const KeyValueChange&) { ruler_->recacheChapterMarks(); });
    selectedStateObservation_ =
        ScopedKeyObservation::observe(host_.editingState(), EditingState::selectedStateKey,
                                      [this](const KeyValueChange&) { syncSelectedStateMarkers(); });
    // Created before the handler below, which reads the highlighted states from it.
    stateHighlight_ = new CurrentTimeStateHighlight(*scene_, host_.editingState(), this);
    // Clips make their strips when they come into view: the marks every strip shows follow.
    scene_->setPartsMadeHandler([this](VTLClipBaseView& clip) {
        // Brings a strip made late up to date with what the others were told earlier: the selected
        // state, the states at the playhead and, if its clip is the expanded one, the separate
        // property rows. A clip without such a strip needs none of this.
        VTLClipStripContent* content = VTLClipStripContent::of(clip.statesContainerViewIfMade());
        if (!content) return;
        content->syncSelectedState(host_.editingState().selectedState().get());
        content->syncHighlightedStates(stateHighlight_->highlightedStates());
        if (stripExpansion_.expanded() && stripExpansion_.expanded() == clip.object())
            content->showIndividualProperties();
    });
    trackColumn_->setBorderMarkParent(scrollView_->viewport());
    // Clicking a track in the column selects its clips through the editing state; the last
    // function lets the column ask for a new layout.
    trackColumn_->setActions({[this] { return host_.isPlaying(); }, [this] { host_.stopPlay(); },
                              [this](int32_t track) { selectAllObjectsOnTrack(track); },
                              [this] { controller_->update(); }});
    // Gives the ruler the controller's starting scale; later changes reach it through
    // setPixelsPerSecond.
    ruler_->setPixelsPerSecond(controller_->pixelsPerSecond());
    layoutChildren();
}

// Cuts the callbacks into this pane before its members go. The child widgets live longer than the
// members, as QWidget's destructor deletes them only afterwards, so the handlers and filters that
// capture this are taken off while everything they use still exists.
SequencerPane::~SequencerPane() {
    scene_->setPartsMadeHandler(nullptr);
    stateHighlight_->setContainer(nullptr);
    // Ends the observations while the ruler and the scene, which their callbacks use, are still
    // there.
    selectedStateObservation_.reset();
    chaptermarkSelection_.reset();
    rulerMenu_.reset();
    if (auto popover = messagePopover_.lock()) popover->close();
    clipEditing_->windowWillClose();
    scrollView_->removeEventFilter(this);
    scrollView_->viewport()->removeEventFilter(this);
    // Empty handlers keep a late scroll or resize of the scroll view from calling into the pane as
    // it goes away.
    scrollView_->setHandlers({});
    // The controller is torn down first, then the scene lets go of its pointer, and only then is
    // the controller deleted, so the scene is not left pointing at a deleted object.
    controller_->tearDown();
    scene_->setSequencerViewController(nullptr);
    controller_.reset();
}

TimelinePaneFactory SequencerPane::factory() {
    return [](CompositionMainWindowController& host) -> std::unique_ptr<TimelinePane> {
        return std::make_unique<SequencerPane>(host);
    };
}

// Switches the pane to a document, or empties it for null. A running clip edit is ended first,
// while document_ and the commands still belong to the old document.
void SequencerPane::setDocument(CompositionDocument* document) {
    clipEditing_->windowWillClose();
    clipMenus_->setDocument(document);
    if (!document) {
        // Without a document the controller is stopped and given an empty one, and what refers to
        // the old document's objects is dropped: the commands, the expanded strip, the highlight
        // and the column's container.
        controller_->tearDown();
        controller_->setDocument({});
        actionCommands_.reset();
        stripExpansion_ = StripExpansion();
        stateHighlight_->setContainer(nullptr);
        trackColumn_->setContainer(nullptr);
        document_ = nullptr;
        // Has to come after document_ is cleared: the ruler asks for the container through
        // document_ and now finds none, so the old flags go.
        ruler_->recacheChapterMarks();
        return;
    }
    // Set before the controller gets the document, because setNumberOfTracks reads the rows from
    // document_ and would otherwise report none.
    document_ = document;
    // The commands are bound to one document by reference, so each document gets its own. The
    // function shows the inspector for a triggered state they report.
    actionCommands_ = std::make_unique<ClipActionCommands>(
        *document, host_.editingState(), [this](const std::shared_ptr<CompositionBaseTriggeredState>& state) {
            showInspectorForTriggeredState(state);
        });
    trackColumn_->setContainer(document->objectsContainer().get());
    controller_->setDocument(
        {document->objectsContainer().get(), &host_.editingState(), document->statistics()});
    // A scale read from the package that reached the window before the pane; later ones come
    // through applyArchivedPixelsPerSecond.
    if (host_.pixelsPerSecond() != 0) controller_->applyArchivedPixelsPerSecond(host_.pixelsPerSecond());
    // Clips learn what can be seen before they come, so only those in view make their parts.
    scene_->setVisibleRect(scrollView_->visibleRect());
    controller_->syncObjects();
    stateHighlight_->setContainer(document->objectsContainer().get());
    ruler_->setCurrentTime(host_.currentTime());
    ruler_->recacheChapterMarks();
}

void SequencerPane::updateSequencerView() {
    controller_->update();
}

void SequencerPane::applyArchivedPixelsPerSecond(double pixelsPerSecond) {
    controller_->applyArchivedPixelsPerSecond(pixelsPerSecond);
}

void SequencerPane::animatedScrollToObjects(const ObjectList& objects) {
    controller_->animatedScrollToObjects(objects);
}

// Scrolls to the clip before the message is shown, so the message has a visible clip to refer to.
// With a state the message is about that state, without one about the whole object; a null object
// does nothing.
void SequencerPane::showEffectCantBeAddedToState(const std::string& effectName,
                                                 const std::shared_ptr<CompositionBaseObject>& object,
                                                 const std::shared_ptr<CompositionBaseState>& state) {
    if (!object) return;
    controller_->animatedScrollToObjects({object});
    if (state)
        controller_->showEffectNameCantBeAddedToState(effectName, *state);
    else
        controller_->showEffectNameCantBeAddedToObject(effectName, *object);
}

void SequencerPane::showEditorForChapterMark(const std::shared_ptr<CompositionChapterMark>& mark) {
    // The flag of a mark made a moment ago may not be there yet.
    ruler_->recacheChapterMarks();
    ruler_->showEditorForChaptermark(mark);
}

void SequencerPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Handles Delete, Backspace and the arrow keys for the clips. Qt first sends ShortcutOverride;
// accepting it makes the same key arrive again as a KeyPress instead of triggering a shortcut, and
// only that second event changes anything.
bool SequencerPane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys with Control, Alt or Meta are left to the window's shortcuts. Shift is not in the list,
    // so Shift with Up still moves the selection up a track.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QWidget::eventFilter(watched, event);
    const bool isDelete = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
    const bool isTrackMove = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    // Left and Right nudge only a selection; without one they are the window's time keys.
    const bool isTimeMove = (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
                            !host_.editingState().selectedObjects().empty();
    if (!isDelete && !isTrackMove && !isTimeMove) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here, so the key comes to the timeline instead of a window shortcut.
        event->accept();
        return true;
    }
    if (isDelete)
        clipEditing_->deleteBackward();
    else if (key->key() == Qt::Key_Left)
        clipEditing_->moveLeft();
    else if (key->key() == Qt::Key_Right)
        clipEditing_->moveRight();
    else if (key->key() == Qt::Key_Up)
        clipEditing_->moveUp();
    else
        clipEditing_->moveDown();
    // The key ends here even if the edit found nothing to change, so the scroll view does not
    // scroll on the arrow keys as well.
    return true;
}

// The column and the scroll view share the same top and height, which keeps the column's rows
// level with the tracks. In a pane smaller than the ruler or the column the remaining size is 0,
// not negative.
void SequencerPane::layoutChildren() {
    const int below = std::max(0, height() - timeRulerHeight);
    ruler_->setGeometry(0, 0, width(), timeRulerHeight);
    trackColumn_->setGeometry(0, timeRulerHeight, trackColumnWidth, below);
    scrollView_->setGeometry(trackColumnWidth, timeRulerHeight, std::max(0, width() - trackColumnWidth),
                             below);
}

void SequencerPane::visibleAreaChanged() {
    // The views are moved first, so the controller reacts to a scroll the scene already knows
    // about.
    followVisibleArea();
    controller_->visibleAreaScrolled();
}

// Reads the visible rectangle once and hands it to all three views, so they cannot differ. The
// ruler needs only its left edge and the column only its top, as each of them scrolls in one
// direction.
void SequencerPane::followVisibleArea(LabelRepaint repaint) {
    const Rect visible = scrollView_->visibleRect();
    scene_->setVisibleRect(visible, repaint);
    ruler_->setVisibleX(visible.minX());
    trackColumn_->setVisibleY(visible.minY());
}

// --- SequencerViews

Rect SequencerPane::visibleRect() const {
    return scrollView_->visibleRect();
}

void SequencerPane::setTimelineFrameSize(Size size) {
    scene_->setTimelineSize(size);
}

void SequencerPane::scrollTo(Point point) {
    scrollView_->scrollTo(point);
}

void SequencerPane::glideToRect(const Rect& rect) {
    scrollView_->glideToRect(rect);
}

void SequencerPane::setUserScrollingLocked(bool locked) {
    scrollView_->setUserScrollingLocked(locked);
    // Locked exactly while the composition plays: clips ignore hover and presses meanwhile.
    scene_->setClipsPlaying(locked);
}

void SequencerPane::setPixelsPerSecond(double pixelsPerSecond) {
    // Only the ruler is told here; the clips ask for the scale through pixelsPerSecond in their
    // context.
    ruler_->setPixelsPerSecond(pixelsPerSecond);
}

void SequencerPane::setRulerCurrentTime(double seconds) {
    ruler_->setCurrentTime(seconds);
}

void SequencerPane::addClip(const std::shared_ptr<CompositionBaseObject>& object) {
    scene_->addClip(object);
}

void SequencerPane::removeClip(const CompositionBaseObject& object) {
    // Compared by address. The expansion is collapsed before the clip goes, so it does not keep
    // naming an object that is no longer in the timeline.
    const bool wasExpanded = stripExpansion_.expanded() == &object;
    if (wasExpanded) stripExpansion_.collapse();
    scene_->removeClip(object);
    // The row it made taller is laid out at its usual height again.
    if (wasExpanded) controller_->update();
}

void SequencerPane::setClipFrame(const CompositionBaseObject& object, const Rect& frame,
                                 Animation animation) {
    // An object without a clip item is passed over without an error; the same holds for the
    // selection, name and dependency changes below.
    if (VTLClipBaseView* item = scene_->clipItemAsIs(object)) item->setFrame(frame, animation);
}

void SequencerPane::setClipSelected(const CompositionBaseObject& object, bool selected) {
    if (VTLClipBaseView* item = scene_->clipItemAsIs(object)) item->setSelected(selected);
}

void SequencerPane::clipNameChanged(const CompositionBaseObject& object) {
    if (VTLClipBaseView* item = scene_->clipItemAsIs(object)) item->syncName();
}

void SequencerPane::clipDependencyChanged(const CompositionBaseObject& object) {
    VTLClipBaseView* item = scene_->clipItemAsIs(object);
    if (!item) return;
    // An object with no owning track counts as independent. The shared pointer keeps the owner
    // alive while the clip is told about it.
    const std::shared_ptr<CompositionBaseObject> owner = object.owningTrack();
    item->setRepresentedObjectIsDependent(owner != nullptr, owner.get());
}

void SequencerPane::redisplayAllClips() {
    scene_->redisplayAllClips();
}

void SequencerPane::redisplayClipsOfTrack(const CompositionBaseObject&) {
    // Clips keep what they drew until asked to draw again, and the pieces of a split clip show the
    // same media: every clip is asked, as the whole timeline was repainted.
    scene_->redisplayAllClips();
}

void SequencerPane::recheckClipTrimmability() {
    scene_->recheckTrimmabilitySoon();
}

void SequencerPane::setNumberOfTracks(int32_t count) {
    std::vector<Rect> rows;
    std::vector<double> lineYs;
    // Tracks for which the geometry gives no row are skipped, so there can be fewer rows than
    // count. Without a document both lists stay empty, which clears the old rows and lines. Each
    // line runs along the bottom of its row: a row from y 40 with height 30 gets its line at 70.
    if (document_ && document_->objectsContainer())
        for (int32_t track = 0; track < count; ++track)
            if (std::optional<Rect> row =
                    SequencerGeometry::rowOfTrack(*document_->objectsContainer(), track)) {
                rows.push_back(*row);
                lineYs.push_back(row->maxY());
            }
    trackColumn_->setRows(std::move(rows));
    scene_->setSeparationLines(lineYs);
}

void SequencerPane::showBorderMark(const CompositionObjectsContainerTrack& track) {
    trackColumn_->showBorderMark(track.trackNumber());
}

void SequencerPane::hideBorderMark(const CompositionObjectsContainerTrack& track) {
    trackColumn_->hideBorderMark(track.trackNumber());
}

void SequencerPane::selectAllObjectsOnTrack(int32_t trackNumber) {
    if (!document_ || !document_->objectsContainer()) return;
    // Looks the track up without creating it, so a click on an empty row adds nothing to the
    // document and leaves the selection as it was. Otherwise the track's clips replace the
    // selection.
    if (auto track = document_->objectsContainer()->trackByNumber(trackNumber, TrackCreation::Never))
        host_.editingState().setSelectedObjects(track->clips());
}

void SequencerPane::toggleStripExpansion(CompositionBaseObject& object) {
    // Values still being typed in the inspector are taken over first, before the rows change, and
    // even when the object turns out to be one that does not expand.
    host_.takeValuesFromInspector();
    if (object.isTransition() || object.isAudioObject()) return;
    // One toggle can both collapse a clip and expand another, and either side may be null;
    // contentOf answers null for that side and it is skipped.
    const StripExpansion::Change change = stripExpansion_.toggle(object);
    auto contentOf = [this](const CompositionBaseObject* changed) -> VTLClipStripContent* {
        VTLClipBaseView* item = changed ? scene_->clipItemAsIs(*changed) : nullptr;
        // A clip that has not made its parts expands as it makes them.
        return item ? VTLClipStripContent::of(item->statesContainerViewIfMade()) : nullptr;
    };
    if (VTLClipStripContent* collapsed = contentOf(change.collapsed)) collapsed->showCondensedAttributes();
    if (VTLClipStripContent* expanded = contentOf(change.expanded)) expanded->showIndividualProperties();
    // The new rows' markers of the states at the playhead.
    stateHighlight_->redoCurrentTimeStateHighlight();
    // The expanded clip's row has another height now, so the controller lays the timeline out
    // again.
    controller_->update();
}

void SequencerPane::showTriggeredStateInspector(const std::shared_ptr<CompositionBaseObject>& object,
                                                const std::shared_ptr<CompositionBaseTriggeredState>& state,
                                                const QRectF& sceneRect) {
    // Only event-triggered states have this popover; a state of another kind, or a missing object,
    // shows nothing.
    auto eventState = std::dynamic_pointer_cast<CompositionEventTriggeredState>(state);
    if (!eventState || !object) return;
    // At most one of these popovers stays open. It is held weakly, so one the user already closed
    // gives null here.
    if (auto previous = triggeredStatePopover_.lock()) previous->close();
    // For an object that is not a track the cast gives null, and both flags passed below are
    // false.
    auto* track = dynamic_cast<CompositionTrackObject*>(object.get());
    QWidget* viewport = scrollView_->viewport();
    messageAnchor_->setFrame(Rect(0, 0, viewport->width(), viewport->height()));
    const Rect visible = scrollView_->visibleRect();
    triggeredStatePopover_ = SequencerTriggeredStateInspectionPopover::present(
        eventState, object, track && track->hasFocusWindowRects(), track && track->hasMouseClicks(),
        Rect{sceneRect.x() - visible.minX(), sceneRect.y() - visible.minY(), sceneRect.width(),
             sceneRect.height()},
        messageAnchor_);
}

void SequencerPane::showInspectorForTriggeredState(
    const std::shared_ptr<CompositionBaseTriggeredState>& state) {
    if (!state || !document_) return;
    for (VTLClipBaseView* clip : scene_->clipItems()) {
        // Looks for the clip whose object owns the state and stops at the first one. If no clip
        // has it, nothing is shown.
        if (!clip->object() || !std::ranges::count(clip->object()->triggeredStates(), state)) continue;
        if (VTLClipTriggeredStripContent* strip =
                VTLClipTriggeredStripContent::of(clip->triggeredStatesContainerView()))
            strip->showInspectorForState(state);
        return;
    }
}

void SequencerPane::syncSelectedStateMarkers() {
    const CompositionBaseState* selected = host_.editingState().selectedState().get();
    // Clips that have not made their strip yet are skipped; the handler set in the constructor
    // marks the selected state when they do. With no selected state, null is passed to each strip.
    for (VTLClipBaseView* clip : scene_->clipItems())
        if (VTLClipStripContent* content = VTLClipStripContent::of(clip->statesContainerViewIfMade()))
            content->syncSelectedState(selected);
}

void SequencerPane::showRulerActionMenu() {
    host_.hideAllMenus();
    // The previous menu is destroyed before a new one is built, even if no new one follows because
    // there is no document or no item.
    rulerMenu_.reset();
    if (!document_) return;
    const std::vector<ClipActionMenuItem> items = rulerActionMenuItems(rulerActionAbilities(*document_));
    auto* window = dynamic_cast<CompositionMainWindow*>(this->window());
    if (items.empty() || !window) return;
    rulerMenu_ = std::make_unique<VTLMenu>(VTLMenuItemSize::Small, VTLMenuOrigin::PointerTop);
    rulerMenu_->setMenuTitle(localizedString(rulerActionMenuTitleKey));
    for (const ClipActionMenuItem& item : items) {
        // Copied, because the menu item's function runs long after the local list of items is
        // gone. It checks document_ again when chosen, as the document may have been closed while
        // the menu was open.
        const ClipAction action = item.action;
        const std::string title = localizedString(item.titleKey);
        rulerMenu_->addItem(
            title, clipActionImage(action),
            [this, action](VTLMenuItem&) {
                if (document_) performRulerAction(*document_, action);
            },
            title);
    }
    QWidget* viewport = scrollView_->viewport();
    // The layer needs its full size before the menu is placed, since the menu's position is given
    // in the layer's coordinates.
    menuLayer_->setFrame(Rect(0, 0, viewport->width(), viewport->height()));
    // Under the playhead handle, at the top of the timeline (the layer's y grows upwards).
    const double handleCentre = ruler_->handle()->x() + ruler_->handle()->width() / 2.0;
    // The mask is set only if the menu was shown, and only afterwards, because it is cut from the
    // menu's final place.
    if (window->showMenu(*rulerMenu_, Point{handleCentre - trackColumnWidth, viewport->height() - 2.0},
                         menuLayer_, menuLayer_, true))
        menuLayer_->showMenuArea();
}

void SequencerPane::showTransientMessage(const std::string& message, Point point, double hideAfterSeconds) {
    QWidget* viewport = scrollView_->viewport();
    messageAnchor_->setFrame(Rect(0, 0, viewport->width(), viewport->height()));
    // The point arrives in scene coordinates: with the visible area starting at x 750, a point at
    // 900 is shown at 150 in the anchor.
    const Rect visible = scrollView_->visibleRect();
    // A new message replaces the one still showing, so they do not pile up.
    if (auto previous = messagePopover_.lock()) previous->close();
    messagePopover_ = VTLGeneralMessagePopover::showMessage(
        message, Point{point.x - visible.minX(), point.y - visible.minY()}, messageAnchor_, hideAfterSeconds);
}

// Opens the renaming popover at the clip's name label. A clip without a label, or a pane without a
// document, opens none.
void SequencerPane::showRenamingPopover(VTLClipBaseContentView& body) {
    VTLClipDescriptionView* label = body.nameView();
    if (!label || !document_ || !document_->objectsContainer()) return;
    QWidget* viewport = scrollView_->viewport();
    messageAnchor_->setFrame(Rect(0, 0, viewport->width(), viewport->height()));
    const Rect visible = scrollView_->visibleRect();
    const QRectF at = label->sceneBoundingRect();
    // Held weakly, so an open popover does not keep a deleted clip alive. When the name is
    // entered, the document is checked again and renameClip gets null if the clip is gone; its
    // Status goes back to the popover.
    std::weak_ptr<CompositionBaseObject> weak = body.sharedObject();
    RenamingRequest request{body.sharedObject()->name(), [this, weak](const std::string& name) -> Status {
                                if (!document_ || !document_->objectsContainer())
                                    return fail("The clip is no longer in the composition.");
                                return renameClip(*document_->objectsContainer(), weak.lock(), name);
                            }};
    openRenamingPopover(std::move(request), messageAnchor_,
                        Rect(at.x() - visible.minX(), at.y() - visible.minY(), at.width(), at.height()));
}

void SequencerPane::startDragSelection(const Rect& rect) {
    scene_->startDragSelection(rect);
}

void SequencerPane::moveDragSelection(const Rect& rect) {
    scene_->moveDragSelection(rect);
}

void SequencerPane::endDragSelection() {
    scene_->endDragSelection();
}

} // namespace vtl
