/*
 * Draws a button with an icon above a label at the bottom edge, and changes its look while the
 * pointer is inside. The icon comes from a mask tinted for hover, a normal and hover pair, or an
 * image sequence, in that order of preference. Entering and leaving start a timer that steps
 * player_, whose index picks the frame to draw. Painting and the partial updates of the animation
 * both rely on iconRect(), so they agree on where the icon is.
 */
#include "recordui/views/BaseIconAndLabelRecordWindowButton.h"

#include "platform/foundation/Resources.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>

namespace vtl {

namespace {

// The size fitted into the box keeping its proportions, never enlarged, centred and integral.
QRect fittedIconRect(const QRectF& box, QSizeF size) {
    // Also keeps the divisions below from dividing by zero.
    if (size.isEmpty() || box.isEmpty()) return {};
    // An icon of 200 x 100 in a box of 100 x 80 gives min(1, 0.5, 0.8) = 0.5, so it is drawn at
    // 100 x 50, 15 below the top of the box.
    const double scale = std::min({1.0, box.width() / size.width(), box.height() / size.height()});
    const QSizeF fitted(size.width() * scale, size.height() * scale);
    // Whole pixels without growing: an icon drawn at its own size is copied, not scaled.
    const QSize whole(static_cast<int>(std::lround(fitted.width())),
                      static_cast<int>(std::lround(fitted.height())));
    return QRect(QPoint(static_cast<int>(std::floor(box.x() + (box.width() - whole.width()) / 2)),
                        static_cast<int>(std::floor(box.y() + (box.height() - whole.height()) / 2))),
                 whole);
}

// SourceIn replaces the colour but keeps the alpha of the mask, so the shape and its soft edges
// survive. The painting happens on a copy and leaves the mask as it was.
QImage tinted(const QImage& mask, const QColor& color) {
    QImage out = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

} // namespace

BaseIconAndLabelRecordWindowButton::BaseIconAndLabelRecordWindowButton()
    : View(Rect(0, 0, 100, 100)) {
    labelFont_ = QFont();
    labelFont_.setPointSizeF(14);
    sequenceTimer_.setInterval(static_cast<int>(ImageSequencePlayer::tickSeconds * 1000));
    QObject::connect(&sequenceTimer_, &QTimer::timeout, this, [this] { imageSequenceTimerFired(); });
}

BaseIconAndLabelRecordWindowButton::~BaseIconAndLabelRecordWindowButton() = default;

void BaseIconAndLabelRecordWindowButton::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    update();
}

void BaseIconAndLabelRecordWindowButton::setIconMask(QImage mask) {
    iconMask_ = std::move(mask);
    // Tinted once here rather than at every paint, so a different hoverColor() shows only after
    // the mask is set again.
    iconMaskHover_ = iconMask_.isNull() ? QImage() : tinted(iconMask_, hoverColor());
    update();
}

void BaseIconAndLabelRecordWindowButton::setIconNormalAndHover(QImage normal, QImage hover) {
    iconNormal_ = std::move(normal);
    iconHover_ = std::move(hover);
    update();
}

void BaseIconAndLabelRecordWindowButton::setIconImageSequence(std::vector<QImage> images) {
    sequence_ = std::move(images);
    // The player's frame count must match sequence_, because iconToDraw() uses its index without
    // checking it.
    player_.setFrameCount(static_cast<std::int64_t>(sequence_.size()));
    update();
}

void BaseIconAndLabelRecordWindowButton::setLabel(std::string label) {
    label_ = std::move(label);
    update();
}

// Ignores hover and the current frame, so the button's width does not change while it animates.
const QImage* BaseIconAndLabelRecordWindowButton::iconForWidth() const {
    if (!iconMask_.isNull()) return &iconMask_;
    if (!iconNormal_.isNull()) return &iconNormal_;
    if (!sequence_.empty()) return &sequence_.back();
    return nullptr;
}

std::int64_t BaseIconAndLabelRecordWindowButton::requiredWidthForHeight(std::int64_t height) const {
    const QImage* icon = iconForWidth();
    std::optional<Size> iconSize;
    // Sizes are in device-independent units: an image 64 pixels wide with a pixel ratio of 2
    // counts as 32.
    if (icon) iconSize = Size{icon->deviceIndependentSize().width(), icon->deviceIndependentSize().height()};
    std::optional<double> labelWidth;
    // A label that may wrap adapts to the width it gets, so it is left out of the calculation.
    if (!label_.empty() && !allowsNonSingleLineLabels_)
        labelWidth = QFontMetricsF(labelFont_).horizontalAdvance(QString::fromStdString(label_));
    return button_bar_layout::requiredWidth(iconSize, labelWidth, static_cast<double>(height));
}

void BaseIconAndLabelRecordWindowButton::mouseEntered() {
    mouseIsInside_ = true;
    update();
    if (player_.beginIncreasing()) sequenceTimer_.start();
}

void BaseIconAndLabelRecordWindowButton::mouseExited() {
    mouseIsInside_ = false;
    update();
    if (player_.beginDecreasing()) sequenceTimer_.start();
}

// The tick can move to a frame of another size, so the area is taken before and after it and both
// are repainted; otherwise parts of a larger frame would remain.
void BaseIconAndLabelRecordWindowButton::imageSequenceTimerFired() {
    const QRect before = iconRect();
    if (!player_.tick()) sequenceTimer_.stop();
    update(before.united(iconRect()));
}

const QImage* BaseIconAndLabelRecordWindowButton::iconToDraw() const {
    // The pointer is tracked while disabled too, so enabling the button under it shows the hover
    // look at once.
    const bool hover = mouseIsInside_ && enabled_;
    if (!iconMask_.isNull()) return hover ? &iconMaskHover_ : &iconMask_;
    // The pair counts only when both images are set; with one alone the sequence is tried next.
    if (!iconNormal_.isNull() && !iconHover_.isNull()) return hover ? &iconHover_ : &iconNormal_;
    if (!sequence_.empty()) return &sequence_[static_cast<std::size_t>(player_.index())];
    return nullptr;
}

QRect BaseIconAndLabelRecordWindowButton::iconRect() const {
    const QImage* icon = iconToDraw();
    if (!icon) return {};
    // The label's line is taken off the bottom first: a height of 60 with a line of 20 leaves 40.
    // A button lower than its label gets an empty box and therefore an empty icon rectangle.
    const QRectF iconBox(0, 0, width(), std::max(0.0, height() - labelLineHeight()));
    return fittedIconRect(iconBox, icon->deviceIndependentSize());
}

void BaseIconAndLabelRecordWindowButton::enterEvent(QEnterEvent* event) {
    View::enterEvent(event);
    // No hover while the window is not key.
    if (window() && window()->isActiveWindow()) mouseEntered();
}

void BaseIconAndLabelRecordWindowButton::leaveEvent(QEvent* event) {
    View::leaveEvent(event);
    // enterEvent() may have ignored the entry, and then there is no hover to undo.
    if (mouseIsInside_) mouseExited();
}

void BaseIconAndLabelRecordWindowButton::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF b(0, 0, width(), height());
    // Disabled halves the opacity of label and icon alike; a labelAlphaFactor_ of 0.8 becomes 0.4.
    const double f = enabled_ ? 1.0 : 0.5;
    const bool hover = mouseIsInside_ && enabled_;
    const double labelLine = labelLineHeight();
    const QRect icon = iconRect();
    // A hover step redraws only the icon: the label's layout is the costly part.
    const bool labelDirty = !icon.contains(event->rect());
    // Without an icon the rectangle is null and contains nothing, so the label is drawn at every
    // paint.
    if (!label_.empty() && labelDirty) {
        QColor color = hover ? hoverColor() : QColor(0, 0, 0);
        color.setAlphaF(static_cast<float>(labelAlphaFactor_ * f));
        painter.setPen(color);
        painter.setFont(labelFont_);
        const QString text = QString::fromStdString(label_);
        QRectF box;
        if (allowsNonSingleLineLabels_) {
            // Wraps within 10 units of either side, so a width of 120 leaves 100 for text. The
            // height of 9999 stands for no limit; the measured height then places the block
            // against the bottom edge.
            const QRectF inner = b.adjusted(10, 0, -10, 0);
            const QRectF bounding = QFontMetricsF(labelFont_)
                                        .boundingRect(QRectF(0, 0, inner.width(), 9999),
                                                      Qt::AlignHCenter | Qt::TextWordWrap, text);
            box = QRectF(inner.x(), b.bottom() - bounding.height(), inner.width(), bounding.height());
        } else {
            box = QRectF(b.x(), b.bottom() - labelLine, b.width(), labelLine);
        }
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    const QImage* image = iconToDraw();
    if (!image) return;
    // Smoothing and opacity only where needed: a plain copy is the hover animation's fast path.
    if (f < 1.0) painter.setOpacity(f);
    // Compares drawn units with pixels, so an image with a pixel ratio of 2 is smoothed even when
    // it is not shrunk to fit.
    if (icon.size() != image->size()) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(icon, *image);
}

QImage BaseIconAndLabelRecordWindowButton::loadImageFromResources(const std::string& name) {
    const std::filesystem::path path = resourcesDirectory() / "images" / name;
    QImage image(QString::fromStdString(path.string()));
    // Drawn as is, without a conversion at every paint.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Inserts a four-digit number before the extension: "glow.png" from 1 to 3 loads glow0001.png,
// glow0002.png and glow0003.png. Images that fail to load are skipped, so the result can be
// shorter than the range, and it is empty if first exceeds last.
std::vector<QImage>
BaseIconAndLabelRecordWindowButton::loadImageSequenceFromResourcesWithName(const std::string& name, int first,
                                                                           int last) {
    const std::filesystem::path base(name);
    const std::string stem = base.stem().string();
    const std::string extension = base.extension().string();
    std::vector<QImage> images;
    for (int index = first; index <= last; ++index) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", index);
        QImage image = loadImageFromResources(stem + digits + extension);
        if (!image.isNull()) images.push_back(std::move(image));
    }
    return images;
}

} // namespace vtl
