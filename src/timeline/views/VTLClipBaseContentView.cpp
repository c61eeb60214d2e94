/*
 * Draws the body of a timeline clip and places its labels, trim handles and menu button on it.
 * Presses, drags and menu requests go out through the callbacks of context_, so what a gesture
 * does is decided outside the body. Layout starts from size_ and visible_: placeChildren sets the
 * basic frames and then has repositionNameView shift the labels and the button around transitions.
 * Hovering starts a timer that opens the action menu, and dragged effects and animation groups are
 * checked on entry and applied on drop. While playing_ is set, the hover features and menus stay
 * away.
 */
#include "timeline/views/VTLClipBaseContentView.h"

#include "drawing/views/VTLMenu.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "model/MediaTrackCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/ObjectThumbnail.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/QtBridge.h"
#include "timeline/ClipActionCommands.h"
#include "timeline/ClipActionMenu.h"
#include "timeline/ClipDragGesture.h"
#include "timeline/ClipDrops.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/views/ClipActionMenuLayer.h"
#include "timeline/views/ClipViewSupport.h"
#include "timeline/views/VTLClipDescriptionView.h"
#include "timeline/views/VTLClipFeedbackView.h"
#include "timeline/views/VTLClipTrimmingView.h"
#include "timeline/views/VTLSnapIndicatorView.h"
#include "timeline/views/VTLTimeScaleImageButton.h"

#include <QApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace vtl {

using detail::bodyItemRect;
using detail::clipPointerOf;
using detail::globalPointBelow;
using detail::rectOf;
using detail::selectedControlColor;

namespace {

// The context button's picture: our own action mark, three dots in a ring.
QPixmap contextButtonImage() {
    // Drawn once, at the first call, and shared by the buttons of all bodies. A pixmap needs the
    // running application, so it cannot be a global made at program start.
    static const QPixmap image = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
        painter.setBrush(QColor(0, 0, 0, 90));
        painter.drawEllipse(QRectF(1, 1, 14, 14));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (double x : {4.5, 8.0, 11.5})
            painter.drawEllipse(QPointF(x, 8), 1.2, 1.2);
        return pixmap;
    }();
    return image;
}

} // namespace

// The object must not be null: it is dereferenced for the preview source before the constructor's
// body runs.
VTLClipBaseContentView::VTLClipBaseContentView(const std::shared_ptr<CompositionBaseObject>& object,
                                               const ClipParts& parts, const ClipViewContext& context,
                                               QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , object_(object)
    , parts_(parts)
    , context_(context)
    , preview_(clipPreviewSourceFor(*object)) {
    // Gives paint the exposed part instead of the whole body, so the bitmap made there is only as
    // wide as needed.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    // What the body draws (its bar, fills, preview and tint) is kept as drawn until it asks to be
    // drawn again (its content, look or width changed): repainting the timeline (a resize of the
    // window) draws the kept picture.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // The parts are seen and hit only within the body: on a narrow body the context button would
    // otherwise reach over the neighbouring clip and take its presses.
    setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    setAcceptHoverEvents(true);
    // Presses on a body belong to the clip interaction; without one they start an area selection
    // on the timeline.
    setAcceptedMouseButtons(context_.bodyMouse ? Qt::LeftButton : Qt::NoButton);
    setAcceptDrops(true);
    // Single shot, and stopped and started again by pointerMovedTo: the menu comes once the
    // pointer has rested for the whole delay.
    menuTimer_.setSingleShot(true);
    menuTimer_.setInterval(int(actionMenuDelaySeconds * 1000));
    connect(&menuTimer_, &QTimer::timeout, this, [this] { doShowActionMenuIfNecessary(); });

    if (parts_.contextButton) {
        contextMenuButton_ = new VTLTimeScaleImageButton(this);
        const QPixmap image = contextButtonImage();
        contextMenuButton_->setImage(image);
        contextMenuButton_->setSize(image.size());
        // Settles the button's y for good; updateContextButtonX later changes x and keeps this y.
        contextMenuButton_->setPos(
            bodyItemRect(contextButtonFrame(Size{double(image.width()), double(image.height())})).topLeft());
        contextMenuButton_->setMouseUpTarget([this] { contextMenuButtonMouseUp(); });
        contextMenuButton_->setTargetAction(
            [this](VTLTimeScaleImageButton& button) { showContextMenu(button); });
        // The button starts out faded; hoverEnterEvent brings it in.
        contextMenuButton_->fadeOut();
    }
    // The name label exists on each body, while the second label, the handles and the button
    // depend on parts_ and may be null in the methods below.
    nameView_ = new VTLClipDescriptionView(this);
    nameView_->setAlignment(LabelAlignment::Centred);
    if (parts_.secondLabel) {
        additionalTextInfoView_ = new VTLClipDescriptionView(this);
        additionalTextInfoView_->setAlignment(LabelAlignment::Left);
    }
    // Both handles are made together, so the other methods test the beginning one for both.
    if (parts_.trimHandles) {
        beginningTrimView_ = new VTLClipTrimmingView(true, this);
        endTrimView_ = new VTLClipTrimmingView(false, this);
    }
    syncName();
    if (additionalTextInfoView_) additionalTextInfoView_->setName(object_->languageName());
    // Gives the children their first frames; recheckForTrimmability then works on handles that are
    // already placed.
    placeChildren();
    recheckForTrimmability();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The callback checks this pointer first, so a notification after the body's end does nothing.
    QPointer<VTLClipBaseContentView> self(this);
    // The cast to const void* gives the address of the complete object, whichever base the pointer
    // was of, so that it can match the sender's address. New thumbnails make the kept picture
    // stale, hence the update().
    thumbsObserver_ = ScopedNotificationObserver(
        center, center.addObserver(objectRegeneratedThumbnailsNotification,
                                   dynamic_cast<const void*>(object_.get()), [self](const Notification&) {
                                       if (self) self->update();
                                   }));
}

VTLClipBaseContentView::~VTLClipBaseContentView() {
    menuTimer_.stop();
    // The window must not keep a menu that dies with the body.
    if (currentActionMenu_) {
        // The delegate goes first, so that hiding the menu cannot call vtlMenuWillClose on a body
        // that is being destroyed.
        currentActionMenu_->setDelegate(nullptr);
        if (context_.actionMenuLayer) context_.actionMenuLayer->hideMenu(*currentActionMenu_);
    }
}

void VTLClipBaseContentView::forwardTrimMouse(bool beginning, ClipMousePhase phase,
                                              const GestureEvent& pointer) {
    // The handles report their mouse events here, and the body passes them on with itself as the
    // clip concerned.
    if (context_.trimMouse) context_.trimMouse(*this, beginning, phase, pointer);
}

void VTLClipBaseContentView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // A click on a dependent clip's mark opens its dependency menu.
    if (event->button() == Qt::LeftButton && !playing_ && context_.showDependencyMenu && nameView_ &&
        nameView_->hasAdditionalImage() &&
        nameView_->pointIsInRectForAdditionalImage(nameView_->mapFromScene(event->scenePos()))) {
        // bodyPressed_ stays false on this path, so the moves and the release that follow are not
        // passed to the clip interaction.
        event->accept();
        return context_.showDependencyMenu(*this, event->screenPos());
    }
    // Ignored presses go on to what lies below the body.
    if (!context_.bodyMouse || event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    // Marks that the interaction has been given a Down. Moves, the release and a lost grab are
    // reported only while this is set.
    bodyPressed_ = true;
    context_.bodyMouse(*this, ClipMousePhase::Down, clipPointerOf(*event));
}

void VTLClipBaseContentView::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // The name takes the double click only where its label is visible and under the pointer;
    // elsewhere it counts as a press on the body.
    if (event->button() == Qt::LeftButton && !playing_ && context_.renameObject && nameView_ &&
        nameView_->isVisible() && nameView_->sceneBoundingRect().contains(event->scenePos())) {
        event->accept();
        return context_.renameObject(*this);
    }
    if (!context_.bodyMouse || event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    // Qt sends this event in place of the second press, so the interaction gets its Down from
    // here, with the click count set to 2 to tell it from a single one.
    GestureEvent pointer = clipPointerOf(*event);
    pointer.clickCount = 2;
    context_.bodyMouse(*this, ClipMousePhase::Down, pointer);
}

void VTLClipBaseContentView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!bodyPressed_ || !context_.bodyMouse) return;
    // A move without the left button means that the release never arrived. The interaction hears
    // of a lost grab once, as the flag is cleared before the call.
    if (!(event->buttons() & Qt::LeftButton)) {
        bodyPressed_ = false;
        return context_.bodyMouse(*this, ClipMousePhase::GrabLost, clipPointerOf(*event));
    }
    context_.bodyMouse(*this, ClipMousePhase::Dragged, clipPointerOf(*event));
}

void VTLClipBaseContentView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!bodyPressed_ || !context_.bodyMouse) return;
    // Cleared before the call, because Qt sends UngrabMouse after the release: sceneEvent then
    // finds the flag down and does not report a lost grab on top of the Up.
    bodyPressed_ = false;
    context_.bodyMouse(*this, ClipMousePhase::Up, clipPointerOf(*event));
}

bool VTLClipBaseContentView::sceneEvent(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse && bodyPressed_ && context_.bodyMouse) {
        bodyPressed_ = false;
        // The interaction drops at the position it last saw.
        context_.bodyMouse(*this, ClipMousePhase::GrabLost, {});
    }
    return QGraphicsObject::sceneEvent(event);
}

double VTLClipBaseContentView::pixelsPerSecond() const {
    return context_.pixelsPerSecond ? context_.pixelsPerSecond() : initialPixelsPerSecond;
}

void VTLClipBaseContentView::setWidth(double width) {
    // An unchanged width leaves the children alone and the kept picture valid.
    if (width == size_.width()) return;
    // Before the new width is stored, since the scene has to learn of the old rectangle first.
    prepareGeometryChange();
    size_.setWidth(width);
    placeChildren();
}

void VTLClipBaseContentView::placeChildren() {
    const Rect bounds(0, 0, size_.width(), size_.height());
    // The frames serve for the labels' heights and vertical places; bodyItemRect turns them into
    // the body's own coordinates. Both labels start at x 0 with the full width.
    const ClipTreeFrames frames = clipTreeFrames(Rect(0, 0, size_.width(), 0));
    if (nameView_) {
        nameView_->setSize(QSizeF(size_.width(), frames.nameLabel.height()));
        nameView_->setPos(0, bodyItemRect(frames.nameLabel).y());
    }
    if (additionalTextInfoView_) {
        additionalTextInfoView_->setSize(QSizeF(size_.width(), frames.secondLabel.height()));
        additionalTextInfoView_->setPos(0, bodyItemRect(frames.secondLabel).y());
    }
    if (beginningTrimView_) {
        // Placed 16 wide, then shared by a body narrower than 32, in one step.
        const TrimHandleFrames frames = ownTrimHandleFrames().value_or(
            resizedTrimHandleFrames(bounds, trimHandleFrame(bounds, true), trimHandleFrame(bounds, false)));
        beginningTrimView_->setPos(frames.beginning.minX(), frames.beginning.minY());
        beginningTrimView_->setSize(QSizeF(frames.beginning.width(), frames.beginning.height()));
        endTrimView_->setPos(frames.end.minX(), frames.end.minY());
        endTrimView_->setSize(QSizeF(frames.end.width(), frames.end.height()));
    }
    // Last, because it takes the label frames set above as its starting point.
    repositionNameView();
}

void VTLClipBaseContentView::resizeTrimViews() {
    if (!beginningTrimView_) return;
    const Rect bounds(0, 0, size_.width(), size_.height());
    // The body's own handle frames win where there are any. Otherwise the sharing starts from the
    // frames the handles have now, where placeChildren starts from freshly placed ones.
    const TrimHandleFrames frames = ownTrimHandleFrames().value_or(resizedTrimHandleFrames(
        bounds, rectOf(QRectF(beginningTrimView_->pos(), beginningTrimView_->boundingRect().size())),
        rectOf(QRectF(endTrimView_->pos(), endTrimView_->boundingRect().size()))));
    beginningTrimView_->setPos(frames.beginning.minX(), frames.beginning.minY());
    beginningTrimView_->setSize(QSizeF(frames.beginning.width(), frames.beginning.height()));
    endTrimView_->setPos(frames.end.minX(), frames.end.minY());
    endTrimView_->setSize(QSizeF(frames.end.width(), frames.end.height()));
}

void VTLClipBaseContentView::recheckForTrimmability() {
    if (!beginningTrimView_) return;
    // Worked out anew from the object at each call, so this has to be called again after a change
    // that affects what can be trimmed.
    const TrimHandlesEnabled enabled = parts_.trimHandlesAlwaysDisabled
                                           ? TrimHandlesEnabled{}
                                           : trimHandlesEnabled(clipObjectTraits(*object_));
    beginningTrimView_->setEnabledHandle(enabled.beginning);
    endTrimView_->setEnabledHandle(enabled.end);
    // A transition's blend may have moved (its handles' drag, an undo): handles and marks follow.
    if (ownTrimHandleFrames()) {
        resizeTrimViews();
        update();
    }
}

void VTLClipBaseContentView::repositionNameView() {
    const Rect bounds(0, 0, size_.width(), size_.height());
    // A missing label takes part as an empty rectangle, and its result is skipped in the loop
    // below.
    const auto frameOf = [](const VTLClipDescriptionView* label) {
        return label ? Rect(label->pos().x(), label->pos().y(), label->boundingRect().width(),
                            label->boundingRect().height())
                     : Rect();
    };
    // The overlaps depend on the scale, so the labels need placing again when the zoom changes,
    // even if nothing else does.
    const LabelFrames placed =
        placedLabelFrames(bounds, {frameOf(nameView_), frameOf(additionalTextInfoView_)},
                          transitionOverlaps(*object_, pixelsPerSecond()));
    for (auto [label, frame] :
         {std::pair{nameView_, placed.name}, std::pair{additionalTextInfoView_, placed.second}}) {
        if (!label) continue;
        label->setPos(frame.minX(), frame.minY());
        label->setSize(QSizeF(frame.width(), frame.height()));
        // Set after the move, because the visible part is kept in the label's own coordinates:
        // with the label at x 30, a visible part that starts at x 50 of the body starts at 20 in
        // the label. A null visible_ counts as the whole body being visible.
        label->setVisibleRect(
            label->mapFromParent(visible_.isNull() ? boundingRect() : visible_).boundingRect());
    }
    updateContextButtonX();
}

void VTLClipBaseContentView::updateContextButtonX() {
    // During playback the button is faded out, so its place is left alone.
    if (!contextMenuButton_ || playing_) return;
    const double x = contextButtonX(Rect(0, 0, size_.width(), size_.height()),
                                    rectOf(visible_.isNull() ? boundingRect() : visible_),
                                    transitionOverlaps(*object_, pixelsPerSecond()));
    contextMenuButton_->setPos(x, contextMenuButton_->pos().y());
}

void VTLClipBaseContentView::setVisibleRect(const QRectF& visible, LabelRepaint repaint) {
    // Comes before the menu is hidden, so a repeated call with the same rectangle leaves a shown
    // menu open.
    if (visible == visible_) return;
    visible_ = visible;
    // Scrolling takes a shown action menu away.
    hideActionMenu();
    // The labels get the new rectangle in their own coordinates and are told how to repaint; their
    // frames do not change here.
    for (VTLClipDescriptionView* label : {nameView_, additionalTextInfoView_})
        if (label) label->setVisibleRect(label->mapFromParent(visible).boundingRect(), repaint);
    updateContextButtonX();
}

void VTLClipBaseContentView::syncName() {
    // A context without the frame rate callback counts as not showing rates.
    nameView_->setName(clipLabelText(*object_, context_.showsFrameRates && context_.showsFrameRates()));
}

void VTLClipBaseContentView::showContextMenu(VTLTimeScaleImageButton& button) {
    if (!playing_ && context_.showClipMenu)
        context_.showClipMenu(*this, ClipMenuOrigin::MenuButton, globalPointBelow(button));
}

void VTLClipBaseContentView::setSelectedLook(bool selected) {
    selected_ = selected;
    nameView_->setRepresentedObjectIsSelected(selected);
    // The selection is part of the kept picture, so without this the body would go on showing the
    // old look.
    update();
}

void VTLClipBaseContentView::setObjectIsInTheWay(bool inTheWay) {
    // This method and setObjectWouldSnapTo share one feedback view: the later call replaces what
    // the earlier one showed, and a call with false removes it whichever of the two had put it
    // there. Deleting a null pointer is harmless, so no check is needed.
    delete feedbackView_;
    feedbackView_ = inTheWay ? new VTLClipFeedbackView(size_, Qt::red, this) : nullptr;
}

void VTLClipBaseContentView::setObjectWouldSnapTo(bool wouldSnapTo) {
    // Replaces a red view from setObjectIsInTheWay as well, so the order of the two calls decides
    // what is seen.
    delete feedbackView_;
    feedbackView_ = wouldSnapTo ? new VTLClipFeedbackView(size_, Qt::white, this) : nullptr;
}

void VTLClipBaseContentView::setIsPlaying(bool playing) {
    playing_ = playing;
    // Only the start of playback acts here. When it ends, the button comes back with the next
    // hoverEnterEvent.
    if (!playing) return;
    // A menu that was already due would otherwise still have its timer fire during playback.
    menuTimer_.stop();
    if (contextMenuButton_) contextMenuButton_->fadeOut();
}

void VTLClipBaseContentView::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    if (playing_) return;
    const auto* rectangular = dynamic_cast<const CompositionRectangularObject*>(object_.get());
    if (contextMenuButton_) {
        // An object whose time cannot be set by hand shows no button, and the early return also
        // keeps this entry from scheduling the action menu.
        if (rectangular && rectangular->timeCantManuallyBeSet()) {
            contextMenuButton_->hide();
            return;
        }
        // Undoes an earlier hide(); a hidden item would stay unseen however it is faded.
        contextMenuButton_->show();
        if (contextButtonFitsBody(contextMenuButton_->pos().x(), contextMenuButton_->boundingRect().width(),
                                  size_.width()))
            contextMenuButton_->fadeIn();
    }
    // Entering counts as a move, so a pointer that enters and then rests gets the menu too.
    pointerMovedTo(event->pos());
}

void VTLClipBaseContentView::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    if (playing_) return;
    pointerMovedTo(event->pos());
    // Only while the timeline's window is the active one; the body lies 16 below the clip's top.
    const QGraphicsView* view = scene() && !scene()->views().isEmpty() ? scene()->views().front() : nullptr;
    const MediaTrackCapability* media = object_->asMediaTrack();
    // The scrub time is worked out in the clip's coordinates, so the strip's height is added to y:
    // a pointer at y 10 of the body is at 26 of the clip. In a window that is not active the time
    // is 0, the same value that hoverLeaveEvent sets.
    setThumbScrubTime(view && view->isActiveWindow()
                          ? ClipDragGesture::thumbScrubTime(
                                Point{event->pos().x(), event->pos().y() + clipTriggeredStripHeight},
                                pixelsPerSecond(), media ? media->movieStartTime() : 0)
                          : 0);
}

void VTLClipBaseContentView::setThumbScrubTime(double seconds) {
    // Spares a redrawing of the body for moves that lead to the same time.
    if (seconds == thumbScrubTime_) return;
    thumbScrubTime_ = seconds;
    update();
}

void VTLClipBaseContentView::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    // Before the playback check, so that a scrub time does not stay behind when playback began
    // under the pointer.
    setThumbScrubTime(0);
    if (playing_) return;
    menuTimer_.stop();
    if (contextMenuButton_) contextMenuButton_->fadeOut();
}

void VTLClipBaseContentView::pointerMovedTo(QPointF point) {
    // Each move takes back the waiting menu; the delay starts over below if the new place allows
    // one.
    menuTimer_.stop();
    // Kept for the moment the timer fires, when there is no event to take the position from.
    menuPointer_ = point;
    const Rect beginning =
        beginningTrimView_
            ? rectOf(QRectF(beginningTrimView_->pos(), beginningTrimView_->boundingRect().size()))
            : Rect();
    const Rect end =
        endTrimView_ ? rectOf(QRectF(endTrimView_->pos(), endTrimView_->boundingRect().size())) : Rect();
    // Over a trim handle no menu is scheduled. A body without handles is clear everywhere.
    const bool clear =
        beginningTrimView_ ? pointIsClearOfTrimHandles(Point{point.x(), point.y()}, beginning, end) : true;
    if (clear && clipMayScheduleActionMenu(*object_)) menuTimer_.start();
}

// --- Hover action menu

void VTLClipBaseContentView::doShowActionMenuIfNecessary() {
    ClipActionMenuLayer* layer = context_.actionMenuLayer;
    // Asked again when the timer fires, because playback, another menu or a sheet may have begun
    // since the pointer came to rest.
    if (!layer || playing_ || currentActionMenu_ || layer->windowHasSheet()) return;
    // Before the plan is made: values still waiting in the inspector can change the object that
    // the plan is read from.
    if (context_.takeValuesFromInspector) context_.takeValuesFromInspector();
    ClipActionMenuSituation situation;
    situation.windowHasMenuOpen = layer->windowHasMenuOpen();
    situation.currentTime = layer->currentTime();
    situation.pixelsPerSecond = pixelsPerSecond();
    situation.pointer = Point{menuPointer_.x(), menuPointer_.y()};
    situation.bodyBounds = Rect(0, 0, size_.width(), size_.height());
    situation.visibleInBody = rectOf(visible_.isNull() ? boundingRect() : visible_);
    const std::optional<ClipActionMenuPlan> plan =
        clipActionMenuPlan(*object_, situation, layer->actionCommands());
    // Without a plan nothing is shown, and the next pointer move may schedule another try.
    if (!plan) return;

    auto menu = std::make_unique<VTLMenu>(VTLMenuItemSize::Small, plan->origin == ActionMenuOrigin::Right
                                                                      ? VTLMenuOrigin::PointerRight
                                                                      : VTLMenuOrigin::PointerLeft);
    // Items hold their object weakly and find the commands when chosen: an undo may have taken
    // the object, or the document, away in between.
    const std::weak_ptr<CompositionBaseObject> weakObject = object_;
    const QPointer<ClipActionMenuLayer> weakLayer = layer;
    // The action is copied into each closure, because the plan is a local that is gone when the
    // item is chosen.
    for (const ClipActionMenuItem& item : plan->items) {
        const std::string title = localizedString(item.titleKey);
        menu->addItem(
            title, clipActionImage(item.action),
            [weakObject, weakLayer, action = item.action](VTLMenuItem&) {
                const std::shared_ptr<CompositionBaseObject> object = weakObject.lock();
                ClipActionCommands* commands = weakLayer ? weakLayer->actionCommands() : nullptr;
                if (object && commands) commands->perform(action, object);
            },
            title, weakObject);
    }
    // Set before the menu is shown, so that its closing is reported to the body from the start.
    menu->setDelegate(this);
    // Stored before showMenu, so that vtlMenuWillClose can recognise the menu if it closes at
    // once. If the layer does not show it, it is let go again; otherwise the pointer would block
    // later menus.
    currentActionMenu_ = std::move(menu);
    if (!layer->showMenu(*currentActionMenu_, mapToScene(QPointF(plan->point.x, plan->point.y))))
        currentActionMenu_.reset();
}

void VTLClipBaseContentView::hideActionMenu() {
    // The pointer is not cleared in this method; vtlMenuWillClose takes the menu out of it when
    // the close is under way.
    if (!currentActionMenu_) return;
    if (context_.actionMenuLayer)
        context_.actionMenuLayer->hideMenu(*currentActionMenu_);
    else
        currentActionMenu_->closeMenu();
}

void VTLClipBaseContentView::closeMenu(VTLMenu& menu) {
    // Goes through the layer where there is one, so that the layer takes part in the closing.
    if (context_.actionMenuLayer)
        context_.actionMenuLayer->hideMenu(menu);
    else
        menu.closeMenu();
}

void VTLClipBaseContentView::vtlMenuWillClose(VTLMenu& menu) {
    // The layer hears of each closing menu, while the ownership below concerns only the body's
    // current one.
    if (context_.actionMenuLayer) context_.actionMenuLayer->menuWillClose(menu);
    if (&menu != currentActionMenu_.get()) return;
    // The menu is still running its close; it goes once the bubble has faded.
    closingActionMenu_ = std::move(currentActionMenu_);
    // The fade's length in milliseconds plus 100 to spare. With the body as the timer's context,
    // the call is dropped if the body goes first.
    QTimer::singleShot(int(View::defaultAnimationDurationSeconds * 1000) + 100, this,
                       [this] { closingActionMenu_.reset(); });
}

void VTLClipBaseContentView::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    // Accepted before the playback check, so a right click during playback ends here and opens
    // nothing on the items below.
    event->accept();
    if (playing_) return;
    // Edits waiting in the inspector go into the document before any menu acts on it.
    if (context_.showClipMenu)
        context_.showClipMenu(*this, ClipMenuOrigin::RightClick, event->screenPos());
    else if (context_.takeValuesFromInspector)
        context_.takeValuesFromInspector();
}

// --- Drops of effects and animation groups

bool VTLClipBaseContentView::isAudioTrack() const {
    return preview_->isAudioTrack();
}

double VTLClipBaseContentView::globalTimeAtX(double x) const {
    // x counts from the body's left edge, so the object's start is added to reach the time on the
    // whole timeline.
    return object_->snapStartTime() + clipDropTime(x, pixelsPerSecond());
}

namespace {

std::vector<std::string> offeredTypes(const QMimeData& mime) {
    std::vector<std::string> types;
    for (const QString& format : mime.formats())
        types.push_back(format.toStdString());
    return types;
}

std::vector<std::uint8_t> payloadOf(const QMimeData& mime, const char* type) {
    // A type that the drag does not offer gives empty bytes, not an error.
    const QByteArray bytes = mime.data(QString::fromLatin1(type));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

const char* effectDragType(ClipDropKind kind) {
    // Meant for the two effect kinds. Any other kind would come out as audio, so the callers sort
    // out animation groups first.
    return kind == ClipDropKind::VideoEffect ? videoEffectDragType : audioEffectDragType;
}

} // namespace

void VTLClipBaseContentView::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    const std::optional<ClipDropKind> kind =
        mime ? clipDropKind(offeredTypes(*mime), isAudioTrack()) : std::nullopt;
    // An item that ignores the entry gets no drag moves and no drop from Qt, so unsuitable data is
    // turned away once, here.
    if (!kind) return event->ignore();
    // Animation groups pass on their type alone. An effect is read already now, because whether it
    // fits depends on the effect itself and on the time under the pointer.
    if (*kind != ClipDropKind::AnimationGroup) {
        const auto effect =
            readEffectPayload(payloadOf(*mime, effectDragType(*kind)), context_.isKnownEffect);
        if (!effect) return event->ignore();
        if (!object_->canAddEffectAtTime(*effect, globalTimeAtX(event->pos().x()))) {
            if (context_.showEffectCannotBeAdded)
                context_.showEffectCannotBeAdded(*effect->find("name")->stringValue(), *object_);
            return event->ignore();
        }
    }
    // An indicator left from an earlier entry goes first, so at most one is shown.
    delete dragDropTimeFeedbackView_;
    dragDropTimeFeedbackView_ = new VTLSnapIndicatorView(size_.height(), this);
    dragDropTimeFeedbackView_->setPos(event->pos().x(), 0);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTLClipBaseContentView::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    if (dragDropTimeFeedbackView_) dragDropTimeFeedbackView_->setPos(event->pos().x(), 0);
    // Moves arrive only after an accepted entry, so the data is not examined again; the time that
    // counts is the one at the drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTLClipBaseContentView::dragLeaveEvent(QGraphicsSceneDragDropEvent*) {
    delete dragDropTimeFeedbackView_;
    dragDropTimeFeedbackView_ = nullptr;
}

// Each drop is one undo step, and counts as performed only when the object took it.
void VTLClipBaseContentView::dropEvent(QGraphicsSceneDragDropEvent* event) {
    // Qt sends a drop in place of the leave event, so the indicator has to be removed here as
    // well.
    delete dragDropTimeFeedbackView_;
    dragDropTimeFeedbackView_ = nullptr;
    const QMimeData* mime = event->mimeData();
    // The entry stores no kind, so it is worked out again from the same data.
    const std::optional<ClipDropKind> kind =
        mime ? clipDropKind(offeredTypes(*mime), isAudioTrack()) : std::nullopt;
    if (!kind) return event->ignore();
    const char* type = *kind == ClipDropKind::AnimationGroup ? animationGroupDragType : effectDragType(*kind);
    const bool performed = dropOnClip(object_, *kind, payloadOf(*mime, type), globalTimeAtX(event->pos().x()),
                                      pixelsPerSecond(), context_.isKnownEffect);
    if (!performed) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTLClipBaseContentView::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // Without an option the whole body counts as exposed.
    const QRectF exposed = (option ? option->exposedRect : boundingRect()).intersected(boundingRect());
    if (exposed.isEmpty() || size_.width() <= 0) return;
    // Counts the drawings that really take place; repaints served from the item's cache do not
    // reach this line.
    ++bodyDrawings_;
    paintBody(*painter, exposed);
}

void VTLClipBaseContentView::paintBody(QPainter& painter, const QRectF& exposed) {
    // Widened to whole pixels: an exposed part from 10.3 to 50.6 on a body 200 wide gives x0 10,
    // x1 51 and a bitmap 41 wide.
    const double x0 = std::floor(exposed.left());
    const double x1 = std::min(size_.width(), std::ceil(exposed.right()));
    const int width = int(x1 - x0);
    if (width <= 0) return;
    auto context = GraphicsContext::createBitmapContext(width, int(size_.height()));
    // Without a bitmap nothing is drawn in this pass.
    if (!context) return;
    // Lets the painter below work in the body's coordinates: x 10 of the body lands in column 0 of
    // the bitmap when x0 is 10.
    context->translateCTM(-x0, 0);
    ClipPaintRequest request;
    // The bounds are the whole body and the rectangle is the exposed slice, so content is placed
    // by the full width however little of it is drawn.
    request.bounds = Rect(0, 0, size_.width(), size_.height());
    request.rect = Rect(x0, 0, x1 - x0, size_.height());
    request.selected = selected_;
    request.pixelsPerSecond = pixelsPerSecond();
    request.thumbScrubTime = thumbScrubTime_;
    const QColor highlight = selectedControlColor();
    request.selectedControlColor = Color::deviceRGB(highlight.redF(), highlight.greenF(), highlight.blueF());
    ClipContentPainter::paint(*context, request, *preview_);
    // Put back at x0, which undoes the shift above. The bitmap is held until the drawing is done.
    if (const BitmapRef bitmap = context->makeImage()) painter.drawImage(QPointF(x0, 0), qt::wrap(*bitmap));
}

} // namespace vtl
