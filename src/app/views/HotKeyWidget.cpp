/*
 * Lets the user replace a hot key's combination by clicking the view and pressing the new keys. A
 * click flips the waiting state, and a key press is examined only while that state is on: it
 * cancels, is refused with a beep, or is written into the hot key. Cancelling and accepting leave
 * through the same ending step, which tells the delegate. Nothing is saved on the way; storing is
 * a separate call left to the user of the view.
 */
#include "app/views/HotKeyWidget.h"

#include "app/AppHotKeys.h"
#include "app/views/HotKeyInput.h"
#include "platform/foundation/Localization.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace vtl {

namespace {

constexpr std::uint32_t returnKeyCode = 36;
constexpr std::uint32_t spaceKeyCode = 49;
constexpr std::uint32_t escapeKeyCode = 53;

QString localizedText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

} // namespace

HotKeyWidget::HotKeyWidget(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void HotKeyWidget::setupWithHotKey(HotKey* hotKey, AppHotKeys* hotKeys, HotKeyViewEvents* events) {
    hotKey_ = hotKey;
    hotKeys_ = hotKeys;
    events_ = events;
    update();
}

QString HotKeyWidget::displayedText() const {
    if (waiting_) return localizedText("_HotKey_PressKeyToAssign");
    if (!hotKey_) return {};
    QString text = QString::fromStdString(hotKeyCodeFullString(hotKey_->keyCode(), hotKey_->modifiers()));
    // The grab failed: the user would otherwise believe the key works.
    if (hotKey_->registrationFailed()) text += "\n" + localizedText("_HotKey_NotAvailable");
    return text;
}

void HotKeyWidget::store() {
    if (hotKey_ && hotKeys_) hotKeys_->storeHotKey(*hotKey_);
}

// The flag falls before the delegate is told, so a delegate that reads the view finds the edit
// over, and a focus loss it causes does not end the edit twice.
void HotKeyWidget::endWaiting() {
    waiting_ = false;
    if (events_) events_->endEditHotKeyInView(*this);
    update();
}

void HotKeyWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Half a pixel inwards puts the one-pixel pen on whole pixels: at 180 by 36 the outline runs
    // from 0.5 to 179.5 and 35.5.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(outline, waiting_ ? palette().color(QPalette::Highlight) : QColor(Qt::white));
    painter.setPen(QColor(180, 180, 180));
    painter.drawPath(outline);
    QFont font = painter.font();
    font.setPointSizeF(10);
    painter.setFont(font);
    painter.setPen(hotKey_ && hotKey_->registrationFailed() && !waiting_ ? QColor(170, 0, 0)
                                                                         : QColor(Qt::black));
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WordWrap);
    painter.drawText(QRectF(rect()), displayedText(), option);
}

void HotKeyWidget::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (!waiting_ || !hotKey_ || !hotKeys_) {
        update();
        return;
    }
    if (isModifierKeyEvent(*event)) return;
    const std::optional<std::uint32_t> code = keyCodeFromEvent(*event);
    // Tested before the modifiers are read, so Shift+Space cancels too. A key without a code
    // equals none of the three and is refused below.
    if (code == escapeKeyCode || code == spaceKeyCode || code == returnKeyCode) {
        endWaiting();
        return;
    }
    const std::uint32_t modifiers = modifiersFromEvent(event->modifiers());
    // A plain key would be taken from every program: refused like a taken one.
    if (!code || !isAcceptableHotKey(*code, modifiers) || !hotKeys_->isHotkeyAvailable(*code, modifiers)) {
        if (beep_)
            beep_();
        else
            QApplication::beep();
        return;
    }
    hotKey_->setKeyCode(*code, modifiers);
    endWaiting();
}

void HotKeyWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Taking the focus can run focusInEvent() at once; on a first click waiting_ is still false
    // there, so the delegate hears of the start once, from below.
    setFocus(Qt::MouseFocusReason);
    waiting_ = !waiting_;
    if (events_) {
        if (waiting_)
            events_->beginEditHotKeyInView(*this);
        else
            events_->endEditHotKeyInView(*this);
    }
    update();
}

void HotKeyWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (waiting_ && events_) events_->beginEditHotKeyInView(*this);
    update();
}

void HotKeyWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (waiting_) endWaiting();
}

} // namespace vtl
