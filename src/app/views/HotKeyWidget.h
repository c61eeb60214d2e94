#pragma once
// Edits one of the global recording keys inside the preferences: a click starts waiting for a
// combination, the next press becomes the key when nobody has it yet (else a beep, and it keeps
// waiting). Escape, Space and Return cancel. A key another program holds is marked as not working.
// Owned by its parent window; the hot key and the delegate outlive it. Main thread.

#include <QWidget>
#include <functional>

namespace vtl {

class AppHotKeys;
class HotKey;
class HotKeyWidget;

class HotKeyViewEvents {
public:
    virtual ~HotKeyViewEvents() = default;
    virtual void beginEditHotKeyInView(HotKeyWidget& view) = 0;
    virtual void endEditHotKeyInView(HotKeyWidget& view) = 0;
};

class HotKeyWidget : public QWidget {
public:
    explicit HotKeyWidget(QWidget* parent = nullptr);

    void setupWithHotKey(HotKey* hotKey, AppHotKeys* hotKeys, HotKeyViewEvents* events);
    // QApplication::beep unless a test listens.
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    HotKey* hotKey() const { return hotKey_; }
    bool waitingForKeyDown() const { return waiting_; }
    // What the view shows.
    QString displayedText() const;
    // The hot key's combination, stored.
    void store();

    QSize sizeHint() const override { return {180, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void endWaiting();

    HotKey* hotKey_ = nullptr;
    AppHotKeys* hotKeys_ = nullptr;
    HotKeyViewEvents* events_ = nullptr;
    std::function<void()> beep_;
    bool waiting_ = false;
};

} // namespace vtl
