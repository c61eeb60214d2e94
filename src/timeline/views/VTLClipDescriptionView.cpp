/*
 * Draws a clip's name, and optionally an image after it, inside the part of the label that can be
 * seen. The setters store state and leave the drawing to paint(), which rebuilds the white text
 * image if it is stale, asks labelTextPlacement where the text goes, and then draws either that
 * image or text laid out in title_. paint() also records where the extra image landed, and the
 * hover tooltip is decided from that rectangle, so none shows before the image has been drawn.
 */
#include "timeline/views/VTLClipDescriptionView.h"

#include "timeline/views/ClipViewSupport.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace vtl {

using detail::rectOf;

namespace {

QFont clipLabelFont() {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

// For drawing; textSize() measures with clipLabelFont(), which differs only in the antialiasing
// strategy.
QFont shownTextFont() {
    QFont font = clipLabelFont();
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

} // namespace

VTLClipDescriptionView::VTLClipDescriptionView(QGraphicsItem* parent)
    : QGraphicsObject(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void VTLClipDescriptionView::setName(const std::string& name) {
    // An equal name is skipped only when its image exists or is already due, or when there is no
    // text to draw.
    if (name == name_ && (cacheStale_ || !cache_.isNull() || name.empty())) return;
    name_ = name;
    // Made when first drawn: most of thousands of clips are never seen.
    cacheStale_ = true;
    update();
}

void VTLClipDescriptionView::setAdditionalImageToDraw(const QImage& image, const std::string& tooltip) {
    additionalImage_ = image;
    additionalImageTooltip_ = image.isNull() && tooltip.empty() ? std::string() : tooltip;
    // Otherwise tooltipAt() would go on matching the place of the removed image.
    if (image.isNull()) additionalImageRect_ = QRectF();
    setAcceptHoverEvents(!additionalImageTooltip_.empty());
    // Qt shows an item's tooltip anywhere over it, so this stays blank until hoverMoveEvent() sets
    // it for the point under the mouse.
    setToolTip(QString());
    update();
}

void VTLClipDescriptionView::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    setToolTip(QString::fromStdString(tooltipAt(event->pos())));
    QGraphicsObject::hoverMoveEvent(event);
}

std::string VTLClipDescriptionView::tooltipAt(QPointF point) const {
    return pointIsInRectForAdditionalImage(point) ? additionalImageTooltip_ : std::string();
}

void VTLClipDescriptionView::setSize(QSizeF size) {
    if (size == size_) return;
    // Must precede the change, since boundingRect() reads size_.
    prepareGeometryChange();
    size_ = size;
}

void VTLClipDescriptionView::setAlignment(LabelAlignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    cacheStale_ = true;
    update();
}

void VTLClipDescriptionView::setRepresentedObjectIsSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void VTLClipDescriptionView::setVisibleRect(const QRectF& visible, LabelRepaint repaint) {
    const QRectF shown = boundingRect().intersected(visible);
    // Only the part inside the label counts: for a label 100 wide, a visible span going from
    // 0..500 to 0..300 shows 0..100 both times and needs no repaint.
    if (visibleKnown_ && shown == boundingRect().intersected(visible_)) {
        visible_ = visible;
        return;
    }
    visible_ = visible;
    visibleKnown_ = true;
    // Asked for after a whole repaint, a second paint of the same pixels would follow it.
    if (repaint == LabelRepaint::AsMoved) update();
}

QSizeF VTLClipDescriptionView::textSize() const {
    if (name_.empty()) return {};
    const QFontMetricsF metrics(clipLabelFont());
    return QSizeF(metrics.horizontalAdvance(QString::fromStdString(name_)), metrics.height());
}

// The normal look (white text) is drawn once into an image; greyscale antialiasing keeps it crisp
// on any background.
void VTLClipDescriptionView::recache() {
    cacheStale_ = false;
    title_.clear();
    ++cacheBuilds_;
    ++textLayouts_;
    cachedTextSize_ = textSize();
    const std::optional<Size> size =
        cachedLabelImageSize(Size{cachedTextSize_.width(), cachedTextSize_.height()}, clipLabelPadding);
    if (!size) {
        // A placeholder that is not null, because setName() reads a null cache_ as not yet made
        // and paint() passes its width to the placement.
        cache_ = QImage(5, 5, QImage::Format_ARGB32_Premultiplied);
        cache_.fill(Qt::transparent);
        return;
    }
    cache_ = QImage(int(size->width), int(size->height), QImage::Format_ARGB32_Premultiplied);
    cache_.fill(Qt::transparent);
    QPainter painter(&cache_);
    painter.setFont(shownTextFont());
    painter.setPen(Qt::white);
    // The text sits clipLabelPadding below the image's top, which paint() subtracts again when it
    // places the image.
    painter.drawText(QRectF(0, clipLabelPadding, size->width, cachedTextSize_.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(name_));
}

void VTLClipDescriptionView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    lastDrawnFromCache_ = false;
    if (cacheStale_) recache();
    const QRectF visible = visibleKnown_ ? visible_ : boundingRect();
    // An empty name still shows the image, right of where the text would begin.
    const auto drawAdditionalImage = [&](double textX, double textWidth) {
        if (additionalImage_.isNull()) return;
        // Rounded to a whole pixel: text at 10 that is 40.4 wide puts the image at 56.
        additionalImageRect_ =
            QRectF(std::round(textX + 6 + textWidth), 0, additionalImage_.width(), additionalImage_.height());
        painter->drawImage(additionalImageRect_.topLeft(), additionalImage_);
    };
    if (name_.empty()) {
        // With 0..100 showing, a centred label puts the image at 56 (50 plus the gap of 6), any
        // other at 16.
        const QRectF shown = boundingRect().intersected(visible);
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
        painter->drawImage(QPointF(placement->origin.x, top - clipLabelPadding), cache_);
        lastDrawnFromCache_ = true;
        drawAdditionalImage(placement->origin.x, placement->width);
        return;
    }
    if (title_.prepare(QString::fromStdString(name_), shownTextFont(), placement->width)) ++textLayouts_;
    if (!title_.isKept()) ++textLayouts_;
    title_.draw(*painter, QRectF(placement->origin.x, top, placement->width, cachedTextSize_.height()),
                selected_ ? Qt::black : Qt::white);
    drawAdditionalImage(placement->origin.x, placement->width);
}

} // namespace vtl
