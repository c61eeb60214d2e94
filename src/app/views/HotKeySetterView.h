#pragma once
// Records one key combination and shows it with modifier glyphs ("⇧^⌥⌘" then the key); it
// registers nothing. Whoever shows it observes the text. Owned by its parent; main thread.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

namespace vtl {

class HotKeySetterView : public QWidget {
public:
    explicit HotKeySetterView(QWidget* parent = nullptr);

    std::uint32_t keyCode() const { return keyCode_; }
    // The raw event flags of the captured press.
    std::uint64_t modifiers() const { return modifiers_; }
    const std::string& keyCodeString() const { return keyCodeString_; }
    bool waitingForKeyDown() const { return waiting_; }
    void setDisplayedKeyCodeString(const std::string& text);
    // Called after every change of keyCodeString.
    void setKeyCodeStringObserver(std::function<void(const std::string&)> observer) {
        observer_ = std::move(observer);
    }

    QSize sizeHint() const override { return {120, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateKeyCodeString();

    std::uint32_t keyCode_ = 0;
    std::uint64_t modifiers_ = 0;
    std::string keyCodeString_;
    bool waiting_ = false;
    std::function<void(const std::string&)> observer_;
};

// The glyphs of the set flags, shift, control, option, command, then the key's text.
std::string hotKeySetterText(std::uint32_t keyCode, std::uint64_t modifierFlags);

} // namespace vtl
