#pragma once
// The text label of a clip: its name kept within the visible part of the clip, drawn from a
// cached image (made when first drawn) unless selected (then black text). Owned by the body (a child item);
// main thread only.

#include "timeline/ClipViewRules.h"
#include "timeline/views/ClipTitleLayout.h"

#include <QGraphicsObject>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <string>

namespace vtl {

// Whether a label that a change of the visible part moves asks to be drawn again, or the view is
// repainting whole anyway (its viewport resized), which draws it in its new place.
enum class LabelRepaint { AsMoved, WithTheView };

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
    void setVisibleRect(const QRectF& visible, LabelRepaint repaint = LabelRepaint::AsMoved);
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
    // Times the label has measured and laid out its text (for its cached image, or cut short for
    // the part shown); for tests.
    int textLayouts() const { return textLayouts_; }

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
    bool cacheStale_ = false;
    // The name as last drawn as text (cut short, or selected), laid out until the width shown or
    // the name changes: repainting the timeline (a resize of the window) lays out no title again.
    ClipTitleLayout title_;
    QSizeF cachedTextSize_;
    QImage additionalImage_;
    std::string additionalImageTooltip_;
    QRectF additionalImageRect_;
    bool lastDrawnFromCache_ = false;
    int cacheBuilds_ = 0;
    int textLayouts_ = 0;
};

} // namespace vtl
