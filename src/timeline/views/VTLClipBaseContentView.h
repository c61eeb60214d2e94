#pragma once
// The body of a clip: paints through ClipContentPainter and holds the name label, the language
// label of audio clips, the two trim handles and the context button; shows the hover action menu
// and takes drops of effects and animation groups. Owned by the clip's root item; main thread
// only.

#include "drawing/views/VTLMenuDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/ClipContentPainter.h"
#include "timeline/ClipEditingContext.h"
#include "timeline/ClipPreviewSource.h"
#include "timeline/ClipViewRules.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipDescriptionView.h"
#include "timeline/views/VTLClipFeedbackView.h"
#include "timeline/views/VTLClipTrimmingView.h"

#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <memory>
#include <optional>

class QGraphicsSceneDragDropEvent;

namespace vtl {

class CompositionBaseObject;
class VTLMenu;
class VTLSnapIndicatorView;
class VTLTimeScaleImageButton;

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
    void setVisibleRect(const QRectF& visible, LabelRepaint repaint = LabelRepaint::AsMoved);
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
    // Times the body has drawn its top bar, fills, preview and tint; for tests.
    int bodyDrawings() const { return bodyDrawings_; }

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
    QSizeF size_{0, clipBodyHeight};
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
    int bodyDrawings_ = 0;
    bool bodyPressed_ = false;
    double thumbScrubTime_ = 0;
    // The object's rebuilt thumbnails are drawn as soon as they are announced.
    ScopedNotificationObserver thumbsObserver_;
};

} // namespace vtl
