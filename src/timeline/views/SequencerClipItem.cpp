/*
 * Draws a clip as a top bar over a body and moves it to new frames, at once or by a glide.
 * setFrame records the goal in target_, and each step passes through applyFrame, which keeps
 * frame_, the item's position and its bounding rectangle in agreement. Painting works in local
 * coordinates from frame_, while selection changes both the colours and the stacking.
 */
#include "timeline/views/SequencerClipItem.h"

#include "model/CompositionBaseObject.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/VTLSequencerViewController.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionGraphicsItem>
#include <QVariantAnimation>

namespace vtl {

SequencerClipItem::SequencerClipItem(const std::shared_ptr<CompositionBaseObject>& object)
    : object_(object)
    , transition_(object && object->isTransition())
    , audio_(dynamic_cast<const CompositionAudioTrackObject*>(object.get()) != nullptr) {
    // With no accepted buttons, mouse presses pass through to whatever lies below the item.
    setAcceptedMouseButtons(Qt::NoButton);
    restack();
}

void SequencerClipItem::setFrame(const Rect& frame, Animation animation) {
    // Repeating the goal of a running glide does not restart it.
    if (frame == target_ && (animation_ || frame == frame_)) return;
    target_ = frame;
    // A glide under way is dropped where it is, without its landing.
    delete animation_.data();
    // A clip that has never been shown has nowhere to glide from.
    if (animation == Animation::None || frame_.isEmpty() || frame == frame_) {
        applyFrame(frame);
        return;
    }
    auto* glide = new QVariantAnimation(this);
    glide->setDuration(int(kFrameAnimationSeconds * 1000));
    glide->setEasingCurve(QEasingCurve::InOutQuad);
    glide->setStartValue(QRectF(frame_.minX(), frame_.minY(), frame_.width(), frame_.height()));
    glide->setEndValue(QRectF(frame.minX(), frame.minY(), frame.width(), frame.height()));
    connect(glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QRectF r = value.toRectF();
        applyFrame(Rect(r.x(), r.y(), r.width(), r.height()));
    });
    // Lands on target_ itself rather than on a value rebuilt from the interpolated rectangle.
    connect(glide, &QVariantAnimation::finished, this, [this] { applyFrame(target_); });
    // The QPointer turns null by itself when the stopped glide is deleted, which is what ends
    // isAnimatingFrame().
    animation_ = glide;
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void SequencerClipItem::applyFrame(const Rect& frame) {
    if (frame == frame_) return;
    // Has to precede the change to frame_: boundingRect() reads it, and the scene must learn of
    // the old bounds first.
    prepareGeometryChange();
    frame_ = frame;
    setPos(frame.minX(), frame.minY());
}

QRectF SequencerClipItem::clipRect() const {
    // Takes the outset off both ends. A frame narrower than two outsets gives a negative width,
    // which paint() treats as empty and skips.
    return QRectF(0, 0, frame_.width(), frame_.height()).adjusted(kClipViewOutset, 0, -kClipViewOutset, 0);
}

void SequencerClipItem::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    restack();
    update();
}

// Must run again whenever selected_ changes; transition_ is fixed at construction.
void SequencerClipItem::restack() {
    setZValue(VTLSequencerViewController::clipStackingLevel(transition_, selected_));
}

QRectF SequencerClipItem::boundingRect() const {
    return QRectF(0, 0, frame_.width(), frame_.height());
}

void SequencerClipItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF clip = clipRect();
    if (clip.isEmpty()) return;
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // A clip lower than the bar height is all bar, leaving a body of height zero.
    const QRectF topBar(clip.x(), clip.y(), clip.width(), std::min(kClipTopBarHeight, clip.height()));
    const QRectF body(clip.x(), topBar.bottom(), clip.width(), clip.height() - topBar.height());
    painter->fillRect(topBar, selected_ ? highlight : QColor(128, 128, 128));
    const int bodyGrey = audio_ ? 128 : 179; // white 0.5 for audio, 0.7 for the rest
    painter->fillRect(body, QColor(bodyGrey, bodyGrey, bodyGrey));
    painter->fillRect(QRectF(body.x(), body.y(), 1, body.height()), Qt::darkGray);
    painter->fillRect(QRectF(body.right() - 1, body.y(), 1, body.height()), Qt::darkGray);
    if (selected_) {
        QColor tint = highlight;
        tint.setAlphaF(0.4);
        // Drawn last, so the tint also covers the body's edge lines.
        painter->fillRect(clip, tint);
    }
}

} // namespace vtl
