#pragma once
// One keyframe marker of a clip's strip: a click jumps the playhead to its state and selects it, a
// drag moves it, a right click sets its timing curve or removes it. Owned by the strip's content
// or one of its rows.

#include "timeline/KeyframeStrips.h"
#include "timeline/ScopedKeyObservation.h"

#include <QGraphicsObject>
#include <QImage>
#include <memory>

namespace vtl {

class CompositionBaseState;
class VTLClipStripContent;

// One keyframe marker, 18 x 24. Its image is drawn once per look and shared. It follows its
// state's time.
class VTLClipStateView : public QGraphicsObject {
    Q_OBJECT
public:
    enum class Shape { Plain, EffectStart, EffectEnd };

    VTLClipStateView(std::shared_ptr<CompositionBaseState> state, VTLClipStripContent& strip,
                     QGraphicsItem* parent);

    const std::shared_ptr<CompositionBaseState>& representedState() const { return state_; }
    void setMarkerShape(Shape shape);
    Shape markerShape() const { return shape_; }
    void setRepresentedStateIsSelected(bool selected);
    bool representedStateIsSelected() const { return selected_; }
    void setRepresentedStateIsHighlighted(bool highlighted);
    bool representedStateIsHighlighted() const { return highlighted_; }
    void setMarkerOpacity(double opacity);
    double markerOpacity() const { return opacity_; }

    // The image of a look, made on first use; for tests, how many were made.
    static QImage markerImage(Shape shape, bool selected, bool highlighted, double opacity, double scale);
    static int markerImagesMade();

    QRectF boundingRect() const override {
        return QRectF(0, 0, keyframestrips::markerWidth, keyframestrips::markerHeight);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    bool sceneEvent(QEvent* event) override;

private:
    std::shared_ptr<CompositionBaseState> state_;
    VTLClipStripContent& strip_;
    Shape shape_ = Shape::Plain;
    bool selected_ = false;
    bool highlighted_ = false;
    double opacity_ = 1;
    ScopedKeyObservation time_;
};

} // namespace vtl
