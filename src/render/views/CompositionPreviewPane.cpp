/*
 * Connects the canvas view to the document and editing state it shows, and drives playback from a
 * timer. setDocument only stores a new document; installObservers must follow to observe its
 * container and hand that to the view. Changes then redraw the view while it is not playing, and a
 * change of the playing key starts or stops the timer. During playback each timeout asks the clock
 * for a time, sets it on the host and has the view show the frame, while drawn frames feed the
 * rate reported to the host.
 */
#include "render/views/CompositionPreviewPane.h"

#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "mainwindow/PreviewPaneHost.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "render/views/PreviewView.h"
#include "render/views/PreviewViewContainerView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace vtl {

namespace {

// Container keys whose change can move or resize the canvas.
const char* const containerKeys[] = {"disabledTracks", "previewRenderMode", "objects",
                                     "canvasSize",     "backgroundColor1",  "backgroundColor2",
                                     "backgroundKind", "backgroundReflects"};

} // namespace

std::unique_ptr<PreviewPane> makeCompositionPreviewPane(PreviewPaneHost& host) {
    return std::make_unique<CompositionPreviewPane>(host);
}

CompositionPreviewPane::CompositionPreviewPane(PreviewPaneHost& host, PlaybackClock::NanosecondsSource now)
    : host_(host)
    , clock_(std::move(now))
    , timer_(std::make_unique<QTimer>()) {
    auto* view = new PreviewView(host_);
    containerView_ = new PreviewViewContainerView(view);
    view_ = view;
    // Called for frames drawn while editing as well as playing; the clock counts both.
    view_->setFrameDrawnHandler([this] { frameDrawn(); });
    view_->setDocumentCommands(
        [this](CanvasDocumentCommand command) {
            // The host takes a flag rather than the command: true for Copy, false for any other
            // command.
            return host_.canRemoveOrCopySelection(command == CanvasDocumentCommand::Copy);
        },
        [this](CanvasDocumentCommand command) {
            host_.removeOrCopySelection(command == CanvasDocumentCommand::Copy);
        });
    // Qt's default coarse timers may be off by about 5 percent, which would make the frame pace
    // uneven.
    timer_->setTimerType(Qt::PreciseTimer);
}

CompositionPreviewPane::~CompositionPreviewPane() {
    // No tick may reach a pane or a view that is going away.
    timer_->stop();
    QObject::disconnect(tickConnection_);
    clock_.stop();
    // Comes while the view still exists, because it goes through stopPlaying, which tells the view
    // that playback is over.
    removeAllBindings();
    // The handler captures this pane, so it is taken off before the views go.
    if (view_) view_->setFrameDrawnHandler({});
    delete containerView_.data();
}

QWidget* CompositionPreviewPane::widget() {
    return containerView_;
}

PreviewView* CompositionPreviewPane::previewView() const {
    return view_;
}

PreviewViewContainerView* CompositionPreviewPane::containerView() const {
    return containerView_;
}

void CompositionPreviewPane::setDocument(CompositionDocument* document) {
    if (document == document_) return;
    // Runs before the switch, so the playback ends while the old document is still set.
    stopPlaying();
    document_ = document;
    // Detached: nothing of the old document stays observed or shown.
    if (!document_) {
        // Before the container is released, since the tokens have to be removed from that very
        // container.
        removeAllBindings();
        container_.reset();
        if (view_) view_->setObjectsContainer(nullptr);
    }
}

void CompositionPreviewPane::installObservers() {
    if (!document_ || !document_->objectsContainer()) return;
    // A second call replaces the subscriptions instead of doubling them. It also ends a running
    // playback, as removeAllBindings does.
    if (observing_) removeAllBindings();
    // Kept in a member so that the observers are later removed from the object they were added to,
    // whatever container the document returns by then.
    container_ = document_->objectsContainer();
    observing_ = true;

    EditingState& state = host_.editingState();
    // Only the change matters; a value some keys cannot give.
    const auto options = KeyValueObservingOptions::none;
    editingTokens_.push_back(state.addObserver(EditingState::currentTimeKey, options, this,
                                               [this](const KeyValueChange&) { editingStateChanged(); }));
    editingTokens_.push_back(state.addObserver(EditingState::selectedObjectsKey, options, this,
                                               [this](const KeyValueChange&) { editingStateChanged(); }));
    editingTokens_.push_back(state.addObserver(EditingState::isPlayingKey, options, this,
                                               [this](const KeyValueChange&) { playingChanged(); }));
    // These tokens have a list of their own because they belong to the container, not to the
    // editing state.
    for (const char* key : containerKeys)
        containerTokens_.push_back(container_->addObserver(
            key, options, this, [this](const KeyValueChange&) { containerChanged(); }));

    NotificationCenter& center = NotificationCenter::defaultCenter();
    notifications_.emplace_back(center, center.addObserver(objectChangedNotificationName, container_.get(),
                                                           [this](const Notification&) {
                                                               // Skipped during playback, where the next tick shows
                                                               // a new frame anyway.
                                                               if (view_ && !view_->isPlaying())
                                                                   view_->setNeedsDisplay();
                                                           }));
    // An undo or redo may restore values no object reports as changed (the composition's own, a
    // keyframe list put back): the canvas draws again after each.
    if (UndoManager* undo = document_->undoManager()) {
        for (const char* name :
             {UndoManager::didUndoChangeNotification, UndoManager::didRedoChangeNotification})
            notifications_.emplace_back(center, center.addObserver(name, undo, [this](const Notification&) {
                if (view_ && !view_->isPlaying()) view_->contentRestored();
            }));
    }
    notifications_.emplace_back(center, center.addObserver(effectWillBeDeletedNotification, container_.get(),
                                                           [this](const Notification&) {
                                                               // Unlike the redraws above, this one also acts
                                                               // during playback, so the view's effect editing is
                                                               // reset in either mode.
                                                               if (!view_) return;
                                                               view_->resetEffectEditing();
                                                               view_->setNeedsDisplay();
                                                           }));

    // The view receives the container on every call, also when it is the same one, and the layout
    // is then told that its bounds may have changed.
    if (view_) view_->setObjectsContainer(container_);
    if (containerView_) containerView_->noteCenterViewBoundsChanged(true);
}

void CompositionPreviewPane::removeAllBindings() {
    // Without the playing observer nothing here would hear of a later stop, so playback ends
    // first.
    stopPlaying();
    notifications_.clear();
    EditingState& state = host_.editingState();
    for (ObservableObject::Token token : editingTokens_)
        state.removeObserver(token);
    editingTokens_.clear();
    // The container is null until the first installObservers and after a detach; there are no
    // tokens to remove then. Lists are emptied below, so a repeated call removes nothing twice.
    if (container_)
        for (ObservableObject::Token token : containerTokens_)
            container_->removeObserver(token);
    containerTokens_.clear();
    observing_ = false;
}

void CompositionPreviewPane::contentViewDidAddToSuperView() {
    if (containerView_) containerView_->noteCenterViewBoundsChanged(true);
}

void CompositionPreviewPane::updatePreviewView() {
    if (view_) view_->setNeedsDisplay();
}

double CompositionPreviewPane::zoomFactor() const {
    // 0 stands for fitting in the layout, so a pane without its view answers as if fitted.
    return containerView_ ? containerView_->zoomFactor() : 0.0;
}

void CompositionPreviewPane::setZoomFactor(double factor) {
    if (containerView_) containerView_->setZoomFactor(factor);
}

void CompositionPreviewPane::redoZoomAfterBackingScalingChanged() {
    if (containerView_) containerView_->backingScalingChanged();
}

Size CompositionPreviewPane::actualCanvasPixelSize() const {
    if (!view_) return Size{};
    // This is the size of the view widget in Qt's device-independent units, not of the document's
    // canvas. It is zero once the view is gone.
    return Size{double(view_->width()), double(view_->height())};
}

Point CompositionPreviewPane::canvasOffsetInDisplayCoordinates() const {
    if (!view_) return Point{};
    return Point{double(view_->displayOffsetX()), double(view_->displayOffsetY())};
}

void CompositionPreviewPane::setDisplayAndDragMode(int mode) {
    if (view_) view_->setDisplayAndDragMode(mode);
}

void CompositionPreviewPane::setCurrentlyEditingEffectName(const std::string& effectName) {
    if (view_) view_->setCurrentlyEditingEffectName(effectName);
}

std::vector<double> CompositionPreviewPane::horizontalGuides() const {
    return view_ ? view_->horizontalHelperLines() : std::vector<double>{};
}

void CompositionPreviewPane::setHorizontalGuides(const std::vector<double>& guides) {
    if (view_) view_->setHorizontalHelperLines(guides);
}

std::vector<double> CompositionPreviewPane::verticalGuides() const {
    return view_ ? view_->verticalHelperLines() : std::vector<double>{};
}

void CompositionPreviewPane::setVerticalGuides(const std::vector<double>& guides) {
    if (view_) view_->setVerticalHelperLines(guides);
}

bool CompositionPreviewPane::helperLinesShowing() const {
    // Without a view the helper lines count as showing, while the guide lists above come back
    // empty.
    return view_ ? view_->helperLinesShowing() : true;
}

void CompositionPreviewPane::setHelperLinesShowing(bool showing) {
    if (view_) view_->setHelperLinesShowing(showing);
}

bool CompositionPreviewPane::frameTimerIsActive() const {
    return timer_->isActive();
}

void CompositionPreviewPane::playingChanged() {
    // Read from the state because the observers are registered without values in the change.
    if (host_.editingState().isPlaying())
        startPlaying();
    else
        stopPlaying();
}

void CompositionPreviewPane::startPlaying() {
    const EditingState& state = host_.editingState();
    // The clock starts first, since the tick connection below captures the generation it returns.
    // A timeout belonging to an earlier playback then carries an old number and is answered as
    // stale.
    const std::uint64_t generation = clock_.start(state.currentTime(), state.maxTime());
    if (view_) view_->setPlaying(true);
    // A start while already playing would otherwise leave two connections, and each timeout would
    // fire twice.
    QObject::disconnect(tickConnection_);
    tickConnection_ = QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(),
                                       [this, generation] { frameTimerFired(generation); });
    QScreen* screen = view_ ? view_->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all the rate of 0 falls back to 60 Hz, a 16 ms interval. Starting a timer
    // that is already active restarts it with the new interval.
    timer_->start(PlaybackClock::frameIntervalMs(screen ? screen->refreshRate() : 0.0));
}

// May be called when nothing plays: the timer and the clock then stay as they are, and the view is
// just told again that it is not playing.
void CompositionPreviewPane::stopPlaying() {
    timer_->stop();
    QObject::disconnect(tickConnection_);
    clock_.stop();
    if (view_) view_->setPlaying(false);
}

void CompositionPreviewPane::frameTimerFired(std::uint64_t generation) {
    const PlaybackClock::Tick tick = clock_.tick(generation);
    switch (tick.kind) {
    case PlaybackClock::Tick::Kind::Stale:
        return;
    case PlaybackClock::Tick::Kind::End:
        // The clock stopped itself, so this is the only stop it asks for.
        timer_->stop();
        // The view is not told here; its playing mode ends in stopPlaying, which runs when the
        // editing state's playing key changes.
        host_.stopPlay();
        return;
    case PlaybackClock::Tick::Kind::Frame:
        // If this changes the observed current time, editingStateChanged returns at once because
        // the view is playing, so the selection is not rebuilt for each frame.
        host_.setCurrentTimeFromPlayback(tick.time);
        // The host may have stopped playback meanwhile.
        if (clock_.generation() != generation || !clock_.isRunning()) return;
        if (view_) {
            // The frame drawn now reaches the screen at the next tick: it shows the time it will
            // be then, as the clock counts it; the last one before the end shows its own time.
            const double aheadSeconds = timer_->interval() / 1000.0;
            // With a 16 ms interval, a tick at 2.000 asks for the picture of 2.016, to be shown
            // 0.016 s from now. If the end were at 2.010, the frame would be that of 2.000
            // instead.
            const double frameTime = tick.time + aheadSeconds;
            if (frameTime < clock_.maxTime())
                view_->showPlaybackFrame(frameTime, aheadSeconds);
            else
                view_->showPlaybackFrame(tick.time);
        }
        return;
    }
}

void CompositionPreviewPane::editingStateChanged() {
    // Playback changes the time at each tick; the editing handles are brought up to date only
    // outside it.
    if (!view_ || view_->isPlaying()) return;
    view_->resetEffectEditing();
    // New records and snapping candidates for the selection at the new time.
    view_->selectedObjectsChanged();
}

void CompositionPreviewPane::containerChanged() {
    if (!view_ || view_->isPlaying()) return;
    // The layout is told first, since these keys can change the canvas size, and the content is
    // drawn again after it.
    if (containerView_) containerView_->noteCenterViewBoundsChanged(true);
    view_->contentRestored();
}

void CompositionPreviewPane::frameDrawn() {
    // Holds a value at most once in ten frames, so the host is not called for each one.
    const std::optional<double> framesPerSecond = clock_.countFrame();
    if (!framesPerSecond) return;
    // Reported after the frame, not from inside its paint.
    const double rate = *framesPerSecond;
    // The timer serves as the context object: it goes away with the pane, and Qt then discards
    // calls still queued for it, so the captured this is not used afterwards. The rate is captured
    // by value because the local is gone by the time the call runs.
    QMetaObject::invokeMethod(
        timer_.get(), [this, rate] { host_.setPlaybackFPS(rate); }, Qt::QueuedConnection);
}

} // namespace vtl
