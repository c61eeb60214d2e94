#include "recordui/views/VTLCountdownView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MonotonicClock.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace vtl {
namespace {

QImage renderCountdownNumber(unsigned number, QSize size, const QFont& font, const QColor& color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    const QString text = QString::number(number);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    const double textHeight = metrics.height();
    // Centred on the line box (ascent plus descent), as the number's string is measured.
    const QPointF origin((image.width() - textWidth) * 0.5,
                         (image.height() - textHeight) * 0.5 + metrics.ascent());
    painter.drawText(origin, text);
    return image;
}

} // namespace

VTLCountdownView::VTLCountdownView(QWidget* parent)
    : QWidget(parent)
    , clock_([] { return monotonicSeconds(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("countdownNumber"));
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(15);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { stepTransition(); });
}

VTLCountdownView::~VTLCountdownView() {
    drawingGate_->close();
    // Tens of megabytes of blurred numbers: handing them back to the system costs the main thread
    // a frame as the countdown ends, which is when the recording starts.
    if (!ladders_.empty())
        DispatchQueue::globalQueue()->async([ladders = std::move(ladders_)]() mutable { ladders.clear(); });
}

void VTLCountdownView::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
}

void VTLCountdownView::setFontAttributes(const QFont& font, const QColor& color) {
    if (font == font_ && color == color_) return;
    font_ = font;
    color_ = color;
    ladders_.clear();
    update();
}

std::shared_ptr<CountdownBlurLadder> VTLCountdownView::ladderFor(unsigned number) {
    const QSize side = size().expandedTo(QSize(1, 1));
    auto found = ladders_.find(number);
    if (found != ladders_.end() && found->second->size() == side) return found->second;
    auto ladder = std::make_shared<CountdownBlurLadder>(side);
    ladders_[number] = ladder;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<CountdownBlurLadder> target = ladder;
    // Drawing a glyph this large the first time costs the main thread a frame or more: the
    // worker draws it too (Qt paints text into images on any thread).
    DispatchQueue::globalQueue()->async(
        [number, side, font = font_, color = color_, gate = drawingGate_, alive, target, this] {
            // The gate is held while drawing and while handing back: while it is open the view,
            // and so the application object, are there.
            if (!gate->enter()) return;
            QImage sharp = renderCountdownNumber(number, side, font, color);
            // Each image is handed back as soon as it is made (the sharp one first, to be shown
            // at once); the view may be gone by the time it arrives.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [sharp, alive, target, this]() mutable {
                    auto ladder = target.lock();
                    if (!ladder || alive.expired()) return;
                    ladder->setSharp(std::move(sharp));
                    update();
                },
                Qt::QueuedConnection);
            gate->leave();
            auto blurred = CountdownBlurLadder::blurredImages(sharp);
            if (!gate->enter()) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [blurred = std::move(blurred), alive, target, this]() mutable {
                    auto ladder = target.lock();
                    if (!ladder || alive.expired()) return;
                    ladder->setBlurred(std::move(blurred));
                    if (transitionRunning()) update();
                },
                Qt::QueuedConnection);
            gate->leave();
        });
    return ladder;
}

void VTLCountdownView::prepareNumber(unsigned number) {
    ladderFor(number);
}

bool VTLCountdownView::imagesReady(unsigned number) const {
    auto found = ladders_.find(number);
    return found != ladders_.end() && found->second->ready();
}

void VTLCountdownView::setCurrentNumber(unsigned number) {
    if (!hasShownNumber_) {
        hasShownNumber_ = true;
        currentNumber_ = number;
        update();
        return;
    }
    ladderFor(number);
    // A change during a change starts over from the number now drawn.
    previousNumber_ = shownNumber();
    currentNumber_ = number;
    transitionStart_ = clock_();
    frameTimer_.start();
    stepTransition();
}

bool VTLCountdownView::transitionRunning() const {
    return transitionStart_ >= 0 && clock_() - transitionStart_ < 2 * halfTransitionSeconds;
}

unsigned VTLCountdownView::shownNumber() const {
    if (transitionRunning() && clock_() - transitionStart_ < halfTransitionSeconds) return previousNumber_;
    return currentNumber_;
}

double VTLCountdownView::shownRadius() const {
    if (!transitionRunning()) return 0;
    const double elapsed = std::max(0.0, clock_() - transitionStart_);
    const double maximum = CountdownBlurLadder::maximumRadius;
    if (elapsed < halfTransitionSeconds) return maximum * elapsed / halfTransitionSeconds;
    return std::max(0.0, maximum * (2 * halfTransitionSeconds - elapsed) / halfTransitionSeconds);
}

void VTLCountdownView::stepTransition() {
    // One last frame at the end draws the number sharp.
    if (!transitionRunning()) {
        transitionStart_ = -1;
        frameTimer_.stop();
    }
    update();
}

void VTLCountdownView::paintEvent(QPaintEvent*) {
    if (!hasShownNumber_) return;
    const auto ladder = ladderFor(shownNumber());
    const QImage& image = ladder->imageForRadius(shownRadius());
    // Until the worker has drawn it, the number is not shown (a frame or two at the start).
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image);
}

} // namespace vtl
