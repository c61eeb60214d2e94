#pragma once
// The item that stands for one clip on the timeline until clips get their full views: the clip's
// top bar and body in their colours, the selection tint, and its stacking (transitions over
// selected clips over the rest) in its z-value. Its frame is the clip view's frame, reaching
// beyond the clip at both ends. Owned by the sequencer scene.

#include "platform/foundation/Geometry.h"
#include "timeline/SequencerViews.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QVariantAnimation>
#include <memory>

namespace vtl {

class CompositionBaseObject;

class SequencerClipItem : public QGraphicsObject {
    Q_OBJECT
public:
    explicit SequencerClipItem(const std::shared_ptr<CompositionBaseObject>& object);

    const CompositionBaseObject* object() const { return object_.get(); }
    static constexpr double kFrameAnimationSeconds = 0.25;

    // The clip view frame in timeline coordinates. Animated moves glide there from the frame shown
    // now; the first placement and any move without animation land at once (ending a glide).
    void setFrame(const Rect& frame, Animation animation = Animation::None);
    // Where the item is shown now; during a glide, between the old and the new frame.
    Rect frame() const { return frame_; }
    // Where the item ends up.
    Rect targetFrame() const { return target_; }
    bool isAnimatingFrame() const { return animation_ != nullptr; }
    // The clip itself, within the frame.
    QRectF clipRect() const;
    void setSelected(bool selected);
    bool isClipSelected() const { return selected_; }
    bool isTransition() const { return transition_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void restack();
    void applyFrame(const Rect& frame);

    std::shared_ptr<CompositionBaseObject> object_;
    Rect frame_;
    Rect target_;
    QPointer<QVariantAnimation> animation_;
    bool selected_ = false;
    bool transition_ = false;
    bool audio_ = false;
};

} // namespace vtl
