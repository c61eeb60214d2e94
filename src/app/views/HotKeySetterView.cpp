/*
 * Lets the user click a field and press a key combination, which is then shown as text. A click
 * toggles waiting_; while it is set, the next key that is not a modifier cancels, is stored, or
 * leaves the view waiting if its code is unknown. Losing the focus cancels too. A stored key
 * passes through updateKeyCodeString(), which tells the observer and repaints.
 */
#include "app/views/HotKeySetterView.h"

#include "app/views/HotKeyInput.h"
#include "platform/capture/KeyCodes.h"
#include "platform/foundation/Localization.h"

#include <QKeyEvent>
#include <QPainter>

namespace vtl {

// The signs keep a fixed order, whatever order the keys were pressed in: Shift, Ctrl, Alt, Super,
// then the key's name. A code without a name adds nothing.
std::string hotKeySetterText(std::uint32_t keyCode, std::uint64_t modifierFlags) {
    std::string text;
    if (modifierFlags & eventShiftFlag) text += "\u21E7";
    if (modifierFlags & eventControlFlag) text += "^";
    if (modifierFlags & eventOptionFlag) text += "\u2325";
    if (modifierFlags & eventCommandFlag) text += "\u2318";
    return text + NSStringFromKeyCode(keyCode).value_or(std::string());
}

HotKeySetterView::HotKeySetterView(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
}

void HotKeySetterView::setDisplayedKeyCodeString(const std::string& text) {
    keyCodeString_ = text;
    // Called on every setting, even when the text is the same as before.
    if (observer_) observer_(keyCodeString_);
    update();
}

void HotKeySetterView::updateKeyCodeString() {
    setDisplayedKeyCodeString(hotKeySetterText(keyCode_, modifiers_));
}

void HotKeySetterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), waiting_ ? palette().color(QPalette::Highlight) : QColor(Qt::white));
    QFont font = painter.font();
    font.setPointSizeF(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text = waiting_ ? QString::fromStdString(localizedString("_HotKey_PressKeyToAssign"))
                                  : QString::fromStdString(keyCodeString_);
    painter.drawText(rect(), Qt::AlignCenter, text);
}

void HotKeySetterView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    // Modifiers are skipped so that holding Ctrl before the letter does not end the wait.
    if (waiting_ && !isModifierKeyEvent(*event)) {
        const std::optional<std::uint32_t> code = keyCodeFromEvent(*event);
        // An empty code equals none of these numbers. Held modifiers are not looked at, so
        // Ctrl+Space cancels as well, and the earlier key stays.
        if (code == 53u || code == 49u || code == 36u) {
            waiting_ = false; // Escape, Space and Return only cancel
        } else if (code) {
            keyCode_ = *code & 0xffff;
            modifiers_ = eventModifierFlags(event->modifiers());
            waiting_ = false;
            updateKeyCodeString();
        }
    }
    update();
}

void HotKeySetterView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    setFocus(Qt::MouseFocusReason);
    // A second click while waiting cancels and keeps the earlier key.
    waiting_ = !waiting_;
    update();
}

void HotKeySetterView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    waiting_ = false;
    update();
}

} // namespace vtl
