/*
 * Draws one grid cell and turns pointer movement into calls on a SnippetPreviewRenderer. The
 * setters store pictures and flags and ask for a repaint; paintEvent() then chooses between the
 * stored image, the still and the live frame. Enter and move events both go through pointerAt(),
 * which starts a preview when the pointer reaches the picture, and leavePreview() ends it.
 * Rectangles are computed with y up and flipped by toWidget(), so painting and hit testing use the
 * same ones.
 */
#include "snippets/views/SnippetGridItemView.h"

#include "platform/ui/SpinningProgressIndicator.h"
#include "snippets/SnippetBrowserModel.h"
#include "snippets/SnippetGridGeometry.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vtl {

namespace {

// titleRectUp() measures with this font and paintEvent() draws with it; the two have to agree or
// the title would not fit its rectangle.
QFont titleFont() {
    QFont font;
    font.setPixelSize(11);
    return font;
}

} // namespace

SnippetGridItemView::SnippetGridItemView(QWidget* parent)
    : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and the preview could
    // not follow a hovering pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

SnippetGridItemView::~SnippetGridItemView() = default;

void SnippetGridItemView::setTitle(const std::string& title) {
    title_ = QString::fromStdString(title);
    update();
}

void SnippetGridItemView::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

// The renderer is borrowed and must stay alive while it is set here. A spinner is made only when
// there is neither a still nor a spinner, so repeated calls do not stack them.
void SnippetGridItemView::setLivePreview(SnippetPreviewRenderer* renderer) {
    renderer_ = renderer;
    if (renderer_ && still_.isNull() && !spinner_) {
        spinner_ = new SpinningProgressIndicator(Rect(0, 0, 16, 16));
        spinner_->setParent(this);
        // Lets clicks and moves over the spinner reach the item itself.
        spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeSpinner();
        spinner_->show();
        spinner_->startAnimation();
    }
}

void SnippetGridItemView::setStill(QImage still) {
    still_ = std::move(still);
    if (spinner_) {
        // Deletion waits for the event loop, so the pointer is cleared at once and placeSpinner()
        // and isSpinning() no longer see the old spinner.
        spinner_->stopAnimation();
        spinner_->deleteLater();
        spinner_ = nullptr;
    }
    update();
}

void SnippetGridItemView::setLiveFrame(QImage frame) {
    liveFrame_ = std::move(frame);
    update();
}

bool SnippetGridItemView::isSpinning() const {
    return spinner_ && spinner_->isAnimating();
}

// The menu is not owned: the QPointer turns null when it is deleted, and the action image then
// goes away with it.
void SnippetGridItemView::setContextMenu(QMenu* menu) {
    menu_ = menu;
    update();
}

void SnippetGridItemView::setSnippetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    update();
}

// With a still, live frames need the pointer on the picture and an enabled item. Without one the
// answer is true in any case, even for a disabled item.
bool SnippetGridItemView::drawsLive() const {
    const bool noStill = still_.isNull();
    return (previewInside_ || noStill) && (enabled_ || noStill);
}

Rect SnippetGridItemView::contentRectUp() const {
    return SnippetGridGeometry::itemContentRect({double(width()), double(height())}, !title_.isEmpty());
}

// The geometry is told whether the action image is showing, so the result can depend on the hover
// state; enter and leave therefore repaint.
Rect SnippetGridItemView::titleRectUp() const {
    const QFontMetrics metrics(titleFont());
    const Size size{double(metrics.horizontalAdvance(title_)), double(metrics.height())};
    return SnippetGridGeometry::itemTitleRect(contentRectUp(), size, mouseInside_ && menu_,
                                              {actionImageSide, actionImageSide});
}

// Flips y: in a widget 120 high, a rectangle at y 10 with height 80 gets its top at 120 - 10 - 80
// = 30.
QRect SnippetGridItemView::toWidget(const Rect& rect) const {
    return QRect(int(std::lround(rect.origin.x)),
                 int(std::lround(height() - rect.origin.y - rect.size.height)),
                 int(std::lround(rect.size.width)), int(std::lround(rect.size.height)));
}

QRect SnippetGridItemView::contentRect() const {
    return toWidget(contentRectUp());
}

QRect SnippetGridItemView::titleRect() const {
    return toWidget(titleRectUp());
}

QRect SnippetGridItemView::actionImageRect() const {
    return toWidget(
        SnippetGridGeometry::itemActionImageRect(titleRectUp(), {actionImageSide, actionImageSide}));
}

// Centres the 16 pixel spinner on the picture. In a widget 100 high with the picture's centre at
// 60 from the top, the frame starts at 100 - 60 - 8 = 32 from the bottom.
void SnippetGridItemView::placeSpinner() {
    if (!spinner_) return;
    const QRect content = contentRect();
    const QPoint centre = content.center();
    // A view's frame counts y up from the bottom of this widget.
    spinner_->setFrame(Rect(centre.x() - 8, height() - centre.y() - 8, 16, 16));
}

void SnippetGridItemView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSpinner();
}

void SnippetGridItemView::drawPicture(QPainter& painter, const QImage& picture, const QRect& into) const {
    if (picture.isNull()) return;
    const Rect fitted =
        SnippetBrowserModel::aspectFitRect({double(picture.width()), double(picture.height())},
                                           Rect(into.x(), into.y(), into.width(), into.height()));
    painter.drawImage(QRectF(fitted.origin.x, fitted.origin.y, fitted.size.width, fitted.size.height),
                      picture);
}

void SnippetGridItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect content = contentRect();
    QPainterPath backdrop;
    backdrop.addRoundedRect(QRectF(content), 5, 5);
    painter.fillPath(backdrop, QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.2f));
    // Set after the backdrop is filled, so the backdrop keeps its strength and only what follows
    // is dimmed.
    if (!enabled_) painter.setOpacity(0.5);
    if (renderer_) {
        if (still_.isNull() && !previewAsked_) {
            // Set before the call, so a repaint caused by the renderer does not ask again. It is
            // never reset: a view asks once, and only when it is first painted without a still.
            previewAsked_ = true;
            renderer_->previewNeeded(*this);
        }
        // Until the first live frame arrives the still stands in, so the picture does not blink
        // out when the pointer enters.
        if (drawsLive())
            drawPicture(painter, liveFrame_.isNull() ? still_ : liveFrame_, content);
        else
            drawPicture(painter, still_, content);
    } else {
        drawPicture(painter, image_, content);
    }
    if (!title_.isEmpty()) {
        painter.setFont(titleFont());
        painter.setPen(Qt::darkGray);
        // Centred on the title rect; elided only where the picture is narrower than the title.
        const QRect title = titleRect();
        const QString shown = QFontMetrics(titleFont()).elidedText(title_, Qt::ElideRight, content.width());
        painter.drawText(
            QRect(title.center().x() - content.width() / 2, title.y(), content.width(), title.height()),
            Qt::AlignCenter | Qt::TextDontClip, shown);
    }
    if (mouseInside_ && menu_) {
        // The action image: a round button with a downward chevron.
        const QRectF image = QRectF(actionImageRect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(Qt::darkGray, 1.2));
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawEllipse(image);
        const QPointF c = image.center();
        painter.drawPolyline(QPolygonF{{c.x() - 3, c.y() - 1}, {c.x(), c.y() + 2}, {c.x() + 3, c.y() - 1}});
    }
}

void SnippetGridItemView::enterEvent(QEnterEvent* event) {
    mouseInside_ = true;
    // The pointer may enter straight onto the picture, so the preview starts here without waiting
    // for a move.
    pointerAt(event->position());
    update();
}

void SnippetGridItemView::leaveEvent(QEvent*) {
    mouseInside_ = false;
    leavePreview();
    update();
}

void SnippetGridItemView::mouseMoveEvent(QMouseEvent* event) {
    pointerAt(event->position());
}

// The renderer hears of the entry before the first position. Leaving the picture for the title or
// the margin ends the preview though the pointer is still inside the widget.
void SnippetGridItemView::pointerAt(QPointF position) {
    if (!renderer_) return;
    const QRect content = contentRect();
    if (!content.contains(position.toPoint())) {
        leavePreview();
        return;
    }
    if (!previewInside_) {
        previewInside_ = true;
        renderer_->mouseEnteredPreview(*this);
    }
    // Pixels count from the left one to the right one: the last shows the snippet's end.
    renderer_->previewPointerMoved(
        *this, SnippetBrowserModel::relativePointerPosition(position.x() - content.x(), content.width() - 1));
    update();
}

// The flag makes this harmless to call twice, as when the pointer leaves the picture and then the
// widget. Dropping the live frame brings the still back.
void SnippetGridItemView::leavePreview() {
    if (!previewInside_) return;
    previewInside_ = false;
    liveFrame_ = QImage();
    if (renderer_) renderer_->mouseExitedPreview(*this);
    update();
}

void SnippetGridItemView::mousePressEvent(QMouseEvent* event) {
    pressedOnMenu_ = false;
    if (event->button() != Qt::LeftButton) return;
    if (menu_ && mouseInside_ && actionImageRect().contains(event->position().toPoint())) {
        pressedOnMenu_ = true;
        // Each action carries this view as its data, replacing any it had, so a handler can tell
        // which item the menu was opened for.
        for (QAction* action : menu_->actions())
            action->setData(QVariant::fromValue(static_cast<QObject*>(this)));
        menu_->popup(mapToGlobal(actionImageRect().bottomLeft()));
    }
}

void SnippetGridItemView::mouseReleaseEvent(QMouseEvent* event) {
    // The release that follows a press on the action image is not a click on the snippet; the
    // exchange reads and clears that flag in one go.
    if (event->button() != Qt::LeftButton || std::exchange(pressedOnMenu_, false)) return;
    // Dragging off the item before letting go calls the click off.
    if (!rect().contains(event->position().toPoint())) return;
    if (enabled_ && clicked_) clicked_(*this);
}

} // namespace vtl
