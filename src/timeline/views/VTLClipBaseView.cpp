#include "timeline/views/VTLClipBaseView.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "model/ShownName.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/views/ClipViewSupport.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipDescriptionView.h"
#include "timeline/views/VTLClipEventTriggeredStatesContainerView.h"
#include "timeline/views/VTLClipStripContent.h"
#include "timeline/views/VTLClipTransitionContentView.h"
#include "timeline/views/VTLClipTriggeredStatesContainerView.h"
#include "timeline/views/VTLClipTriggeredStripContent.h"
#include "timeline/views/VTLSequencerView.h"
#include "timeline/views/VTLTimeScaleImageButton.h"

#include <QEasingCurve>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <cmath>

namespace vtl {

using detail::globalPointBelow;
using detail::qRect;
using detail::rectOf;

namespace {

constexpr double triggeredStripTop = 0;
constexpr double bodyTop = clipTriggeredStripHeight;
constexpr double statesStripTop = clipTriggeredStripHeight + clipBodyHeight;

// The dependency mark of a clip that belongs to another track: two linked rings.
QImage trackAssociationImage() {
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

VTLClipBaseView::VTLClipBaseView(const std::shared_ptr<CompositionBaseObject>& object,
                                 const ClipViewContext& context)
    : object_(object)
    , context_(context)
    , parts_(clipPartsFor(clipObjectTraits(*object))) {
    // The root only holds its parts.
    setFlag(QGraphicsItem::ItemHasNoContents);
    setAcceptedMouseButtons(Qt::NoButton);
    restack();
    applyFrame(rectOf(qRect(clipTreeFrames(Rect()).clip)));
    target_ = frame_;
}

void VTLClipBaseView::makeParts() {
    // The parts may ask for each other while they are made.
    if (contentView_ || makingParts_) return;
    makingParts_ = true;
    triggeredStatesContainerView_ = parts_.triggeredStrip == TriggeredStripKind::MouseClickEvents
                                        ? new VTLClipEventTriggeredStatesContainerView(this)
                                        : new VTLClipTriggeredStatesContainerView(this);
    new VTLClipTriggeredStripContent(object_, context_, *triggeredStatesContainerView_);
    if (parts_.keyframeStrip) {
        statesContainerView_ = new VTLClipStatesContainerView(this);
        new VTLClipStripContent(object_, context_, *statesContainerView_);
    }
    contentView_ = parts_.body == ClipBodyKind::Transition
                       ? new VTLClipTransitionContentView(object_, parts_, context_, this)
                       : new VTLClipBaseContentView(object_, parts_, context_, this);
    if (auto* transitionBody = dynamic_cast<VTLClipTransitionContentView*>(contentView_);
        transitionBody && transitionBody->contextMenuButton()) {
        QPointer<VTLClipTransitionContentView> body(transitionBody);
        transitionBody->contextMenuButton()->setTargetAction([body](VTLTimeScaleImageButton& button) {
            if (body) body->makeTransitionMenu()->popup(globalPointBelow(button));
        });
    }
    // Back to front: body, keyframe-state strip, triggered-state strip.
    contentView_->setZValue(0);
    if (statesContainerView_) statesContainerView_->setZValue(1);
    triggeredStatesContainerView_->setZValue(2);
    // What was asked of the clip before it had its parts.
    const std::shared_ptr<CompositionBaseObject> owner = object_->owningTrack();
    if (owner) setRepresentedObjectIsDependent(true, owner.get());
    if (marks_.isSelected()) contentView_->setSelectedLook(true);
    if (marks_.wouldSnapTo()) contentView_->setObjectWouldSnapTo(true);
    if (marks_.isInTheWay()) contentView_->setObjectIsInTheWay(true);
    if (playing_) contentView_->setIsPlaying(true);
    makingParts_ = false;
    layoutChildren();
    // The window's marks that reach into the parts (the selected and current keyframes, the
    // expanded strip) follow.
    if (timeline_) timeline_->clipMadeParts(*this);
}

void VTLClipBaseView::dropParts() {
    if (!contentView_ || makingParts_) return;
    contentView_->hideActionMenu();
    // Children go with their deletion.
    delete triggeredStatesContainerView_;
    delete statesContainerView_;
    delete contentView_;
    triggeredStatesContainerView_ = nullptr;
    statesContainerView_ = nullptr;
    contentView_ = nullptr;
}

VTLClipBaseView::~VTLClipBaseView() = default;

QRectF VTLClipBaseView::boundingRect() const {
    return QRectF(0, 0, frame_.width(), frame_.height());
}

QRectF VTLClipBaseView::clipRect() const {
    return QRectF(0, 0, frame_.width(), frame_.height()).adjusted(clipViewOutset, 0, -clipViewOutset, 0);
}

void VTLClipBaseView::setFrame(const Rect& frame, Animation animation) {
    if (frame == target_ && (animation_ || placementPending_ || frame == frame_)) return;
    const bool wasPending = placementPending_;
    if (frame != target_) coverageMayHaveChanged();
    target_ = frame;
    // A glide under way is dropped where it is, without its landing.
    delete animation_.data();
    // Moving an item re-indexes its whole tree in the scene; with many clips a zoom would spend
    // its time on clips nobody sees, so those land when they come near the visible part.
    if (placed_ && !isNearVisible(frame_) && !isNearVisible(frame)) {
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
    glide->setDuration(int(frameAnimationSeconds * 1000));
    glide->setEasingCurve(QEasingCurve::InOutQuad);
    glide->setStartValue(qRect(frame_));
    glide->setEndValue(qRect(frame));
    connect(glide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyFrame(rectOf(value.toRectF())); });
    connect(glide, &QVariantAnimation::finished, this, [this] { applyFrame(target_); });
    animation_ = glide;
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

Rect VTLClipBaseView::visibleRect() const {
    // The timeline tells only the clips near what shows of a change; the rest read it there.
    return timeline_ ? timeline_->visibleRect() : visible_;
}

bool VTLClipBaseView::isNearVisible(const Rect& frame) const {
    const Rect visible = visibleRect();
    // Unknown until a view shows the timeline: then every clip counts as seen.
    if (visible.isEmpty()) return true;
    return visible.insetBy(-placementMargin, -placementMargin).intersects(frame);
}

void VTLClipBaseView::placeNow() {
    if (!placementPending_) return;
    placementPending_ = false;
    applyFrame(target_);
    if (redisplayPending_) redisplayContent();
}

void VTLClipBaseView::applyFrame(const Rect& frame) {
    if (frame == frame_) return;
    prepareGeometryChange();
    frame_ = frame;
    setPos(frame.minX(), frame.minY());
    layoutChildren();
    // The body keeps what it drew; a clip that moved may show other media under it (its window
    // into the media moves with an anchored clip), so it draws again, as it did when moved.
    if (contentView_) contentView_->update();
}

void VTLClipBaseView::layoutChildren() {
    if (!contentView_) return setVisibleTimelineRect(visibleRect());
    const double bodyWidth = std::max(0.0, frame_.width() - 2 * clipViewOutset);
    triggeredStatesContainerView_->setPos(clipViewOutset, triggeredStripTop);
    triggeredStatesContainerView_->setSize(QSizeF(bodyWidth, clipTriggeredStripHeight));
    contentView_->setPos(clipViewOutset, bodyTop);
    contentView_->setWidth(bodyWidth);
    if (statesContainerView_) {
        statesContainerView_->setPos(0, statesStripTop);
        statesContainerView_->setSize(
            QSizeF(frame_.width(), std::max(0.0, frame_.height() - statesStripTop)));
    }
    setVisibleTimelineRect(visibleRect());
}

void VTLClipBaseView::setSelected(bool selected) {
    if (!marks_.setSelected(selected).selectionChanged) return;
    if (contentView_) contentView_->setSelectedLook(selected);
    restack();
}

void VTLClipBaseView::setObjectWouldSnapTo(bool wouldSnapTo) {
    if (marks_.setWouldSnapTo(wouldSnapTo).snapChanged && contentView_)
        contentView_->setObjectWouldSnapTo(marks_.wouldSnapTo());
}

void VTLClipBaseView::setObjectIsInTheWay(bool inTheWay) {
    const ClipMarkChange change = marks_.setInTheWay(inTheWay);
    if (!contentView_) return;
    if (change.snapChanged) contentView_->setObjectWouldSnapTo(false);
    if (change.inTheWayChanged) contentView_->setObjectIsInTheWay(inTheWay);
}

void VTLClipBaseView::setRepresentedObjectIsDependent(bool dependent, const CompositionBaseObject* owner) {
    // Parts made later read the dependency from the object.
    if (!contentView_) return;
    const std::string tooltip =
        owner ? dependentClipTooltip(shownName(owner->name()), owner->snapStartTime(), owner->snapEndTime())
              : std::string();
    contentView_->nameView()->setAdditionalImageToDraw(dependent ? trackAssociationImage() : QImage(),
                                                       tooltip);
}

void VTLClipBaseView::setIsPlaying(bool playing) {
    playing_ = playing;
    if (contentView_) contentView_->setIsPlaying(playing);
}

void VTLClipBaseView::syncName() {
    if (contentView_) contentView_->syncName();
}

void VTLClipBaseView::setVisibleTimelineRect(const Rect& visible, LabelRepaint repaint) {
    visible_ = visible;
    // A clip waiting far away has nothing to show; its labels follow once it lands.
    if (placementPending_) {
        if (!isNearVisible(target_)) return;
        placeNow();
    }
    // Parts, labels, buttons and markers are made and kept in view only for clips that can be
    // seen: with thousands of clips a resize or scroll would otherwise lay out every one of them.
    // A clip coming near, or uncovered, is told then.
    if (!placed_ || !scene() || !isVisible() || !isNearVisible(frame_)) return;
    if (!contentView_) {
        // Made in the timeline's next pass, once the clips that others cover have left it.
        if (timeline_) return timeline_->clipWantsParts(*this);
        return makeParts();
    }
    if (visible.isEmpty()) return;
    const QPointF bodyOrigin = pos() + contentView_->pos();
    contentView_->setVisibleRect(qRect(visible).translated(-bodyOrigin), repaint);
    if (statesContainerView_)
        statesContainerView_->setVisibleRect(
            qRect(visible).translated(-(pos() + statesContainerView_->pos())));
}

void VTLClipBaseView::redisplayContent() {
    redisplayPending_ = placementPending_;
    if (redisplayPending_ || !contentView_) return;
    contentView_->update();
    contentView_->resizeTrimViews();
}

QVariant VTLClipBaseView::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemZValueHasChanged) coverageMayHaveChanged();
    return QGraphicsObject::itemChange(change, value);
}

void VTLClipBaseView::coverageMayHaveChanged() {
    if (timeline_) timeline_->clipCoverageMayHaveChanged(*this);
}

void VTLClipBaseView::restack() {
    setZValue(VTLSequencerViewController::clipStackingLevel(isTransition(), marks_.isSelected()));
}

} // namespace vtl
