/*
 * Plays one simulated mouse click or wheel turn over three stripes. Mouse and wheel events, as
 * well as updateClick, build a MouseClick from the current settings and hand it to begin, which
 * replaces the running one and starts the timer. The timer's animate asks for repaints until the
 * configured duration has passed, then drops the click and stops. The click's points have y up
 * while the widget has y down, so positions are flipped on the way in and again in paintEvent.
 * Starting a click and drawing it share one clock, now().
 */
#include "recordui/views/MouseClickPreviewView.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace vtl {

namespace {

QColor qColorOf(const ArchivedColor& c, double alpha) {
    // The product of both alphas is clamped because QColor accepts components from 0 to 1: a
    // colour alpha of 0.5 with a ring alpha of 0.5 gives 0.25.
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue),
                            static_cast<float>(std::clamp(c.alpha * alpha, 0.0, 1.0)));
}

std::int32_t frameworkButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 0;
    case Qt::RightButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    default:
        // Any further button, such as back or forward, shares number 3.
        return 3;
    }
}

const char* labelKey(MouseClickLabel label) {
    switch (label) {
    case MouseClickLabel::Left:
        return "Left";
    case MouseClickLabel::Right:
        return "Right";
    case MouseClickLabel::Middle:
        return "Middle";
    case MouseClickLabel::None:
        break;
    }
    // Reached for None; paintEvent tests for None first and does not look up the empty key.
    return "";
}

// The wheel arrows: a filled arrow of 32 × 36 points pointing the way the wheel turned.
void drawWheelArrow(QPainter& p, const std::string& name, QRectF box) {
    QPolygonF arrow;
    const QPointF c = box.center();
    // Half extents: the triangle's tip touches an edge of the box and its base runs through the
    // centre. In a 32 × 36 box, "arrow-up" is 32 wide and 18 high and fills the upper half. Any
    // name other than up, down or left points right.
    const double w = box.width() / 2;
    const double h = box.height() / 2;
    if (name == "arrow-up")
        arrow << QPointF(c.x(), c.y() - h) << QPointF(c.x() + w, c.y()) << QPointF(c.x() - w, c.y());
    else if (name == "arrow-down")
        arrow << QPointF(c.x(), c.y() + h) << QPointF(c.x() + w, c.y()) << QPointF(c.x() - w, c.y());
    else if (name == "arrow-left")
        arrow << QPointF(c.x() - w, c.y()) << QPointF(c.x(), c.y() - h) << QPointF(c.x(), c.y() + h);
    else
        arrow << QPointF(c.x() + w, c.y()) << QPointF(c.x(), c.y() - h) << QPointF(c.x(), c.y() + h);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
}

} // namespace

MouseClickPreviewView::MouseClickPreviewView(UserDefaults& defaults, ArchivedStyleCodec codec,
                                             QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , codec_(std::move(codec)) {
    clock_.start();
    timer_.setInterval(33);
    connect(&timer_, &QTimer::timeout, this, [this] { animate(); });
}

double MouseClickPreviewView::now() const {
    // A fixed time replaces the clock. Clicks started under it get start time 0, so a fixed 0.25
    // means a quarter of a second into the click, and it does not age between repaints.
    return fixedTime_ ? *fixedTime_ : static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

MouseClickSettings MouseClickPreviewView::currentSettings() const {
    MouseClickSettings s = MouseClickSettings::fromDefaults(defaults_);
    const auto color = [this](const char* key, ArchivedColor fallback) {
        const std::optional<PlistBytes> data = defaults_.dataForKey(key);
        // A missing entry, a codec without this conversion and data that does not decode all leave
        // the value that fromDefaults supplied.
        return data && codec_.colorFromData ? codec_.colorFromData(*data).value_or(fallback) : fallback;
    };
    s.leftColor = color("mouseColorLeft", s.leftColor);
    s.rightColor = color("mouseColorRight", s.rightColor);
    s.labelColor = color("mouseLabelColor", s.labelColor);
    if (const std::optional<PlistBytes> font = defaults_.dataForKey("mouseFont"); font && codec_.fontFromData)
        s.font = codec_.fontFromData(*font).value_or(s.font);
    return s;
}

void MouseClickPreviewView::begin(std::unique_ptr<MouseClick> click) {
    timer_.stop();
    // The previous click is destroyed here, so a pointer from currentClick() must not be kept
    // across a new start.
    click_ = std::move(click);
    timer_.start();
    update();
}

void MouseClickPreviewView::startClick(std::int32_t frameworkButton, unsigned clickCount, QPointF where) {
    // Turned to y up: in a view 120 high, a press at y 30 becomes 90, and paintEvent turns it back
    // to 30.
    const Point at{where.x(), height() - where.y()};
    begin(std::make_unique<MouseClick>(at, false, frameworkButton, clickCount, 0.0f, 0.0f, true,
                                       currentSettings(), fixedTime_ ? 0.0 : now()));
}

void MouseClickPreviewView::startWheel(QPointF delta, QPointF where) {
    const Point at{where.x(), height() - where.y()};
    begin(std::make_unique<MouseClick>(at, false, mouseWheelButtonNumber, 0, static_cast<float>(delta.x()),
                                       static_cast<float>(delta.y()), true, currentSettings(),
                                       fixedTime_ ? 0.0 : now()));
}

void MouseClickPreviewView::updateClick() {
    startClick(0, 0, QPointF(width() / 2.0, height() / 2.0));
}

void MouseClickPreviewView::mousePressEvent(QMouseEvent* event) {
    startClick(frameworkButtonOf(event->button()), 1, event->position());
}

void MouseClickPreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click here instead of to mousePressEvent, so the count
    // of 2 has to be given here.
    startClick(frameworkButtonOf(event->button()), 2, event->position());
}

void MouseClickPreviewView::wheelEvent(QWheelEvent* event) {
    const QPoint steps = event->angleDelta();
    // One notch of a usual wheel is 120 units, so an angle of 240 becomes 2.0; finer devices give
    // fractions.
    startWheel(QPointF(steps.x() / 120.0, steps.y() / 120.0), event->position());
}

void MouseClickPreviewView::animate() {
    // The duration is read again at each tick, so changing the setting also moves the end of a
    // running click. The update after the reset paints the bare stripes and so clears the last
    // frame.
    if (!click_ || click_->elapsedTime(now()) > MouseClickSettings::fromDefaults(defaults_).durationSeconds) {
        timer_.stop();
        click_.reset();
    }
    update();
}

void MouseClickPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 4, 4);
    p.setClipPath(clip);
    const double third = width() / 3.0;
    p.fillRect(QRectF(0, 0, third, height()), Qt::white);
    p.fillRect(QRectF(third, 0, third, height()), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    // The last stripe takes whatever width remains, which leaves no gap at the right edge.
    p.fillRect(QRectF(2 * third, 0, width() - 2 * third, height()), Qt::black);
    if (!click_) return;
    const MouseClickDrawing d = click_->drawAt(Point{0, 0}, now());
    const auto toView = [this](Point q) { return QPointF(q.x, height() - q.y); };
    const QPointF centre = toView(click_->point());
    for (const MouseClickRing& ring : d.rings) {
        const QColor colour = qColorOf(d.ringColor, ring.alpha);
        const QRectF oval(centre.x() - ring.radius, centre.y() - ring.radius, 2 * ring.radius,
                          2 * ring.radius);
        // The thinnest line still shows as a hairline.
        const QPen pen(colour, std::max(1.0, ring.lineWidth));
        // Filled rings have no outline, so the line width matters only for open ones.
        p.setPen(d.ringsFilled ? Qt::NoPen : pen);
        p.setBrush(d.ringsFilled ? QBrush(colour) : Qt::NoBrush);
        p.drawEllipse(oval);
    }
    const MouseClickSettings settings = currentSettings();
    QFont font(QString::fromStdString(settings.font.name));
    font.setPointSizeF(settings.font.pointSize > 0 ? settings.font.pointSize : 14);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    if (d.label != MouseClickLabel::None) {
        const QString text = QString::fromStdString(localizedString(labelKey(d.label)));
        const QPointF a = toView(d.labelAnchor);
        p.setPen(qColorOf(d.labelColor, d.labelAlpha));
        // drawText wants the baseline, while the anchor marks the text's vertical middle. With an
        // ascent of 12 and a height of 16 the baseline lies 4 below the anchor, and the text
        // reaches 8 to either side of it.
        p.drawText(QPointF(a.x(), a.y() + metrics.ascent() - metrics.height() / 2), text);
    }
    if (d.count) {
        const QString text = QString::number(*d.count);
        const QPointF a = toView(d.countAnchor);
        p.setPen(qColorOf(d.labelColor, d.countAlpha));
        // Unlike the label, the count ends at its anchor, so its own width is subtracted and more
        // digits grow to the left.
        p.drawText(
            QPointF(a.x() - metrics.horizontalAdvance(text), a.y() + metrics.ascent() - metrics.height() / 2),
            text);
    }
    if (!d.arrowImage.empty()) {
        const QPointF lowerLeft = toView(d.arrowOrigin);
        // The origin is the arrow's lower left corner, but QRectF starts at the top: an origin at
        // view y 80 gives a box from 44 to 80.
        drawWheelArrow(p, d.arrowImage, QRectF(lowerLeft.x(), lowerLeft.y() - 36, 32, 36));
    }
}

} // namespace vtl
