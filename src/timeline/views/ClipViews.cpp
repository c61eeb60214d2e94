/*
 * Builds and runs the tree of graphics items that shows one clip on the timeline: a root that
 * holds a strip for triggered states, a body and, for some objects, a keyframe strip. The root
 * takes frames in timeline coordinates, applies, glides or postpones them, and then lays out its
 * parts and tells them which piece is visible. The body places its labels, trim handles and
 * button, paints through a bitmap and opens the hover menu. Pointer events travel from a trim
 * handle to the body and on to the callbacks of the shared context. Positions must be set before
 * visible rectangles, which are computed from them.
 */
#include "timeline/views/ClipViews.h"

#include "drawing/views/VTLMenu.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "model/MediaTrackCapability.h"
#include "model/ShownName.h"
#include "model/TransitionCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTransition.h"
#include "objects/ObjectThumbnail.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/QtBridge.h"
#include "timeline/ClipActionCommands.h"
#include "timeline/ClipActionMenu.h"
#include "timeline/ClipDragGesture.h"
#include "timeline/ClipDrops.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/TransitionClipRules.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/views/ClipActionMenuLayer.h"
#include "timeline/views/ClipStripViews.h"
#include "timeline/views/TriggeredStripViews.h"
#include "timeline/views/VTLSnapIndicatorView.h"
#include "timeline/views/VTLTimeScaleImageButton.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace vtl {

namespace {

// Length of a trim handle's fade. Each fade runs this long whatever distance is left, so one that
// turns back at 0.4 still takes 250 ms to reach 0.
constexpr int kFadeMilliseconds = 250;

// The scene is in timeline coordinates; Ctrl plays the command key.
GestureEvent clipPointerOf(const QGraphicsSceneMouseEvent& event) {
    // The scene position is used, not the item's own, so a clip that moves under the pointer
    // during a drag doesn't shift the reading. The click count keeps its default here; the
    // double-click handler sets it to 2 itself.
    GestureEvent pointer;
    pointer.location = Point{event.scenePos().x(), event.scenePos().y()};
    pointer.command = (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    pointer.shift = (event.modifiers() & Qt::ShiftModifier) != 0;
    return pointer;
}
// Tops of the three stacked parts, counted down from the root's top edge. Each begins where the
// one above ends, so a change of a strip's or the body's height moves whatever lies below it.
constexpr double kTriggeredStripTop = 0;
constexpr double kBodyTop = kClipTriggeredStripHeight;
constexpr double kStatesStripTop = kClipTriggeredStripHeight + kClipBodyHeight;
// How far beyond the visible part clips are still kept in place, so a short scroll finds them there.
constexpr double kPlacementMargin = 200;

QColor selectedControlColor() {
    // The Active group is named outright, so selected clips keep their full colour when the window
    // is in the background, where the palette's current group could give a paler one.
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QRectF qRect(const Rect& r) {
    return QRectF(r.minX(), r.minY(), r.width(), r.height());
}

Rect rectOf(const QRectF& r) {
    return Rect(r.x(), r.y(), r.width(), r.height());
}

// A rectangle of the body's unflipped coordinates in the body's item coordinates.
QRectF bodyItemRect(const Rect& r) {
    // Only y turns over; x and the size stay. In a body 100 high, a rectangle with minY 10 and
    // height 20 reaches from 10 to 30 above the bottom, so its top in item coordinates is 100 - 10
    // - 20 = 70.
    return QRectF(r.minX(), kClipBodyHeight - r.minY() - r.height(), r.width(), r.height());
}

QFont clipLabelFont() {
    // Measuring and drawing both start from this font. If one of them used another, the text would
    // no longer fit the cached image or the width it was placed with.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

// The context button's picture: our own action mark, three dots in a ring.
QPixmap contextButtonImage() {
    // Drawn at the first call and shared by the buttons after that. It can't be a plain global,
    // because a QPixmap needs the running application. The dots sit 3.5 apart around the centre of
    // the 16 pixel picture.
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

// The dependency mark of a clip that belongs to another track: two linked rings.
QImage trackAssociationImage() {
    // The picture is made once; copies of a QImage share its pixels, so a label that keeps one
    // costs next to nothing. The rings span x 1 to 8 and 6 to 13, and the overlap from 6 to 8
    // makes them look linked.
    static const QImage image = [] {
        QImage picture(14, 10, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawEllipse(QRectF(1, 2, 7, 6));
        painter.drawEllipse(QRectF(6, 2, 7, 6));
        return picture;
    }();
    return image;
}

} // namespace

// --- Strips

VTLClipStatesContainerView::VTLClipStatesContainerView(QGraphicsItem* parent)
    : QGraphicsObject(parent) {
    // Empty until the strips' own work fills them: never asked to paint.
    setFlag(QGraphicsItem::ItemHasNoContents);
    // With no accepted buttons, a press on the container's empty area goes on to the item beneath
    // it.
    setAcceptedMouseButtons(Qt::NoButton);
}

// The scene must hear of the change while the old size still holds, or its index keeps stale
// bounds; the other setSize methods follow the same order. The signal comes last, so a listener
// that reads the size gets the new one. An equal size emits nothing.
void VTLClipStatesContainerView::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
    emit sizeChanged(size);
}

// --- Feedback overlay

VTLClipFeedbackView::VTLClipFeedbackView(QSizeF size, QColor color, QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , size_(size)
    , color_(color) {
    setAcceptedMouseButtons(Qt::NoButton);
    // Starts invisible, as the pulse does, so the overlay doesn't flash at full strength before
    // the animation's first step.
    setOpacity(0);
    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setEndValue(0.0);
    pulse_->setDuration(800); // 0.4 s each way
    pulse_->setEasingCurve(QEasingCurve::InOutQuad);
    // Loops without end. Nothing stops it but the overlay's own deletion, which takes the
    // animation with it as its child.
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOpacity(v.toDouble()); });
    pulse_->start();
}

void VTLClipFeedbackView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->fillRect(boundingRect(), color_);
}

// --- Label

VTLClipDescriptionView::VTLClipDescriptionView(QGraphicsItem* parent)
    : QGraphicsObject(parent) {
    // Presses pass through to the body, which itself asks whether they hit the label's extra
    // image.
    setAcceptedMouseButtons(Qt::NoButton);
}

void VTLClipDescriptionView::setName(const std::string& name) {
    // An unchanged name is skipped only if its image exists already. An empty name needs none,
    // since paint returns before it would use the cache.
    if (name == name_ && (!cache_.isNull() || name.empty())) return;
    name_ = name;
    recache();
    update();
}

void VTLClipDescriptionView::setAdditionalImageToDraw(const QImage& image, const std::string& tooltip) {
    additionalImage_ = image;
    additionalImageTooltip_ = image.isNull() && tooltip.empty() ? std::string() : tooltip;
    // Paint sets this rectangle and leaves it alone when there is no image. Without the reset, the
    // place of the removed image would go on answering hit tests.
    if (image.isNull()) additionalImageRect_ = QRectF();
    // Hover events are needed just to switch the tooltip on and off, so a label without one
    // doesn't ask for them. The item's tooltip starts out empty until a hover move finds the
    // pointer on the image.
    setAcceptHoverEvents(!additionalImageTooltip_.empty());
    setToolTip(QString());
    update();
}

void VTLClipDescriptionView::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    // An item has a single tooltip for its whole area, but the text belongs to the image alone. It
    // is therefore set again at each move: the text over the image, empty elsewhere.
    setToolTip(QString::fromStdString(tooltipAt(event->pos())));
    QGraphicsObject::hoverMoveEvent(event);
}

std::string VTLClipDescriptionView::tooltipAt(QPointF point) const {
    return pointIsInRectForAdditionalImage(point) ? additionalImageTooltip_ : std::string();
}

void VTLClipDescriptionView::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
}

void VTLClipDescriptionView::setAlignment(LabelAlignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    recache();
    update();
}

void VTLClipDescriptionView::setRepresentedObjectIsSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void VTLClipDescriptionView::setVisibleRect(const QRectF& visible) {
    // Repaints only if the visible part of the label itself changes. For a label 100 wide, a move
    // of the visible range from -50..500 to -80..470 leaves 0..100 in both cases, so nothing is
    // redrawn. The new rectangle is stored all the same, because a later comparison or paint works
    // from it.
    const QRectF shown = boundingRect().intersected(visible);
    if (visibleKnown_ && shown == boundingRect().intersected(visible_)) {
        visible_ = visible;
        return;
    }
    visible_ = visible;
    // Until the first call, paint treats the whole label as visible. The flag makes that first
    // call go through even if the clipped parts happen to agree.
    visibleKnown_ = true;
    update();
}

QSizeF VTLClipDescriptionView::textSize() const {
    // Qt's default size is -1 by -1, not 0 by 0, so an empty name yields a negative width and
    // height here.
    if (name_.empty()) return {};
    const QFontMetricsF metrics(clipLabelFont());
    return QSizeF(metrics.horizontalAdvance(QString::fromStdString(name_)), metrics.height());
}

// The normal look (white text) is drawn once into an image; greyscale antialiasing keeps it crisp
// on any background.
void VTLClipDescriptionView::recache() {
    ++cacheBuilds_;
    cachedTextSize_ = textSize();
    const std::optional<Size> size =
        cachedLabelImageSize(Size{cachedTextSize_.width(), cachedTextSize_.height()}, kClipLabelPadding);
    if (!size) {
        // Stands in when there is no text to cache. It is not null, so setName counts the cache as
        // built and doesn't build it again for the same name.
        cache_ = QImage(5, 5, QImage::Format_ARGB32_Premultiplied);
        cache_.fill(Qt::transparent);
        return;
    }
    cache_ = QImage(int(size->width), int(size->height), QImage::Format_ARGB32_Premultiplied);
    cache_.fill(Qt::transparent);
    QPainter painter(&cache_);
    QFont font = clipLabelFont();
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, kClipLabelPadding, size->width, cachedTextSize_.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(name_));
}

void VTLClipDescriptionView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // There are three ways through: an empty name draws the extra image alone, a placement that
    // allows it draws the cached white text, and the rest is drawn directly, shortened and in the
    // colour of the selection state. The flag records whether the cache was used.
    lastDrawnFromCache_ = false;
    const QRectF visible = visibleKnown_ ? visible_ : boundingRect();
    // An empty name still shows the image, right of where the text would begin.
    const auto drawAdditionalImage = [&](double textX, double textWidth) {
        if (additionalImage_.isNull()) return;
        // The picture starts 6 after the text, on a whole pixel so that it isn't blurred: text at
        // 20.3 that is 41.5 wide gives 67.8, so 68. The rectangle is kept because clicks and
        // tooltips are tested against the place last drawn.
        additionalImageRect_ =
            QRectF(std::round(textX + 6 + textWidth), 0, additionalImage_.width(), additionalImage_.height());
        painter->drawImage(additionalImageRect_.topLeft(), additionalImage_);
    };
    if (name_.empty()) {
        const QRectF shown = boundingRect().intersected(visible);
        // With less than one pixel in view nothing is drawn. Otherwise the image stands as if
        // after a text of width 0: with 40 to 140 visible, a centred label begins at 90 and the
        // image at 96, a left one begins at 50 and the image at 56.
        if (shown.width() >= 1)
            drawAdditionalImage(shown.x() + (alignment_ == LabelAlignment::Centred ? shown.width() / 2 : 10),
                                0);
        return;
    }
    const auto placement = labelTextPlacement(
        rectOf(boundingRect()), rectOf(visible), Size{cachedTextSize_.width(), cachedTextSize_.height()},
        alignment_, selected_ ? LabelAttributes::Selected : LabelAttributes::Normal, cache_.width());
    if (!placement) return;
    // The placement counts y from the bottom; items count from the top.
    const double top = size_.height() - placement->origin.y - cachedTextSize_.height();
    if (placement->fromCache) {
        // The cached text lies one padding below the image's top edge, so the image is drawn that
        // much higher. Both paths then put the letters at the same height, and the label doesn't
        // jump when it changes from one to the other.
        painter->drawImage(QPointF(placement->origin.x, top - kClipLabelPadding), cache_);
        lastDrawnFromCache_ = true;
        drawAdditionalImage(placement->origin.x, placement->width);
        return;
    }
    // Built like the cache's font, subpixel setting included, so that letters drawn directly look
    // like the cached ones.
    QFont font = clipLabelFont();
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    painter->setFont(font);
    painter->setPen(selected_ ? Qt::black : Qt::white);
    const QString text =
        QFontMetricsF(font).elidedText(QString::fromStdString(name_), Qt::ElideRight, placement->width);
    painter->drawText(QRectF(placement->origin.x, top, placement->width, cachedTextSize_.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    drawAdditionalImage(placement->origin.x, placement->width);
}

// --- Trim handle

VTLClipTrimmingView::VTLClipTrimmingView(bool isBeginning, QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , isBeginning_(isBeginning) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

void VTLClipTrimmingView::setEnabledHandle(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    setVisible(enabled);
    // A disabled handle forgets the hover and fades out, so it doesn't come back lit when it is
    // enabled again.
    if (!enabled) {
        mouseInside_ = false;
        fadeTo(0);
    }
    update();
}

void VTLClipTrimmingView::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
}

// The handle's drawing fades, not the item: a fully transparent item would get no hover events.
void VTLClipTrimmingView::fadeTo(double opacity) {
    // Any running fade is removed first, even when nothing is left to do, or it would carry on
    // towards its old goal. The new one starts from the opacity now shown: called with 0 while a
    // fade in stands at 0.4, it runs from 0.4 down and doesn't jump.
    targetOpacity_ = opacity;
    delete fade_.data();
    if (opacity == shownOpacity_) return;
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(shownOpacity_);
    fade->setEndValue(opacity);
    fade->setDuration(kFadeMilliseconds);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownOpacity_ = v.toDouble();
        update();
    });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void VTLClipTrimmingView::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    if (!enabled_) return;
    mouseInside_ = true;
    fadeTo(1);
}

void VTLClipTrimmingView::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    mouseInside_ = false;
    // While the button is held the handle stays lit, even with the pointer far away during a trim.
    // endPress fades it instead.
    if (!mouseDown_) fadeTo(0);
}

void VTLClipTrimmingView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // An ignored press is offered to the items beneath the handle.
    if (!enabled_ || event->button() != Qt::LeftButton) return event->ignore();
    // The trim itself is the clip interaction's work; the handle only shows while held.
    mouseDown_ = true;
    fadeTo(1);
    event->accept();
    forwardToBody(ClipMousePhase::Down, clipPointerOf(*event));
}

void VTLClipTrimmingView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!mouseDown_) return;
    // A move without the left button means that the release never arrived here. The trim is ended
    // as a lost grab, so it doesn't stick to a pointer that holds nothing.
    if (!(event->buttons() & Qt::LeftButton)) {
        forwardToBody(ClipMousePhase::GrabLost, clipPointerOf(*event));
        return endPress();
    }
    forwardToBody(ClipMousePhase::Dragged, clipPointerOf(*event));
}

void VTLClipTrimmingView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // Goes out before endPress, which clears the flag tested here.
    if (mouseDown_) forwardToBody(ClipMousePhase::Up, clipPointerOf(*event));
    endPress();
}

bool VTLClipTrimmingView::sceneEvent(QEvent* event) {
    // Covers a grab taken away in mid-trim. Qt also sends this event after an ordinary release,
    // but by then endPress has cleared the flag, so Up isn't followed by GrabLost. The event
    // carries no position, hence the empty pointer.
    if (event->type() == QEvent::UngrabMouse && mouseDown_) {
        forwardToBody(ClipMousePhase::GrabLost, {});
        endPress();
    }
    return QGraphicsObject::sceneEvent(event);
}

void VTLClipTrimmingView::forwardToBody(ClipMousePhase phase, const GestureEvent& pointer) {
    // The handle has no callback of its own. It reaches the interaction through its parent, which
    // adds itself to the call; under a parent that isn't a clip body the event is dropped.
    if (auto* body = dynamic_cast<VTLClipBaseContentView*>(parentItem()))
        body->forwardTrimMouse(isBeginning_, phase, pointer);
}

void VTLClipTrimmingView::endPress() {
    // A release and the ungrab after it may both lead here, and the second call then does nothing.
    if (!mouseDown_) return;
    mouseDown_ = false;
    mouseInside_ = false;
    fadeTo(0);
}

void VTLClipTrimmingView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!enabled_ || shownOpacity_ <= 0) return;
    // Multiplied, not replaced, so that an opacity set on the handle or on an item above it still
    // counts.
    painter->setOpacity(painter->opacity() * shownOpacity_);
    const TrimHandleDrawing drawing = trimHandleDrawing(rectOf(boundingRect()), isBeginning_);
    const QRectF shadow = qRect(drawing.shadow);
    // The shadow runs from half black at the clip's outer edge to nothing on the inner side. The
    // end handle is the mirror image, and so is its triangle; both triangles point into the clip.
    QLinearGradient gradient(isBeginning_ ? shadow.topLeft() : shadow.topRight(),
                             isBeginning_ ? shadow.topRight() : shadow.topLeft());
    gradient.setColorAt(0, QColor(0, 0, 0, 128));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter->fillRect(shadow, gradient);
    painter->fillRect(qRect(drawing.handle), QColor(73, 144, 246));
    const QRectF t = qRect(drawing.triangle);
    QPainterPath triangle;
    if (isBeginning_) {
        triangle.moveTo(t.left(), t.top());
        triangle.lineTo(t.right(), t.center().y());
        triangle.lineTo(t.left(), t.bottom());
    } else {
        triangle.moveTo(t.right(), t.top());
        triangle.lineTo(t.left(), t.center().y());
        triangle.lineTo(t.right(), t.bottom());
    }
    triangle.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(triangle, Qt::white);
}

// --- Body

namespace {

// Where a menu for an item opens: under its bottom left corner, on the screen.
QPoint globalPointBelow(const QGraphicsItem& item) {
    QGraphicsScene* scene = item.scene();
    if (!scene || scene->views().isEmpty()) return QCursor::pos();
    QGraphicsView* view = scene->views().front();
    return view->mapToGlobal(view->mapFromScene(item.mapToScene(0, item.boundingRect().height())));
}

} // namespace

VTLClipBaseContentView::VTLClipBaseContentView(const std::shared_ptr<CompositionBaseObject>& object,
                                               const ClipParts& parts, const ClipViewContext& context,
                                               QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , object_(object)
    , parts_(parts)
    , context_(context)
    , preview_(clipPreviewSourceFor(*object)) {
    // Without this flag Qt passes the whole bounding rectangle as exposed, and paint would render
    // the full length of a long clip for each small repaint.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    setAcceptHoverEvents(true);
    // Presses on a body belong to the clip interaction; without one they start an area selection
    // on the timeline.
    setAcceptedMouseButtons(context_.bodyMouse ? Qt::LeftButton : Qt::NoButton);
    setAcceptDrops(true);
    // A single shot that each pointer move starts anew, so the menu opens once the pointer has
    // rested for the whole delay.
    menuTimer_.setSingleShot(true);
    menuTimer_.setInterval(int(kActionMenuDelaySeconds * 1000));
    connect(&menuTimer_, &QTimer::timeout, this, [this] { doShowActionMenuIfNecessary(); });

    if (parts_.contextButton) {
        contextMenuButton_ = new VTLTimeScaleImageButton(this);
        const QPixmap image = contextButtonImage();
        contextMenuButton_->setImage(image);
        contextMenuButton_->setSize(image.size());
        contextMenuButton_->setPos(
            bodyItemRect(contextButtonFrame(Size{double(image.width()), double(image.height())})).topLeft());
        contextMenuButton_->setMouseUpTarget([this] { contextMenuButtonMouseUp(); });
        contextMenuButton_->setTargetAction(
            [this](VTLTimeScaleImageButton& button) { showContextMenu(button); });
        // The button starts faded out; hovering over the body brings it in.
        contextMenuButton_->fadeOut();
    }
    nameView_ = new VTLClipDescriptionView(this);
    nameView_->setAlignment(LabelAlignment::Centred);
    if (parts_.secondLabel) {
        additionalTextInfoView_ = new VTLClipDescriptionView(this);
        additionalTextInfoView_->setAlignment(LabelAlignment::Left);
    }
    if (parts_.trimHandles) {
        beginningTrimView_ = new VTLClipTrimmingView(true, this);
        endTrimView_ = new VTLClipTrimmingView(false, this);
    }
    // The order from here on matters: the labels must exist before they get their texts, and the
    // handles must be placed before the trimmability check, which may resize them from the frames
    // they have.
    syncName();
    if (additionalTextInfoView_) additionalTextInfoView_->setName(object_->languageName());
    placeChildren();
    recheckForTrimmability();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    QPointer<VTLClipBaseContentView> self(this);
    // The cast to const void* gives the address of the complete object, whichever base class the
    // pointer went through, so the notification is matched by the object's identity. The guarded
    // pointer keeps a late notification from touching a deleted body.
    thumbsObserver_ = ScopedNotificationObserver(
        center, center.addObserver(kObjectRegeneratedThumbnailsNotification,
                                   dynamic_cast<const void*>(object_.get()), [self](const Notification&) {
                                       if (self) self->update();
                                   }));
    // A clip may show an object whose thumbnail was never made or was dropped (a split's new
    // piece, an object brought back by an undo, one loaded before the painter was there).
    preview_->requestPreview();
}

VTLClipBaseContentView::~VTLClipBaseContentView() {
    menuTimer_.stop();
    // The window must not keep a menu that dies with the body.
    if (currentActionMenu_) {
        // Cut off first, so that hiding the menu doesn't call back into a body that is being
        // destroyed.
        currentActionMenu_->setDelegate(nullptr);
        if (context_.actionMenuLayer) context_.actionMenuLayer->hideMenu(*currentActionMenu_);
    }
}

void VTLClipBaseContentView::forwardTrimMouse(bool beginning, ClipMousePhase phase,
                                              const GestureEvent& pointer) {
    if (context_.trimMouse) context_.trimMouse(*this, beginning, phase, pointer);
}

void VTLClipBaseContentView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // A click on a dependent clip's mark opens its dependency menu.
    if (event->button() == Qt::LeftButton && !playing_ && context_.showDependencyMenu && nameView_ &&
        nameView_->hasAdditionalImage() &&
        nameView_->pointIsInRectForAdditionalImage(nameView_->mapFromScene(event->scenePos()))) {
        // Returns without setting bodyPressed_, so the moves and the release that follow aren't
        // sent on, and a click on the mark can't turn into a drag.
        event->accept();
        return context_.showDependencyMenu(*this, event->screenPos());
    }
    if (!context_.bodyMouse || event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    // Marks a press that the interaction knows about. Moves, releases and lost grabs are passed on
    // only while it is set, so they don't arrive without their Down.
    bodyPressed_ = true;
    context_.bodyMouse(*this, ClipMousePhase::Down, clipPointerOf(*event));
}

void VTLClipBaseContentView::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // The whole rectangle of the visible label counts, not just its letters. A double click
    // elsewhere, during playback or without a rename callback is handled as a second press with a
    // click count of 2.
    if (event->button() == Qt::LeftButton && !playing_ && context_.renameObject && nameView_ &&
        nameView_->isVisible() && nameView_->sceneBoundingRect().contains(event->scenePos())) {
        event->accept();
        return context_.renameObject(*this);
    }
    if (!context_.bodyMouse || event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    GestureEvent pointer = clipPointerOf(*event);
    pointer.clickCount = 2;
    context_.bodyMouse(*this, ClipMousePhase::Down, pointer);
}

void VTLClipBaseContentView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!bodyPressed_ || !context_.bodyMouse) return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // Cleared before the callback, here and in the release, so that an ungrab set off by the
        // callback doesn't end the same press twice.
        bodyPressed_ = false;
        return context_.bodyMouse(*this, ClipMousePhase::GrabLost, clipPointerOf(*event));
    }
    context_.bodyMouse(*this, ClipMousePhase::Dragged, clipPointerOf(*event));
}

void VTLClipBaseContentView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!bodyPressed_ || !context_.bodyMouse) return;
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
    // Without a callback for the scale, the body uses the timeline's starting zoom.
    return context_.pixelsPerSecond ? context_.pixelsPerSecond() : kInitialPixelsPerSecond;
}

void VTLClipBaseContentView::setWidth(double width) {
    if (width == size_.width()) return;
    // Only the width varies; the body's height stays as it is. Everything inside depends on the
    // width, so all children are placed again.
    prepareGeometryChange();
    size_.setWidth(width);
    placeChildren();
}

void VTLClipBaseContentView::placeChildren() {
    // The label frames count y from the bottom and are turned over by bodyItemRect. The handles'
    // frames are used as they come. A body that supplies its own handle frames, as a transition
    // does, takes precedence over the standard ones at the two ends.
    const Rect bounds(0, 0, size_.width(), size_.height());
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
    // Comes last because it starts from the label frames just set and adjusts them for overlapping
    // transitions. It also passes the visible part to the labels and moves the button.
    repositionNameView();
}

void VTLClipBaseContentView::resizeTrimViews() {
    // Unlike placeChildren, this starts from the frames the handles have now, not from fresh ones,
    // and leaves the labels alone. The end handle needs no check of its own, since the two are
    // created together.
    if (!beginningTrimView_) return;
    const Rect bounds(0, 0, size_.width(), size_.height());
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
    // A default value, with nothing enabled, stands for clips whose handles must stay off whatever
    // the object's traits say.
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
    // A missing label takes part as an empty rectangle, so the two results keep their order, and
    // is skipped when they are applied.
    const auto frameOf = [](const VTLClipDescriptionView* label) {
        return label ? Rect(label->pos().x(), label->pos().y(), label->boundingRect().width(),
                            label->boundingRect().height())
                     : Rect();
    };
    const LabelFrames placed =
        placedLabelFrames(bounds, {frameOf(nameView_), frameOf(additionalTextInfoView_)},
                          transitionOverlaps(*object_, pixelsPerSecond()));
    for (auto [label, frame] :
         {std::pair{nameView_, placed.name}, std::pair{additionalTextInfoView_, placed.second}}) {
        if (!label) continue;
        label->setPos(frame.minX(), frame.minY());
        label->setSize(QSizeF(frame.width(), frame.height()));
        // A null visible rectangle means that no view has reported one yet, and the whole body
        // then counts as visible. Mapping a rectangle gives a polygon, so its bounds are taken.
        // This follows the label's move, because the mapping depends on its position.
        label->setVisibleRect(
            label->mapFromParent(visible_.isNull() ? boundingRect() : visible_).boundingRect());
    }
    updateContextButtonX();
}

void VTLClipBaseContentView::updateContextButtonX() {
    // During playback the button has been faded out and is left where it is. Otherwise only x
    // changes, kept in view and clear of the transitions; y stays as the constructor set it.
    if (!contextMenuButton_ || playing_) return;
    const double x = contextButtonX(Rect(0, 0, size_.width(), size_.height()),
                                    rectOf(visible_.isNull() ? boundingRect() : visible_),
                                    transitionOverlaps(*object_, pixelsPerSecond()));
    contextMenuButton_->setPos(x, contextMenuButton_->pos().y());
}

void VTLClipBaseContentView::setVisibleRect(const QRectF& visible) {
    if (visible == visible_) return;
    // Kept in body coordinates, so moving the clip changes it as much as scrolling does, and
    // closes an open action menu too. It must be stored before the button is placed, which reads
    // it.
    visible_ = visible;
    // Scrolling takes a shown action menu away.
    hideActionMenu();
    for (VTLClipDescriptionView* label : {nameView_, additionalTextInfoView_})
        if (label) label->setVisibleRect(label->mapFromParent(visible).boundingRect());
    updateContextButtonX();
}

void VTLClipBaseContentView::syncName() {
    // The text depends on the object and on whether frame rates are shown, so this has to be
    // called again after a change of either.
    nameView_->setName(clipLabelText(*object_, context_.showsFrameRates && context_.showsFrameRates()));
}

void VTLClipBaseContentView::showContextMenu(VTLTimeScaleImageButton& button) {
    if (!playing_ && context_.showClipMenu)
        context_.showClipMenu(*this, ClipMenuOrigin::MenuButton, globalPointBelow(button));
}

void VTLClipBaseContentView::setSelectedLook(bool selected) {
    selected_ = selected;
    nameView_->setRepresentedObjectIsSelected(selected);
    update();
}

void VTLClipBaseContentView::setObjectIsInTheWay(bool inTheWay) {
    // One overlay serves both kinds of feedback, so the latest call wins: a red one replaces a
    // white one, and false removes whichever is there. Callers that change both must clear before
    // they set.
    delete feedbackView_;
    feedbackView_ = inTheWay ? new VTLClipFeedbackView(size_, Qt::red, this) : nullptr;
}

void VTLClipBaseContentView::setObjectWouldSnapTo(bool wouldSnapTo) {
    delete feedbackView_;
    feedbackView_ = wouldSnapTo ? new VTLClipFeedbackView(size_, Qt::white, this) : nullptr;
}

void VTLClipBaseContentView::setIsPlaying(bool playing) {
    playing_ = playing;
    // The end of playback starts nothing by itself; the button and the menu timer come back with
    // the next hover.
    if (!playing) return;
    menuTimer_.stop();
    if (contextMenuButton_) contextMenuButton_->fadeOut();
}

void VTLClipBaseContentView::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    if (playing_) return;
    const auto* rectangular = dynamic_cast<const CompositionRectangularObject*>(object_.get());
    if (contextMenuButton_) {
        if (rectangular && rectangular->timeCantManuallyBeSet()) {
            contextMenuButton_->hide();
            return;
        }
        contextMenuButton_->show();
        // The button fades in only where its right edge lies inside the body. At x 10 a button 16
        // wide ends at 26, so in a body 24 wide it stays faded out.
        if (contextMenuButton_->pos().x() + contextMenuButton_->boundingRect().width() < size_.width())
            contextMenuButton_->fadeIn();
    }
    pointerMovedTo(event->pos());
}

void VTLClipBaseContentView::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    if (playing_) return;
    pointerMovedTo(event->pos());
    // Only while the timeline's window is the active one; the body lies 16 below the clip's top.
    const QGraphicsView* view = scene() && !scene()->views().isEmpty() ? scene()->views().front() : nullptr;
    // Media may start inside its file, so its start time goes into the scrub position; other
    // objects count from 0. A scrub time of 0 is also what a window that isn't active gets.
    const MediaTrackCapability* media = object_->asMediaTrack();
    setThumbScrubTime(view && view->isActiveWindow()
                          ? ClipDragGesture::thumbScrubTime(
                                Point{event->pos().x(), event->pos().y() + kClipTriggeredStripHeight},
                                pixelsPerSecond(), media ? media->movieStartTime() : 0)
                          : 0);
}

void VTLClipBaseContentView::setThumbScrubTime(double seconds) {
    if (seconds == thumbScrubTime_) return;
    thumbScrubTime_ = seconds;
    update();
}

void VTLClipBaseContentView::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    // Done before the playback check, or a clip left while playing would keep showing the scrubbed
    // picture.
    setThumbScrubTime(0);
    if (playing_) return;
    menuTimer_.stop();
    if (contextMenuButton_) contextMenuButton_->fadeOut();
}

void VTLClipBaseContentView::pointerMovedTo(QPointF point) {
    // The old wait is cancelled even if no new one begins, so that a pointer that has moved onto a
    // trim handle gets no menu. The point is stored because the timer fires without one. A body
    // without handles counts as clear everywhere.
    menuTimer_.stop();
    menuPointer_ = point;
    const Rect beginning =
        beginningTrimView_
            ? rectOf(QRectF(beginningTrimView_->pos(), beginningTrimView_->boundingRect().size()))
            : Rect();
    const Rect end =
        endTrimView_ ? rectOf(QRectF(endTrimView_->pos(), endTrimView_->boundingRect().size())) : Rect();
    const bool clear =
        beginningTrimView_ ? pointIsClearOfTrimHandles(Point{point.x(), point.y()}, beginning, end) : true;
    if (clear && clipMayScheduleActionMenu(*object_)) menuTimer_.start();
}

// --- Hover action menu

void VTLClipBaseContentView::doShowActionMenuIfNecessary() {
    ClipActionMenuLayer* layer = context_.actionMenuLayer;
    // The state is checked again when the timer fires, since playback, a sheet or another menu may
    // have begun during the wait. A body shows one action menu at a time.
    if (!layer || playing_ || currentActionMenu_ || layer->windowHasSheet()) return;
    // Edits still waiting in the inspector are taken over before the plan is made, so that the
    // offered actions match the object as the user sees it.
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
    if (!plan) return;

    auto menu = std::make_unique<VTLMenu>(VTLMenuItemSize::Small, plan->origin == ActionMenuOrigin::Right
                                                                      ? VTLMenuOrigin::PointerRight
                                                                      : VTLMenuOrigin::PointerLeft);
    // Items hold their object weakly and find the commands when chosen: an undo may have taken
    // the object, or the document, away in between.
    const std::weak_ptr<CompositionBaseObject> weakObject = object_;
    const QPointer<ClipActionMenuLayer> weakLayer = layer;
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
    menu->setDelegate(this);
    // The body owns the menu and the layer is handed a reference, so the menu is stored before it
    // is shown. If the layer declines to show it, it is dropped at once and the next hover can try
    // again.
    currentActionMenu_ = std::move(menu);
    if (!layer->showMenu(*currentActionMenu_, mapToScene(QPointF(plan->point.x, plan->point.y))))
        currentActionMenu_.reset();
}

void VTLClipBaseContentView::hideActionMenu() {
    // Only asks for the close. currentActionMenu_ is emptied in vtlMenuWillClose, not here.
    if (!currentActionMenu_) return;
    if (context_.actionMenuLayer)
        context_.actionMenuLayer->hideMenu(*currentActionMenu_);
    else
        currentActionMenu_->closeMenu();
}

void VTLClipBaseContentView::closeMenu(VTLMenu& menu) {
    if (context_.actionMenuLayer)
        context_.actionMenuLayer->hideMenu(menu);
    else
        menu.closeMenu();
}

void VTLClipBaseContentView::vtlMenuWillClose(VTLMenu& menu) {
    if (context_.actionMenuLayer) context_.actionMenuLayer->menuWillClose(menu);
    // The layer is told about any menu that closes, but only the body's current one changes owner.
    // Moving it out also frees currentActionMenu_, so a new menu can open while the old bubble is
    // still fading.
    if (&menu != currentActionMenu_.get()) return;
    // The menu is still running its close; it goes once the bubble has faded.
    closingActionMenu_ = std::move(currentActionMenu_);
    // Waits for the standard animation plus 100 ms of slack. With the body as its context, the
    // timer is dropped if the body goes first, and the menu then goes with the body.
    QTimer::singleShot(int(View::defaultAnimationDurationSeconds * 1000) + 100, this,
                       [this] { closingActionMenu_.reset(); });
}

void VTLClipBaseContentView::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    // Accepted before the playback check, so a right click during playback ends here and opens no
    // menu of an item beneath.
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
    // x counts from the body's left edge, so the result is the clip's start on the timeline plus
    // the time that lies under the pointer.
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
    // A type that isn't offered gives empty bytes, which the readers of the payload have to cope
    // with.
    const QByteArray bytes = mime.data(QString::fromLatin1(type));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

const char* effectDragType(ClipDropKind kind) {
    // Anything but a video effect is taken for an audio effect, so callers must sort out animation
    // groups beforehand.
    return kind == ClipDropKind::VideoEffect ? kVideoEffectDragType : kAudioEffectDragType;
}

} // namespace

void VTLClipBaseContentView::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    const std::optional<ClipDropKind> kind =
        mime ? clipDropKind(offeredTypes(*mime), isAudioTrack()) : std::nullopt;
    if (!kind) return event->ignore();
    // An effect is read and offered to the object at the pointer's time already on entry, so a
    // refusal shows before the drop. Animation groups are let in by type alone. Later moves just
    // shift the marker; the drop asks again and can still be turned down.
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
    // A marker left from an earlier entry is removed first, so there are never two.
    delete dragDropTimeFeedbackView_;
    dragDropTimeFeedbackView_ = new VTLSnapIndicatorView(size_.height(), this);
    dragDropTimeFeedbackView_->setPos(event->pos().x(), 0);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTLClipBaseContentView::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    if (dragDropTimeFeedbackView_) dragDropTimeFeedbackView_->setPos(event->pos().x(), 0);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTLClipBaseContentView::dragLeaveEvent(QGraphicsSceneDragDropEvent*) {
    delete dragDropTimeFeedbackView_;
    dragDropTimeFeedbackView_ = nullptr;
}

// Each drop is one undo step, and counts as performed only when the object took it.
void VTLClipBaseContentView::dropEvent(QGraphicsSceneDragDropEvent* event) {
    // The marker goes first, so it disappears even if the drop is refused below.
    delete dragDropTimeFeedbackView_;
    dragDropTimeFeedbackView_ = nullptr;
    const QMimeData* mime = event->mimeData();
    const std::optional<ClipDropKind> kind =
        mime ? clipDropKind(offeredTypes(*mime), isAudioTrack()) : std::nullopt;
    if (!kind) return event->ignore();
    const char* type =
        *kind == ClipDropKind::AnimationGroup ? kAnimationGroupDragType : effectDragType(*kind);
    const bool performed = dropOnClip(object_, *kind, payloadOf(*mime, type), globalTimeAtX(event->pos().x()),
                                      pixelsPerSecond(), context_.isKnownEffect);
    if (!performed) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTLClipBaseContentView::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // Only the exposed part is painted, cut to the body. An empty overlap, or a body squeezed to
    // width 0, ends here.
    const QRectF exposed = (option ? option->exposedRect : boundingRect()).intersected(boundingRect());
    if (exposed.isEmpty() || size_.width() <= 0) return;
    paintBody(*painter, exposed);
}

void VTLClipBaseContentView::paintBody(QPainter& painter, const QRectF& exposed) {
    // The exposed columns are widened to whole pixels and rendered at full height: 10.4 to 50.2 in
    // a body 200 wide becomes 10 to 51, a bitmap 41 wide.
    const double x0 = std::floor(exposed.left());
    const double x1 = std::min(size_.width(), std::ceil(exposed.right()));
    const int width = int(x1 - x0);
    if (width <= 0) return;
    auto context = GraphicsContext::createBitmapContext(width, int(size_.height()));
    if (!context) return;
    // Shifts the drawing so that column x0 of the body falls on column 0 of the bitmap. The
    // painter can work in body coordinates, and the image is put back at x0 below.
    context->translateCTM(-x0, 0);
    ClipPaintRequest request;
    request.bounds = Rect(0, 0, size_.width(), size_.height());
    request.rect = Rect(x0, 0, x1 - x0, size_.height());
    request.selected = selected_;
    request.pixelsPerSecond = pixelsPerSecond();
    request.thumbScrubTime = thumbScrubTime_;
    const QColor highlight = selectedControlColor();
    request.selectedControlColor = Color::deviceRGB(highlight.redF(), highlight.greenF(), highlight.blueF());
    // An object that could not make its thumbnail when the clip was built (not yet on a track)
    // asks again once it is drawn.
    preview_->requestPreview();
    ClipContentPainter::paint(*context, request, *preview_);
    if (const BitmapRef bitmap = context->makeImage()) painter.drawImage(QPointF(x0, 0), qt::wrap(*bitmap));
}

// --- Transition body

void VTLClipTransitionContentView::repositionNameView() {
    if (VTLClipDescriptionView* name = nameView()) {
        // A transition's label simply spans the body. It isn't moved out of the way of overlapping
        // transitions, as the labels of other clips are.
        name->setPos(0, name->pos().y());
        name->setSize(QSizeF(width(), name->boundingRect().height()));
    }
}

namespace {

std::optional<PlistDictionary> clipboardTransitionSettings() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // No clipboard data, another format and a payload that can't be read all give the same empty
    // result.
    if (!mime || !mime->hasFormat(kTransitionSettingsClipboardType)) return std::nullopt;
    const QByteArray bytes = mime->data(kTransitionSettingsClipboardType);
    return readTransitionSettingsPayload(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace

QMenu* VTLClipTransitionContentView::makeTransitionMenu() {
    auto* menu = new QMenu;
    // The menu deletes itself when it closes, so callers open it and keep no pointer. It stays
    // open while other work goes on, and the clip may vanish meanwhile; hence the guarded pointer
    // in its actions.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<VTLClipTransitionContentView> self(this);
    menu->addAction(QString::fromStdString(localizedString("Sequencer_Copy_Transition_Settings")), [self] {
        if (self) self->copyTransitionSettings();
    });
    // Paste is offered only if readable settings lie on the clipboard now. They are read afresh
    // when the entry is chosen, because the clipboard may have changed by then.
    if (clipboardTransitionSettings())
        menu->addAction(QString::fromStdString(localizedString("Sequencer_Paste_Transition_Settings")),
                        [self] {
                            if (self) self->pasteTransitionSettings();
                        });
    return menu;
}

void VTLClipTransitionContentView::copyTransitionSettings() {
    const auto* transition = dynamic_cast<const CompositionTransition*>(object());
    if (!transition) return;
    const std::vector<std::uint8_t> bytes = transitionSettingsPayload(transition->serializedSettings());
    auto* mime = new QMimeData;
    mime->setData(kTransitionSettingsClipboardType,
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // The clipboard takes ownership of the data object, so it isn't deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

bool VTLClipTransitionContentView::pasteTransitionSettings() {
    // object() gives a const pointer, but pasting changes the transition, so the const is taken
    // off here.
    auto* transition = dynamic_cast<CompositionTransition*>(const_cast<CompositionBaseObject*>(object()));
    const std::optional<PlistDictionary> settings = clipboardTransitionSettings();
    if (!transition || !settings) return false;
    // The namespace must be written out: inside the class the plain name finds this method, which
    // takes no arguments, and not the free function that does the work.
    if (Status pasted = vtl::pasteTransitionSettings(*transition, *settings); !pasted) {
        logMessage("Transition settings: " + pasted.error());
        return false;
    }
    return true;
}

void VTLClipTransitionContentView::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    event->accept();
    makeTransitionMenu()->popup(event->screenPos());
}

void VTLClipTransitionContentView::paintBody(QPainter& painter, const QRectF&) {
    // Draws straight to the painter and always in full, ignoring the exposed part, where the
    // general body goes through a bitmap.
    const QRectF bounds = boundingRect();
    const Rect b = rectOf(bounds);
    const QColor barColour = isSelectedLook() ? selectedControlColor() : QColor(200, 200, 200);
    painter.fillRect(bounds, Qt::white);
    painter.fillRect(QRectF(0, 0, bounds.width(), ClipContentPainter::kTopBarHeight), barColour);
    const TransitionArrow arrow = transitionArrow(b);
    painter.setRenderHint(QPainter::Antialiasing);
    if (arrow.shaft) painter.fillRect(bodyItemRect(*arrow.shaft), barColour);
    const QRectF head = bodyItemRect(arrow.head);
    QPainterPath triangle;
    triangle.moveTo(head.topLeft());
    triangle.lineTo(head.right(), head.center().y());
    triangle.lineTo(head.bottomLeft());
    triangle.closeSubpath();
    painter.fillPath(triangle, barColour);
    // Switched off again after the triangle, so that the tint and the marks get hard edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The tint covers everything drawn so far, and the red marks come after it so that they keep
    // their own colour on a selected clip.
    if (isSelectedLook()) {
        QColor tint = selectedControlColor();
        tint.setAlphaF(ClipContentPainter::kSelectionTintAlpha);
        painter.fillRect(bounds, tint);
    }
    if (const TransitionCapability* transition = object()->asTransition()) {
        // Marks are placed from the clip's own start. For a clip that starts at 10 s with a blend
        // from 11 to 12.5 s, the marks stand at 1 and 2.5 s.
        const double start = object()->snapStartTime();
        for (const Rect& mark : transitionMarks(transition->transitionStartTimeInGlobalTime() - start,
                                                transition->transitionEndTimeInGlobalTime() - start,
                                                pixelsPerSecond(), b.height()))
            painter.fillRect(bodyItemRect(mark), Qt::red);
    }
}

std::optional<TrimHandleFrames> VTLClipTransitionContentView::ownTrimHandleFrames() const {
    const TransitionCapability* transition = object()->asTransition();
    // Without a transition behind the object there are no special frames, and callers fall back to
    // the standard ones. Otherwise the handles follow the start and end of the blend, which need
    // not be the clip's ends.
    if (!transition) return std::nullopt;
    const double start = object()->snapStartTime();
    return transitionTrimHandleFrames(Rect(0, 0, width(), boundingRect().height()),
                                      transition->transitionStartTimeInGlobalTime() - start,
                                      transition->transitionEndTimeInGlobalTime() - start, pixelsPerSecond());
}

// --- Root

VTLClipBaseView::VTLClipBaseView(const std::shared_ptr<CompositionBaseObject>& object,
                                 const ClipViewContext& context)
    : object_(object)
    , parts_(clipPartsFor(clipObjectTraits(*object))) {
    // The root only holds its parts.
    setFlag(QGraphicsItem::ItemHasNoContents);
    setAcceptedMouseButtons(Qt::NoButton);
    // This strip exists for each clip, in one of two kinds, so later code uses it unchecked. The
    // keyframe strip is optional and must be tested for null.
    triggeredStatesContainerView_ = parts_.triggeredStrip == TriggeredStripKind::MouseClickEvents
                                        ? new VTLClipEventTriggeredStatesContainerView(this)
                                        : new VTLClipTriggeredStatesContainerView(this);
    new VTLClipTriggeredStripContent(object, context, *triggeredStatesContainerView_);
    if (parts_.keyframeStrip) {
        statesContainerView_ = new VTLClipStatesContainerView(this);
        new VTLClipStripContent(object, context, *statesContainerView_);
    }
    contentView_ = parts_.body == ClipBodyKind::Transition
                       ? new VTLClipTransitionContentView(object, parts_, context, this)
                       : new VTLClipBaseContentView(object, parts_, context, this);
    if (auto* transitionBody = dynamic_cast<VTLClipTransitionContentView*>(contentView_);
        transitionBody && transitionBody->contextMenuButton()) {
        // A transition's button opens the transition's own menu, not the general clip menu. The
        // guard covers a click that arrives when the body is already gone.
        QPointer<VTLClipTransitionContentView> body(transitionBody);
        transitionBody->contextMenuButton()->setTargetAction([body](VTLTimeScaleImageButton& button) {
            if (body) body->makeTransitionMenu()->popup(globalPointBelow(button));
        });
    }
    // Back to front: body, keyframe-state strip, triggered-state strip.
    contentView_->setZValue(0);
    if (statesContainerView_) statesContainerView_->setZValue(1);
    triggeredStatesContainerView_->setZValue(2);
    // An object with an owning track gets the linked rings and a tooltip that names the owner. The
    // shared pointer keeps the owner alive while its name and times are read.
    const std::shared_ptr<CompositionBaseObject> owner = object->owningTrack();
    if (owner) setRepresentedObjectIsDependent(true, owner.get());
    restack();
    applyFrame(rectOf(qRect(clipTreeFrames(Rect()).clip)));
    // Target and shown frame start out equal. placed_ stays false, so the first setFrame puts the
    // clip in place at once and doesn't glide from this starting frame.
    target_ = frame_;
}

VTLClipBaseView::~VTLClipBaseView() = default;

QRectF VTLClipBaseView::boundingRect() const {
    return QRectF(0, 0, frame_.width(), frame_.height());
}

QRectF VTLClipBaseView::clipRect() const {
    // The root is wider than the clip by the outset on each side. With an outset of 8, a root 116
    // wide holds a clip from 8 to 108. layoutChildren places the body by the same rule, so the two
    // must stay in step.
    return QRectF(0, 0, frame_.width(), frame_.height()).adjusted(kClipViewOutset, 0, -kClipViewOutset, 0);
}

void VTLClipBaseView::setFrame(const Rect& frame, Animation animation) {
    // Repeating a goal that is reached, under way or waiting changes nothing, so a layout that
    // runs again doesn't restart the glide.
    if (frame == target_ && (animation_ || placementPending_ || frame == frame_)) return;
    // Read now, because the flag is cleared before the choice between a jump and a glide needs it.
    const bool wasPending = placementPending_;
    target_ = frame;
    // A glide under way is dropped where it is, without its landing.
    delete animation_.data();
    // Moving an item re-indexes its whole tree in the scene; with many clips a zoom would spend
    // its time on clips nobody sees, so those land when they come near the visible part.
    if (placed_ && !isNearVisible(frame_) && !isNearVisible(frame)) {
        // Both the frame shown and the new one must be out of sight, so a clip that enters or
        // leaves the view is still moved at once. Only target_ changes here; frame_ keeps the old
        // place until placeNow.
        placementPending_ = true;
        return;
    }
    placementPending_ = false;
    // A clip that has never been placed has nowhere to glide from.
    // Nor has a clip that waited out of sight: the frame it shows is not where it was.
    if (animation == Animation::None || !placed_ || frame == frame_ || wasPending) {
        placed_ = true;
        applyFrame(frame);
        return;
    }
    auto* glide = new QVariantAnimation(this);
    glide->setDuration(int(kFrameAnimationSeconds * 1000));
    glide->setEasingCurve(QEasingCurve::InOutQuad);
    glide->setStartValue(qRect(frame_));
    glide->setEndValue(qRect(frame));
    connect(glide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyFrame(rectOf(value.toRectF())); });
    // Lands on the exact target, not on the last interpolated rectangle, so a later comparison
    // with target_ holds.
    connect(glide, &QVariantAnimation::finished, this, [this] { applyFrame(target_); });
    animation_ = glide;
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool VTLClipBaseView::isNearVisible(const Rect& frame) const {
    // Unknown until a view shows the timeline: then every clip counts as seen.
    if (visible_.isEmpty()) return true;
    // A negative inset widens the rectangle. With 1000 to 2000 visible and a margin of 200, clips
    // that reach into 800 to 2200 count as near: one from 2100 does, one from 2250 doesn't.
    return visible_.insetBy(-kPlacementMargin, -kPlacementMargin).intersects(frame);
}

void VTLClipBaseView::placeNow() {
    if (!placementPending_) return;
    // Cleared before the frame is applied, because the layout calls setVisibleTimelineRect, which
    // would see the flag and come back here. Content changes put off during the wait are shown
    // after the landing, at the final size.
    placementPending_ = false;
    applyFrame(target_);
    if (redisplayPending_) redisplayContent();
}

void VTLClipBaseView::applyFrame(const Rect& frame) {
    if (frame == frame_) return;
    prepareGeometryChange();
    frame_ = frame;
    // The position is set before the children are laid out, since the visible part is computed
    // from it.
    setPos(frame.minX(), frame.minY());
    layoutChildren();
}

void VTLClipBaseView::layoutChildren() {
    // A frame narrower than both outsets would give a negative width, so the body gets 0 and
    // paints nothing.
    const double bodyWidth = std::max(0.0, frame_.width() - 2 * kClipViewOutset);
    triggeredStatesContainerView_->setPos(kClipViewOutset, kTriggeredStripTop);
    triggeredStatesContainerView_->setSize(QSizeF(bodyWidth, kClipTriggeredStripHeight));
    contentView_->setPos(kClipViewOutset, kBodyTop);
    contentView_->setWidth(bodyWidth);
    if (statesContainerView_) {
        // This strip starts at the root's edge, not at the outset, and so reaches beyond the body
        // on both sides. Its height is what the frame leaves below the body.
        statesContainerView_->setPos(0, kStatesStripTop);
        statesContainerView_->setSize(
            QSizeF(frame_.width(), std::max(0.0, frame_.height() - kStatesStripTop)));
    }
    // Runs last: the children need the visible rectangle in their own coordinates, which changed
    // with the positions just set.
    setVisibleTimelineRect(visible_);
}

void VTLClipBaseView::setSelected(bool selected) {
    // marks_ keeps the state and reports whether it changed, so a repeated call neither repaints
    // nor restacks.
    if (!marks_.setSelected(selected).selectionChanged) return;
    contentView_->setSelectedLook(selected);
    restack();
}

void VTLClipBaseView::setObjectWouldSnapTo(bool wouldSnapTo) {
    if (marks_.setWouldSnapTo(wouldSnapTo).snapChanged)
        contentView_->setObjectWouldSnapTo(marks_.wouldSnapTo());
}

void VTLClipBaseView::setObjectIsInTheWay(bool inTheWay) {
    const ClipMarkChange change = marks_.setInTheWay(inTheWay);
    // The snap overlay must go before the red one is made. Both use the body's single overlay, and
    // the other way round this call would delete the new red one.
    if (change.snapChanged) contentView_->setObjectWouldSnapTo(false);
    if (change.inTheWayChanged) contentView_->setObjectIsInTheWay(inTheWay);
}

void VTLClipBaseView::setRepresentedObjectIsDependent(bool dependent, const CompositionBaseObject* owner) {
    // Without an owner the tooltip is empty, and the label then asks for no hover events.
    const std::string tooltip =
        owner ? dependentClipTooltip(shownName(owner->name()), owner->snapStartTime(), owner->snapEndTime())
              : std::string();
    contentView_->nameView()->setAdditionalImageToDraw(dependent ? trackAssociationImage() : QImage(),
                                                       tooltip);
}

void VTLClipBaseView::setIsPlaying(bool playing) {
    contentView_->setIsPlaying(playing);
}

void VTLClipBaseView::syncName() {
    contentView_->syncName();
}

void VTLClipBaseView::setVisibleTimelineRect(const Rect& visible) {
    visible_ = visible;
    // A clip waiting far away has nothing to show; its labels follow once it lands.
    if (placementPending_) {
        // A clip that is still far away only remembers the rectangle. One that has come near lands
        // first, so that the offsets below use its new position.
        if (!isNearVisible(target_)) return;
        placeNow();
    }
    if (visible.isEmpty()) return;
    // Turns timeline coordinates into the body's. For a root at x 500 with the body 8 further in,
    // a visible left edge of 600 becomes 600 - 508 = 92.
    const QPointF bodyOrigin = pos() + contentView_->pos();
    contentView_->setVisibleRect(qRect(visible).translated(-bodyOrigin));
    if (statesContainerView_)
        statesContainerView_->setVisibleRect(
            qRect(visible).translated(-(pos() + statesContainerView_->pos())));
}

void VTLClipBaseView::redisplayContent() {
    // A clip waiting out of sight just notes the request, and placeNow carries it out. For a
    // placed clip this also clears an older note.
    redisplayPending_ = placementPending_;
    if (redisplayPending_) return;
    contentView_->update();
    contentView_->resizeTrimViews();
}

void VTLClipBaseView::restack() {
    // The level depends on the selection, so this has to run after marks_ has changed, not before.
    setZValue(VTLSequencerViewController::clipStackingLevel(isTransition(), marks_.isSelected()));
}

VTLClipBaseView*
VTLSequencerClipViewFactory::clipViewForObject(const std::shared_ptr<CompositionBaseObject>& object,
                                               const ClipViewContext& context) {
    // The null test is needed because the constructor reads the object at once. The view comes
    // without a parent, so the caller has to put it into a scene or delete it.
    return object ? new VTLClipBaseView(object, context) : nullptr;
}

} // namespace vtl
