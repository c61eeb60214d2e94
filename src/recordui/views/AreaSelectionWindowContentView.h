#pragma once
// Fills the area selection window: dims everything but the area, draws the moving dashed border,
// the handles and the optional safe-area bands, sets the cursor over handles and edges, and turns
// drags into moves and resizes (the maths is AreaSelectionDragTracker's). Owns the edited
// rectangle, in points with y up from the screen's lower-left corner. Owned by its window; main
// thread.

#include "platform/foundation/Geometry.h"
#include "recordui/AreaSelectionDrag.h"

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <optional>

namespace vtl {

// What the content view asks of and tells its window.
class AreaSelectionContentViewOwner {
public:
    virtual ~AreaSelectionContentViewOwner() = default;
    virtual bool allowsUserDefinedSize() const = 0;
    // width / height while the ratio is locked.
    virtual std::optional<double> lockedRatio() const = 0;
    virtual void mouseDownInSelectionView(Point p) = 0;
    virtual void mouseDraggedInSelectionView(Point p) = 0;
    virtual void mouseDraggedInSelectionView(Point p, const Rect& area) = 0;
    virtual void mouseUpInSelectionView() = 0;
    // The pointer left the screen during a drag (`globalPosition` in the window system's pixels).
    virtual void reselectDisplayWithPoint(QPoint globalPosition) = 0;
    // The user changed the rectangle with the mouse.
    virtual void selectedRectChanged(const Rect& rect) = 0;
};

class AreaSelectionWindowContentView : public QWidget {
public:
    AreaSelectionWindowContentView(QWidget* parent, const Rect& highlightFrame,
                                   AreaSelectionContentViewOwner* owner);

    const Rect& selectedRect() const { return selectedRect_; }
    void setSelectedRect(const Rect& rect);
    void setShowActionTitleSafeAreas(bool show);
    void setActionSafeSize(Size actionSafe, Size titleSafe);
    // Advances the dash phase and repaints what it moves.
    void animateOneStep();
    QRegion animationRegion() const;
    float currentPhase() const { return currentPhase_; }
    bool isCurrentlyInDrag() const { return drag_.isDragging(); }
    AreaHandle clickedHandle() const { return drag_.clickedHandle(); }
    // The screen as it was before the window opened, painted under the dimming where no
    // compositing manager shows the live screen through the window.
    void setBackdrop(QImage backdrop);

    // View points (y up) from widget pixels and back.
    Point viewPoint(QPointF widgetPosition) const;
    QRectF widgetRect(const Rect& viewRect) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateTrackingAreas();
    Rect bounds() const;

    AreaSelectionContentViewOwner* owner_;
    Rect selectedRect_;
    AreaSelectionDragTracker drag_;
    std::vector<AreaCursorZone> zones_;
    float currentPhase_ = 0;
    bool showSafeAreas_ = false;
    Size actionSafe_, titleSafe_;
    QImage backdrop_;
};

} // namespace vtl
