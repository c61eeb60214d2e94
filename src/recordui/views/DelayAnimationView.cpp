#include "recordui/views/DelayAnimationView.h"

#include "audio/BuiltInAudioPlayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/CountdownGeometry.h"
#include "recordui/CountdownSound.h"
#include "recordui/views/CountdownDrawingGate.h"
#include "recordui/views/DelayAnimation.h"
#include "recordui/views/DelayAnimationWindow.h"
#include "recordui/views/VTLCountdownView.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

QFont countdownLabelFont(int viewHeight) {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(std::max(1, int(std::lround(countdownLabelFontSize(viewHeight)))));
    return font;
}

QString countdownHintText(bool escapeHint) {
    return QString::fromStdString(localizedString(escapeHint ? "CancelWithESC" : "SkipTimerWithReturn"));
}

// The dark material the square stands on, with the hint line and the stop key's line. Qt draws
// text into images on any thread: workers make these ahead of the first paint.
void drawCountdownBackdrop(QPainter& painter, QSize size, const QString& first, const QString& second) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, size.width(), size.height()), DelayAnimationWindow::cornerRadius,
                          DelayAnimationWindow::cornerRadius);
    painter.fillPath(square, QColor(24, 24, 26, 222));

    const QFont font = countdownLabelFont(size.height());
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const Size viewSize{double(size.width()), double(size.height())};
    const Size firstSize{metrics.horizontalAdvance(first), metrics.height()};
    const Size secondSize{metrics.horizontalAdvance(second), metrics.height()};
    // The origins are y up from the bottom edge; each is the bottom left of its line's box.
    const Point firstOrigin = countdownFirstLineOrigin(viewSize, firstSize);
    const Point secondOrigin = countdownSecondLineOrigin(viewSize, firstSize, secondSize);
    painter.drawText(QPointF(firstOrigin.x, size.height() - firstOrigin.y - metrics.descent()), first);
    painter.drawText(QPointF(secondOrigin.x, size.height() - secondOrigin.y - metrics.descent()), second);
}

QImage renderCountdownBackdrop(QSize size, const QString& first, const QString& second) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawCountdownBackdrop(painter, size, first, second);
    return image;
}

} // namespace

DelayAnimationView::DelayAnimationView(unsigned seconds, std::string cancelHotKeyFullString, QWidget* parent)
    : QWidget(parent)
    , timeline_(seconds)
    , cancelHotKeyFullString_(std::move(cancelHotKeyFullString))
    , clock_([] { return monotonicSeconds(); })
    , drawingGate_(std::make_shared<CountdownDrawingGate>()) {
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("countdownView"));
    setAttribute(Qt::WA_TranslucentBackground);
    soundPath_ = countdownSoundPath(UserDefaults::standard().integerForKey(countdownSoundNumberKey)).string();
    if (!soundPath_.empty()) audioPlayer_ = BuiltInAudioPlayer::create(soundPath_);

    countdownView_ = new VTLCountdownView(this);
    countdownView_->setClock([this] { return clock_(); });
    animationTimer_.setSingleShot(true);
    animationTimer_.setTimerType(Qt::PreciseTimer);
    connect(&animationTimer_, &QTimer::timeout, this, [this] { progressAnimation(); });
    // The number view learns its size (and font) in resizeEvent; the number shows from then on.
    countdownView_->setCurrentNumber(timeline_.counter());
}

DelayAnimationView::~DelayAnimationView() {
    drawingGate_->close();
}

void DelayAnimationView::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
}

void DelayAnimationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutNumber();
}

void DelayAnimationView::layoutNumber() {
    const Rect frame = countdownNumberFrame(Size{double(width()), double(height())});
    countdownView_->setGeometry(
        QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height).toAlignedRect());
    QFont numberFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    numberFont.setPixelSize(std::max(1, int(std::lround(countdownNumberFontSize(frame.size.width)))));
    numberFont.setWeight(QFont::Normal);
    countdownView_->setFontAttributes(numberFont, Qt::white);
    countdownView_->prepareNumber(timeline_.counter());
    if (timeline_.counter() > 1) countdownView_->prepareNumber(timeline_.counter() - 1);
    prepareBackdrops();
}

void DelayAnimationView::prepareBackdrops() {
    const QSize side = size();
    if (side.isEmpty() || side == preparedBackdropSize_) return;
    preparedBackdropSize_ = side;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::globalQueue()->async([side, escape = countdownHintText(true),
                                         skip = countdownHintText(false), second = secondLineText(),
                                         gate = drawingGate_, alive, this] {
        // While the gate is open the view, and so the application object, are there.
        if (!gate->enter()) return;
        std::array<QImage, 2> made{renderCountdownBackdrop(side, escape, second),
                                   renderCountdownBackdrop(side, skip, second)};
        const double lineHeight = QFontMetricsF(countdownLabelFont(side.height())).height();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [made = std::move(made), side, lineHeight, alive, this]() mutable {
                if (alive.expired() || size() != side) return;
                labelLineHeight_ = lineHeight;
                // The same pixels as a paint before them drew: nothing to repaint.
                backdrops_ = std::move(made);
            },
            Qt::QueuedConnection);
        gate->leave();
    });
}

const QImage* DelayAnimationView::backdropForShownHint() const {
    const QImage& backdrop = backdrops_[timeline_.showingEscapeHint() ? 0 : 1];
    return backdrop.size() == size().expandedTo(QSize(1, 1)) ? &backdrop : nullptr;
}

void DelayAnimationView::run() {
    apply(timeline_.run(clock_()));
    scheduleNextStep();
}

void DelayAnimationView::progressAnimation() {
    apply(timeline_.advance(clock_()));
    scheduleNextStep();
}

void DelayAnimationView::scheduleNextStep() {
    const double deadline = timeline_.nextDeadline();
    if (!std::isfinite(deadline)) {
        animationTimer_.stop();
        return;
    }
    // Aimed at the deadline itself, so a late wake-up never delays the steps after it.
    const double waitMs = std::clamp((deadline - clock_()) * 1000.0, 1.0, 3000.0);
    animationTimer_.start(int(std::ceil(waitMs)));
}

void DelayAnimationView::playSound() {
    if (audioPlayer_) audioPlayer_->play();
}

void DelayAnimationView::apply(const std::vector<CountdownEvent>& events) {
    const std::weak_ptr<bool> alive = alive_;
    for (const auto& event : events) {
        switch (event.kind) {
        case CountdownEvent::Kind::ShowNumber:
            countdownView_->setCurrentNumber(event.number);
            if (event.number > 1) countdownView_->prepareNumber(event.number - 1);
            break;
        case CountdownEvent::Kind::PlaySound:
            playSound();
            break;
        case CountdownEvent::Kind::HideWindow:
            releaseKeyboard();
            window()->hide();
            break;
        case CountdownEvent::Kind::Prepare:
            if (delayAnimationController_) delayAnimationController_->prepareForRecording();
            // The owner may have let the countdown go from its prepare call.
            if (alive.expired()) return;
            break;
        case CountdownEvent::Kind::Finish:
            animationTimer_.stop();
            if (delayAnimationController_) delayAnimationController_->stopDelayAnimation(event.record);
            return;
        case CountdownEvent::Kind::SwitchHint:
            update(firstLineBand());
            break;
        }
    }
}

namespace {
// The countdown holds the keyboard, so the global stop key never fires while it shows: the press
// comes here and must cancel, as the hint under the number promises.
bool countdownStopKeyMatches(const QKeyEvent& event, const std::string& stopKeyText) {
    QString portable = QString::fromStdString(stopKeyText);
    portable.replace(QStringLiteral("Super+"), QStringLiteral("Meta+"));
    const QKeySequence sequence = QKeySequence::fromString(portable, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return event.key() == sequence[0].key() && modifiers == sequence[0].keyboardModifiers();
}
} // namespace

void DelayAnimationView::keyPressEvent(QKeyEvent* event) {
    CountdownKey key = CountdownKey::Other;
    if (event->key() == Qt::Key_Return) key = CountdownKey::Return;
    if (event->key() == Qt::Key_Escape || countdownStopKeyMatches(*event, cancelHotKeyFullString_))
        key = CountdownKey::Escape;
    apply(timeline_.keyPressed(key));
    event->accept();
}

QString DelayAnimationView::firstLineText() const {
    return countdownHintText(timeline_.showingEscapeHint());
}

QString DelayAnimationView::secondLineText() const {
    return QString::fromStdString(localizedString("StopCaptureString")) + QLatin1Char(' ') +
           QString::fromStdString(cancelHotKeyFullString_);
}

QRect DelayAnimationView::firstLineBand() const {
    // Only the hint line changes: repainting the band under it spares the number's area, which may
    // be blurring at the same moment.
    const double lineHeight = labelLineHeight_ > 0 && preparedBackdropSize_ == size()
                                  ? labelLineHeight_
                                  : QFontMetricsF(countdownLabelFont(height())).height();
    const Point origin =
        countdownFirstLineOrigin(Size{double(width()), double(height())}, Size{0, lineHeight});
    const int top = int(std::floor(height() - origin.y - lineHeight)) - 2;
    return QRect(0, top, width(), height() - top);
}

void DelayAnimationView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QImage* backdrop = backdropForShownHint();
    // Until the worker's images come (on a busy machine, after the first paint) the square is
    // drawn here, as it would be into them.
    if (!backdrop) {
        drawCountdownBackdrop(painter, size(), firstLineText(), secondLineText());
        return;
    }
    // A copy, not a blend: the translucent window's area is cleared before each paint.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect area = event->rect() & rect();
    painter.drawImage(area.topLeft(), *backdrop, area);
}

} // namespace vtl
