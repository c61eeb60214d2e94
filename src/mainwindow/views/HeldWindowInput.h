#pragma once
// Holds a window's input while its save runs beside the main thread: what is typed in it is kept,
// nothing of the window acting on it meanwhile, and handed to it in order once the save has
// ended; pointer input meanwhile is let go of, and a drop from elsewhere is refused. Only what the
// user typed is kept: keys the program sends itself (an Edit item acting in a field, a kept key
// handed on) go on, so nothing handed on is ever kept again, and so does the window's question
// whether the entry with the keys takes an item's key. An application-wide event filter for as
// long as it lives. Owned by the window whose input it holds.

#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class QEvent;
class QWidget;

namespace vtl {

class HeldWindowInput final : public QObject {
public:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    // `windowName` names the window to the log.
    explicit HeldWindowInput(QWidget& window, std::string windowName = "the window");
    ~HeldWindowInput() override;

    // The first event held, if any, taken out of the queue.
    std::optional<Held> next();
    // Hands `event` to `receiver` past the hold: what is still held comes after it.
    void handOn(QObject* receiver, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::string windowName_;
    std::deque<Held> held_;
    // The event being handed on, on its way through the widget and its parents.
    const QEvent* passing_ = nullptr;
    // The log has been told that keys wait (once a hold).
    bool toldOfKeys_ = false;
};

} // namespace vtl
