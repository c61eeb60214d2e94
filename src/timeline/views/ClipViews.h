#pragma once
// The item tree of one clip on the timeline. The root, VTLClipBaseView, lies at the clip's frame
// (10 beyond the object's span on each side) and holds, top down in Qt terms: the triggered-state
// strip (16 high), the body (56 high, exactly over the span) and the keyframe-state strip below.
// The body paints through ClipContentPainter and holds the name label, the language label of audio
// clips, the two trim handles and the context button; transitions get a body of their own. The
// rules (which parts, where, which handles are enabled) live in ClipViewRules. Owned by the
// sequencer scene; main thread only.

#include "drawing/views/VTLMenuDelegate.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/ClipContentPainter.h"
#include "timeline/ClipEditingContext.h"
#include "timeline/ClipMenuSpec.h"
#include "timeline/ClipViewRules.h"
#include "timeline/SequencerViews.h"

#include <QGraphicsObject>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QGraphicsSceneDragDropEvent;
class QMenu;
class QPropertyAnimation;

namespace vtl {

class ClipActionMenuLayer;
class CompositionBaseObject;
class CompositionBaseState;
class CompositionBaseTriggeredState;
class VTLClipBaseContentView;
class VTLClipDescriptionView;
class VTLClipTrimmingView;
class VTLClipFeedbackView;
class VTLMenu;
class VTLSnapIndicatorView;
class VTLTimeScaleImageButton;

// What a clip asks of the window around it.
struct ClipViewContext {
    std::function<double()> pixelsPerSecond;
    std::function<void()> takeValuesFromInspector;
    // Whether an effect of that name exists; drops of others are refused.
    std::function<bool(const std::string&)> isKnownEffect;
    // The timeline's message that the effect cannot be added to the object.
    std::function<void(const std::string& effectName, const CompositionBaseObject& object)>
        showEffectCannotBeAdded;
    // Where the hover action menus open; none: clips show no action menu.
    QPointer<ClipActionMenuLayer> actionMenuLayer;
    // A double click on the name label: the rename popover at the label. None: it goes to the body.
    std::function<void(VTLClipBaseContentView& body)> renameObject;
    // The contextual menu of a right click (for the selection) or of the menu button (for the clip
    // alone), and the dependency menu of a dependent clip's mark, at a global position. None: the
    // clips show none.
    std::function<void(VTLClipBaseContentView& body, ClipMenuOrigin origin, QPoint globalPosition)>
        showClipMenu;
    std::function<void(VTLClipBaseContentView& body, QPoint globalPosition)> showDependencyMenu;
    // Whether recordings' labels show their frame rates.
    std::function<bool()> showsFrameRates;
    // The clip interaction: a body's mouse events and those of its trim handles, in timeline
    // coordinates. Without it bodies take no presses (those start area selections) and handles
    // only show while held.
    std::function<void(VTLClipBaseContentView& body, ClipMousePhase phase, const GestureEvent& pointer)>
        bodyMouse;
    std::function<void(VTLClipBaseContentView& body, bool beginning, ClipMousePhase phase,
                       const GestureEvent& pointer)>
        trimMouse;
    // The strips' requests: a strip click expands or collapses the clip's track; markers move the
    // playhead and select their state.
    std::function<void(CompositionBaseObject& object)> toggleStripExpansion;
    std::function<void(double globalSeconds)> setCurrentTime;
    std::function<void(const std::shared_ptr<CompositionBaseState>& state)> selectState;
    std::function<void(const std::shared_ptr<CompositionBaseTriggeredState>& state)> selectTriggeredState;
    // A double click on a bar: the state's inspection popover below that rectangle of the scene.
    std::function<void(const std::shared_ptr<CompositionBaseObject>& object,
                       const std::shared_ptr<CompositionBaseTriggeredState>& state, const QRectF& sceneRect)>
        showTriggeredStateInspector;
};

// The keyframe-state strip; its states are placed by the strips' own work, so it is empty here.
class VTLClipStatesContainerView : public QGraphicsObject {
    Q_OBJECT
public:
    explicit VTLClipStatesContainerView(QGraphicsItem* parent = nullptr);
    void setSize(QSizeF size);
    // The part of the timeline that can be seen, in the strip's coordinates.
    void setVisibleRect(const QRectF& visible) { emit visibleRectChanged(visible); }
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

signals:
    // The strips' content follows.
    void sizeChanged(QSizeF size);
    void visibleRectChanged(const QRectF& visible);

private:
    QSizeF size_;
};

// The triggered-state strip, empty for the same reason.
class VTLClipTriggeredStatesContainerView : public VTLClipStatesContainerView {
    Q_OBJECT
public:
    using VTLClipStatesContainerView::VTLClipStatesContainerView;
};

// The triggered-state strip of a video track, which also shows the recorded mouse clicks.
class VTLClipEventTriggeredStatesContainerView : public VTLClipTriggeredStatesContainerView {
    Q_OBJECT
public:
    using VTLClipTriggeredStatesContainerView::VTLClipTriggeredStatesContainerView;
};

// The pulsing overlay over a body: red for a clip in the way, white for a snap target.
class VTLClipFeedbackView : public QGraphicsObject {
    Q_OBJECT
public:
    VTLClipFeedbackView(QSizeF size, QColor color, QGraphicsItem* parent);
    QColor feedbackColor() const { return color_; }
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QSizeF size_;
    QColor color_;
    QVariantAnimation* pulse_ = nullptr;
};

// The text label of a clip: its name kept within the visible part of the clip, drawn from a
// cached image unless selected (then black text).
class VTLClipDescriptionView : public QGraphicsObject {
    Q_OBJECT
public:
    explicit VTLClipDescriptionView(QGraphicsItem* parent);

    void setName(const std::string& name);
    const std::string& name() const { return name_; }
    void setSize(QSizeF size);
    void setAlignment(LabelAlignment alignment);
    void setRepresentedObjectIsSelected(bool selected);
    // The part of the label that can be seen, in its own coordinates.
    void setVisibleRect(const QRectF& visible);
    // An image drawn right of the text, flush with the top, with a tooltip shown only over it
    // (the dependency mark). A null image clears both.
    void setAdditionalImageToDraw(const QImage& image, const std::string& tooltip);
    bool hasAdditionalImage() const { return !additionalImage_.isNull(); }
    bool pointIsInRectForAdditionalImage(QPointF point) const { return additionalImageRect_.contains(point); }
    // The tooltip at a point: only over the image where it was last drawn.
    std::string tooltipAt(QPointF point) const;
    // How the last paint drew the text; for tests.
    bool lastDrawnFromCache() const { return lastDrawnFromCache_; }
    int cacheBuilds() const { return cacheBuilds_; }

    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    void recache();
    QSizeF textSize() const;

    std::string name_;
    QSizeF size_;
    LabelAlignment alignment_ = LabelAlignment::Centred;
    bool selected_ = false;
    QRectF visible_;
    bool visibleKnown_ = false;
    QImage cache_;
    QSizeF cachedTextSize_;
    QImage additionalImage_;
    std::string additionalImageTooltip_;
    QRectF additionalImageRect_;
    bool lastDrawnFromCache_ = false;
    int cacheBuilds_ = 0;
};

// The handle at one end of a body: blue when shown, shown only while hovered or dragged and only
// when enabled.
class VTLClipTrimmingView : public QGraphicsObject {
    Q_OBJECT
public:
    VTLClipTrimmingView(bool isBeginning, QGraphicsItem* parent);

    bool isBeginning() const { return isBeginning_; }
    void setEnabledHandle(bool enabled);
    bool isEnabledHandle() const { return enabled_; }
    void setSize(QSizeF size);
    bool isMouseDown() const { return mouseDown_; }
    // Shown, or on its way to being shown.
    bool isShownHandle() const { return isVisible() && targetOpacity_ > 0; }
    double shownOpacity() const { return shownOpacity_; }

    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // A lost mouse grab ends a press as a release.
    bool sceneEvent(QEvent* event) override;

private:
    void fadeTo(double opacity);
    void endPress();
    void forwardToBody(ClipMousePhase phase, const GestureEvent& pointer);

    bool isBeginning_;
    bool enabled_ = true;
    bool mouseInside_ = false;
    bool mouseDown_ = false;
    double targetOpacity_ = 0;
    double shownOpacity_ = 0;
    QSizeF size_{kTrimHandleWidth, 10};
    QPointer<QVariantAnimation> fade_;
};

// The body of a clip.
class VTLClipBaseContentView : public QGraphicsObject, public VTLMenuDelegate {
    Q_OBJECT
public:
    VTLClipBaseContentView(const std::shared_ptr<CompositionBaseObject>& object, const ClipParts& parts,
                           const ClipViewContext& context, QGraphicsItem* parent);
    ~VTLClipBaseContentView() override;

    const CompositionBaseObject* object() const { return object_.get(); }
    const std::shared_ptr<CompositionBaseObject>& sharedObject() const { return object_; }
    // A trim handle's mouse event, passed on to the clip interaction.
    void forwardTrimMouse(bool beginning, ClipMousePhase phase, const GestureEvent& pointer);
    void setWidth(double width);
    double width() const { return size_.width(); }

    VTLClipDescriptionView* nameView() const { return nameView_; }
    VTLClipDescriptionView* additionalTextInfoView() const { return additionalTextInfoView_; }
    VTLClipTrimmingView* beginningTrimView() const { return beginningTrimView_; }
    VTLClipTrimmingView* endTrimView() const { return endTrimView_; }
    VTLTimeScaleImageButton* contextMenuButton() const { return contextMenuButton_; }
    VTLClipFeedbackView* feedbackView() const { return feedbackView_; }
    VTLSnapIndicatorView* dropTimeIndicator() const { return dragDropTimeFeedbackView_; }

    void setSelectedLook(bool selected);
    void setObjectIsInTheWay(bool inTheWay);
    void setObjectWouldSnapTo(bool wouldSnapTo);
    void setIsPlaying(bool playing);
    void syncName();
    void recheckForTrimmability();
    void resizeTrimViews();
    virtual void repositionNameView();
    // The part of the timeline that can be seen, in the body's coordinates.
    void setVisibleRect(const QRectF& visible);
    void cancelPendingMenuShowing() { menuTimer_.stop(); }
    // The media time the thumbnails show while the pointer rests on the body; 0: not scrubbing.
    void setThumbScrubTime(double seconds);
    double thumbScrubTime() const { return thumbScrubTime_; }
    bool menuShowingIsPending() const { return menuTimer_.isActive(); }
    // The hover action menu shown now, or null.
    VTLMenu* currentActionMenu() const { return currentActionMenu_.get(); }
    void hideActionMenu();
    // --- VTLMenuDelegate
    void closeMenu(VTLMenu& menu) override;
    void vtlMenuWillClose(VTLMenu& menu) override;
    // Body clicks (also those that reach it through the faded context button).
    int bodyMouseUps() const { return bodyMouseUps_; }

    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // A lost mouse grab ends a press as a grab loss.
    bool sceneEvent(QEvent* event) override;
    virtual void paintBody(QPainter& painter, const QRectF& exposed);
    // Where the handles stand when the body places them itself; none: at the body's edges.
    virtual std::optional<TrimHandleFrames> ownTrimHandleFrames() const { return std::nullopt; }
    void contextMenuButtonMouseUp() { ++bodyMouseUps_; }
    // The menu button's action: the clip's own menu, below the button.
    void showContextMenu(VTLTimeScaleImageButton& button);
    bool isSelectedLook() const { return selected_; }
    double pixelsPerSecond() const;

private:
    void placeChildren();
    void pointerMovedTo(QPointF point);
    void doShowActionMenuIfNecessary();
    void updateContextButtonX();
    // The composition time and the object time under a body x.
    double globalTimeAtX(double x) const;
    bool isAudioTrack() const;

    std::shared_ptr<CompositionBaseObject> object_;
    ClipParts parts_;
    ClipViewContext context_;
    std::unique_ptr<ClipPreviewSource> preview_;
    QSizeF size_{0, kClipBodyHeight};
    bool selected_ = false;
    bool playing_ = false;
    QRectF visible_;
    VTLClipDescriptionView* nameView_ = nullptr;
    VTLClipDescriptionView* additionalTextInfoView_ = nullptr;
    VTLClipTrimmingView* beginningTrimView_ = nullptr;
    VTLClipTrimmingView* endTrimView_ = nullptr;
    VTLTimeScaleImageButton* contextMenuButton_ = nullptr;
    VTLClipFeedbackView* feedbackView_ = nullptr;
    VTLSnapIndicatorView* dragDropTimeFeedbackView_ = nullptr;
    QTimer menuTimer_;
    // Where the pointer rested when the menu was scheduled.
    QPointF menuPointer_;
    std::unique_ptr<VTLMenu> currentActionMenu_;
    // A closed menu lives on until its bubble has faded.
    std::unique_ptr<VTLMenu> closingActionMenu_;
    int bodyMouseUps_ = 0;
    bool bodyPressed_ = false;
    double thumbScrubTime_ = 0;
    // The object's rebuilt thumbnails are drawn as soon as they are announced.
    ScopedNotificationObserver thumbsObserver_;
};

// The body of a transition: a white box with a bar and an arrow and red marks at the transition's
// start and end.
class VTLClipTransitionContentView : public VTLClipBaseContentView {
    Q_OBJECT
public:
    using VTLClipBaseContentView::VTLClipBaseContentView;
    void repositionNameView() override;
    // Its own menu: copy the settings, and paste them while the clipboard holds settings that
    // can be pasted. The caller owns the menu.
    QMenu* makeTransitionMenu();
    void copyTransitionSettings();
    // False when the clipboard holds nothing that can be pasted.
    bool pasteTransitionSettings();

protected:
    void paintBody(QPainter& painter, const QRectF& exposed) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    // At the red marks: the handles move where the blend starts and ends.
    std::optional<TrimHandleFrames> ownTrimHandleFrames() const override;
};

// The root of a clip's tree.
class VTLClipBaseView : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double kFrameAnimationSeconds = 0.25;

    VTLClipBaseView(const std::shared_ptr<CompositionBaseObject>& object, const ClipViewContext& context);
    ~VTLClipBaseView() override;

    const CompositionBaseObject* object() const { return object_.get(); }
    const ClipParts& parts() const { return parts_; }
    VTLClipBaseContentView* contentView() const { return contentView_; }
    VTLClipStatesContainerView* statesContainerView() const { return statesContainerView_; }
    VTLClipTriggeredStatesContainerView* triggeredStatesContainerView() const {
        return triggeredStatesContainerView_;
    }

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
    void setVisibleTimelineRect(const Rect& visible);
    void redisplayContent();

    QRectF boundingRect() const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    void restack();
    void applyFrame(const Rect& frame);
    void layoutChildren();
    bool isNearVisible(const Rect& frame) const;

    std::shared_ptr<CompositionBaseObject> object_;
    ClipParts parts_;
    ClipMarks marks_;
    Rect frame_;
    Rect target_;
    Rect visible_;
    bool placed_ = false;
    bool placementPending_ = false;
    bool redisplayPending_ = false;
    QPointer<QVariantAnimation> animation_;
    VTLClipBaseContentView* contentView_ = nullptr;
    VTLClipStatesContainerView* statesContainerView_ = nullptr;
    VTLClipTriggeredStatesContainerView* triggeredStatesContainerView_ = nullptr;
};

// Builds a clip's tree for an object.
class VTLSequencerClipViewFactory {
public:
    static VTLClipBaseView* clipViewForObject(const std::shared_ptr<CompositionBaseObject>& object,
                                              const ClipViewContext& context);
};

} // namespace vtl
