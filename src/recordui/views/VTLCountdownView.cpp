#include "recordui/views/VTLCountdownView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MonotonicClock.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace vtl {

VTLCountdownView::VTLCountdownView(QWidget* parent)
    : QWidget(parent)
    , clock_([] { return monotonicSeconds(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(15);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { stepTransition(); });
}

VTLCountdownView::~VTLCountdownView() = default;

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

QImage VTLCountdownView::renderNumber(unsigned number) const {
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_);
    const QString text = QString::number(number);
    const QFontMetricsF metrics(font_);
    const double textWidth = metrics.horizontalAdvance(text);
    const double textHeight = metrics.height();
    // Centred on the line box (ascent plus descent), as the number's string is measured.
    const QPointF origin((image.width() - textWidth) * 0.5,
                         (image.height() - textHeight) * 0.5 + metrics.ascent());
    painter.drawText(origin, text);
    return image;
}

std::shared_ptr<CountdownBlurLadder> VTLCountdownView::ladderFor(unsigned number) {
    auto found = ladders_.find(number);
    if (found != ladders_.end() && found->second->sharp().size() == size().expandedTo(QSize(1, 1)))
        return found->second;
    auto ladder = std::make_shared<CountdownBlurLadder>(renderNumber(number));
    ladders_[number] = ladder;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<CountdownBlurLadder> target = ladder;
    DispatchQueue::globalQueue()->async([sharp = ladder->sharp(), alive, target, this] {
        auto images = CountdownBlurLadder::blurredImages(sharp);
        // Handed back through the application object: the view may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [images = std::move(images), alive, target, this]() mutable {
                auto ladder = target.lock();
                if (!ladder || alive.expired()) return;
                ladder->setBlurred(std::move(images));
                if (transitionRunning()) update();
            },
            Qt::QueuedConnection);
    });
    return ladder;
}

void VTLCountdownView::prepareNumber(unsigned number) {
    ladderFor(number);
}

bool VTLCountdownView::blurredImagesReady(unsigned number) const {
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
    if (!transitionRunning()) {
        frameTimer_.stop();
        return;
    }
    if (clock_() - transitionStart_ >= 2 * halfTransitionSeconds) {
        transitionStart_ = -1;
        frameTimer_.stop();
    }
    update();
}

void VTLCountdownView::paintEvent(QPaintEvent*) {
    if (!hasShownNumber_) return;
    const auto ladder = ladderFor(shownNumber());
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), ladder->imageForRadius(shownRadius()));
}

} // namespace vtl
