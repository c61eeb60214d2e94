#include "platform/ui/Popover.h"

#include "platform/foundation/Log.h"
#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowMove.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace vtl {

namespace {

Qt::WindowFlags popoverWindowFlags(PopoverInput input) {
    if (input == PopoverInput::Interactive) return Qt::Popup | Qt::FramelessWindowHint;
    // Override-redirect without Qt::Popup's grab; the window manager gives it no focus either.
    return Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
           Qt::WindowDoesNotAcceptFocus;
}

class PopupWindow : public QWidget {
public:
    PopupWindow(Popover* popover, PopoverInput input)
        : QWidget(nullptr, popoverWindowFlags(input))
        , popover_(popover) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        if (input == PopoverInput::None) {
            setAttribute(Qt::WA_ShowWithoutActivating);
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setFocusPolicy(Qt::NoFocus);
        }
    }
    void detach() { popover_ = nullptr; }

protected:
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (popover_) popover_->windowIsClosing();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // A popup closes itself on Escape; its owner may tell that from a click outside.
        if (event->key() == Qt::Key_Escape && popover_) popover_->noteClosingByKey();
        QWidget::keyPressEvent(event);
    }

private:
    Popover* popover_;
};

// Calls `released` once no mouse button is held any more, after the release has reached the
// widget that held the press, or when the application stops being active (a release it will never
// see).
class ReleaseWatcher : public QObject {
public:
    explicit ReleaseWatcher(std::function<void()> released)
        : QObject(qApp)
        , released_(std::move(released)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool ended = false;
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType())
            ended = static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
        else if (event->type() == QEvent::ApplicationStateChange)
            ended = QGuiApplication::applicationState() != Qt::ApplicationActive;
        if (ended && !fired_) {
            fired_ = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { released_(); });
        }
        return false;
    }

private:
    std::function<void()> released_;
    bool fired_ = false;
};

} // namespace

QPoint popoverWindowOrigin(const QRect& anchor, const QSize& size, PopoverSide side, const QRect& available) {
    const int centredX = anchor.x() + (anchor.width() - size.width()) / 2;
    const int centredY = anchor.y() + (anchor.height() - size.height()) / 2;
    const auto originOn = [&](PopoverSide on) {
        switch (on) {
        case PopoverSide::Left:
            return QPoint(anchor.x() - size.width(), centredY);
        case PopoverSide::Right:
            return QPoint(anchor.x() + anchor.width(), centredY);
        case PopoverSide::Above:
            return QPoint(centredX, anchor.y() - size.height());
        case PopoverSide::Below:
            break;
        }
        return QPoint(centredX, anchor.y() + anchor.height());
    };
    if (available.isEmpty()) return originOn(side);
    // Room on each side of the anchor, within the usable area.
    const auto room = [&](PopoverSide on) {
        switch (on) {
        case PopoverSide::Left:
            return anchor.x() - available.x();
        case PopoverSide::Right:
            return available.x() + available.width() - (anchor.x() + anchor.width());
        case PopoverSide::Above:
            return anchor.y() - available.y();
        case PopoverSide::Below:
            break;
        }
        return available.y() + available.height() - (anchor.y() + anchor.height());
    };
    const bool across = side == PopoverSide::Left || side == PopoverSide::Right;
    const int needed = across ? size.width() : size.height();
    const PopoverSide opposite = side == PopoverSide::Left    ? PopoverSide::Right
                                 : side == PopoverSide::Right ? PopoverSide::Left
                                 : side == PopoverSide::Above ? PopoverSide::Below
                                                              : PopoverSide::Above;
    if (room(side) < needed && (room(opposite) >= needed || room(opposite) > room(side))) side = opposite;
    QPoint origin = originOn(side);
    // Along the screen, and on the far side when neither side has room: the top-left wins when the
    // popover is larger than the screen.
    const auto keepWithin = [](int position, int length, int start, int extent) {
        return std::max(start, std::min(position, start + extent - length));
    };
    origin.setX(keepWithin(origin.x(), size.width(), available.x(), available.width()));
    origin.setY(keepWithin(origin.y(), size.height(), available.y(), available.height()));
    return origin;
}

std::shared_ptr<Popover> Popover::create() {
    return std::shared_ptr<Popover>(new Popover());
}

PopoverDelegate::~PopoverDelegate() {
    for (Popover* popover : served_)
        popover->delegate_ = nullptr;
}

void Popover::setDelegate(PopoverDelegate* delegate) {
    if (delegate == delegate_) return;
    if (delegate_) std::erase(delegate_->served_, this);
    delegate_ = delegate;
    if (delegate_) delegate_->served_.push_back(this);
}

Popover::~Popover() {
    setDelegate(nullptr);
    stopWaitingForRelease();
    if (auto* popup = static_cast<PopupWindow*>(window_.data())) {
        popup->detach();
        // A popover released while the application tears down (a queued call that held it was never
        // run) must not post: Qt holds its event queue's lock then, and the process would hang.
        if (QCoreApplication::closingDown()) return;
        popup->hide();
        popup->deleteLater(); // takes the content view with it
    }
    if (content_ && !content_->parent()) delete content_;
}

void Popover::setContentView(QWidget* view) {
    if (content_ == view) return;
    if (content_) delete content_;
    content_ = view;
    if (window_ && content_) {
        content_->setParent(window_);
        content_->move(0, 0);
        window_->resize(content_->size());
    }
}

void Popover::setBehavior(PopoverBehavior behavior) {
    behavior_ = behavior;
}

void Popover::setInput(PopoverInput input) {
    VTL_ASSERT(!window_, "a popover's input is set before it first shows");
    if (!window_) input_ = input;
}

bool Popover::isShown() const {
    return window_ && window_->isVisible();
}

void Popover::showRelativeToRect(const Rect& positioningRect, View* view, RectEdge preferredEdge) {
    if (!view || !content_) return;
    if (!window_) window_ = new PopupWindow(this, input_);
    auto* popup = static_cast<PopupWindow*>(window_.data());
    content_->setParent(popup);
    content_->move(0, 0);
    content_->show();
    popup->resize(content_->size());

    const QRect anchorLocal = View::qtRectFromRect(positioningRect, view->height(), view->isFlipped());
    const QRect anchor(view->mapToGlobal(anchorLocal.topLeft()), anchorLocal.size());
    // The side in the view's terms; an unflipped view's MinY is its bottom on screen.
    const bool flipped = view->isFlipped();
    PopoverSide side = PopoverSide::Below;
    switch (preferredEdge) {
    case RectEdge::MinX:
        side = PopoverSide::Left;
        break;
    case RectEdge::MaxX:
        side = PopoverSide::Right;
        break;
    case RectEdge::MinY:
        side = flipped ? PopoverSide::Above : PopoverSide::Below;
        break;
    case RectEdge::MaxY:
        side = flipped ? PopoverSide::Below : PopoverSide::Above;
        break;
    }
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = view->screen();
    const QPoint origin =
        popoverWindowOrigin(anchor, popup->size(), side, screen ? screen->availableGeometry() : QRect());
    popup->move(origin);
    closing_ = false;
    closeRequested_ = false;
    keepAlive_ = shared_from_this();
    stopWaitingForRelease();
    // A popup shown mid-gesture would take the pointer from the widget that holds the press, which
    // then never sees its release.
    if (input_ == PopoverInput::Interactive && mouseButtonIsHeld()) {
        std::weak_ptr<Popover> weak = weak_from_this();
        waitingForRelease_ = new ReleaseWatcher([weak] {
            if (auto self = weak.lock()) self->showWindow();
        });
        return;
    }
    showWindow();
}

void Popover::showWindow() {
    stopWaitingForRelease();
    if (!window_ || !keepAlive_) return;
    // The delegate may let go of it from its call.
    const std::shared_ptr<Popover> hold = keepAlive_;
    window_->show();
    if (delegate_ && isShown()) delegate_->popoverDidShow(*this);
}

void Popover::stopWaitingForRelease() {
    if (!waitingForRelease_) return;
    QObject* watcher = waitingForRelease_;
    waitingForRelease_ = nullptr;
    // May run inside the watcher's own call.
    watcher->deleteLater();
}

void Popover::close() {
    if (waitingForRelease_) {
        // Never shown: told as closed all the same, so that its owner lets go of what it offered.
        stopWaitingForRelease();
        return windowIsClosing();
    }
    if (!isShown() || closing_) return;
    window_->close(); // hiding reports through windowIsClosing
}

void Popover::windowIsClosing() {
    if (closing_ || !keepAlive_) return;
    closing_ = true;
    // Held through the delegate's calls, which may let go of every other owner (and may show it
    // again, which keeps it anew).
    std::shared_ptr<Popover> keep = std::move(keepAlive_);
    if (delegate_) delegate_->popoverWillClose(*this);
    if (delegate_) delegate_->popoverDidClose(*this);
    closing_ = false;
    // Let go from the event loop: this runs inside the window's own event, or a caller's timer.
    QTimer::singleShot(0, qApp, [keep] {});
}

} // namespace vtl
