#pragma once
// The root of the item tree of one clip on the timeline. It lies at the clip's frame (10 beyond
// the object's span on each side) and holds, top down in Qt terms: the triggered-state strip (16
// high), the body (56 high, exactly over the span) and the keyframe-state strip below; those
// parts are made when the clip first comes into view (or is asked for them). The rules
// (which parts, where, which handles are enabled) live in ClipViewRules. Owned by the sequencer
// scene; main thread only.

#include "platform/foundation/Geometry.h"
#include "timeline/ClipMarks.h"
#include "timeline/ClipViewRules.h"
#include "timeline/SequencerViews.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipDescriptionView.h"
#include "timeline/views/VTLClipTriggeredStatesContainerView.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <memory>

namespace vtl {

class CompositionBaseObject;
class VTLSequencerView;

class VTLClipBaseView : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double frameAnimationSeconds = 0.25;
    // How far beyond the visible part clips are still kept in place, so a short scroll finds them there.
    static constexpr double placementMargin = 200;

    VTLClipBaseView(const std::shared_ptr<CompositionBaseObject>& object, const ClipViewContext& context);
    ~VTLClipBaseView() override;

    const CompositionBaseObject* object() const { return object_.get(); }
    const ClipParts& parts() const { return parts_; }
    // The parts are made when the clip first comes into view, or when asked for.
    VTLClipBaseContentView* contentView() const {
        makePartsNow();
        return contentView_;
    }
    VTLClipStatesContainerView* statesContainerView() const {
        makePartsNow();
        return statesContainerView_;
    }
    VTLClipTriggeredStatesContainerView* triggeredStatesContainerView() const {
        makePartsNow();
        return triggeredStatesContainerView_;
    }
    bool hasParts() const { return contentView_ != nullptr; }
    // The parts as they are: null until made. For passes over every clip, which must not make them.
    VTLClipBaseContentView* contentViewIfMade() const { return contentView_; }
    VTLClipStatesContainerView* statesContainerViewIfMade() const { return statesContainerView_; }
    void makePartsNow() const { const_cast<VTLClipBaseView*>(this)->makeParts(); }
    // Lets go of the parts, made again when the clip next comes into view or is asked for them.
    void dropParts();
    // Whether the clip lies in or near the part of the timeline that can be seen.
    bool isNearVisibleArea() const { return isNearVisible(frame_); }

    // The clip view frame in timeline coordinates. Animated moves glide there from the frame shown
    // now; the first placement and any move without animation land at once (ending a glide). A
    // move that starts and ends far from the visible part waits until the clip comes near it
    // (setVisibleTimelineRect) or is asked for (placeNow).
    void setFrame(const Rect& frame, Animation animation = Animation::None);
    Rect frame() const { return frame_; }
    bool isPlacementPending() const { return placementPending_; }
    void placeNow();
    Rect targetFrame() const { return target_; }
    bool isAnimatingFrame() const { return animation_ != nullptr; }
    // The clip itself, within the frame: the body's span over the clip's full height.
    QRectF clipRect() const;

    void setSelected(bool selected);
    bool isClipSelected() const { return marks_.isSelected(); }
    void setObjectWouldSnapTo(bool wouldSnapTo);
    void setObjectIsInTheWay(bool inTheWay);
    const ClipMarks& marks() const { return marks_; }
    bool isTransition() const { return parts_.body == ClipBodyKind::Transition; }
    void setIsPlaying(bool playing);
    void syncName();
    // Marks a clip that belongs to another track (its owner, which may be null): the label shows
    // the dependency image, with the owner's name and span as its tooltip.
    void setRepresentedObjectIsDependent(bool dependent, const CompositionBaseObject* owner);
    // The part of the timeline that can be seen, in timeline coordinates.
    void setVisibleTimelineRect(const Rect& visible, LabelRepaint repaint = LabelRepaint::AsMoved);
    void redisplayContent();

    QRectF boundingRect() const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    // The timeline that holds it, also while it is out of the scene because another clip covers it.
    void setTimeline(VTLSequencerView* timeline) { timeline_ = timeline; }

protected:
    // A new stacking level may cover other clips or uncover them.
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void coverageMayHaveChanged();
    void makeParts();
    void restack();
    void applyFrame(const Rect& frame);
    void layoutChildren();
    bool isNearVisible(const Rect& frame) const;
    Rect visibleRect() const;

    std::shared_ptr<CompositionBaseObject> object_;
    VTLSequencerView* timeline_ = nullptr;
    ClipViewContext context_;
    ClipParts parts_;
    ClipMarks marks_;
    Rect frame_;
    Rect target_;
    // What shows of the timeline, for a clip without one.
    Rect visible_;
    bool placed_ = false;
    bool placementPending_ = false;
    bool redisplayPending_ = false;
    bool playing_ = false;
    bool makingParts_ = false;
    QPointer<QVariantAnimation> animation_;
    VTLClipBaseContentView* contentView_ = nullptr;
    VTLClipStatesContainerView* statesContainerView_ = nullptr;
    VTLClipTriggeredStatesContainerView* triggeredStatesContainerView_ = nullptr;
};

} // namespace vtl
