/*
 * Runs each action once after a delay, on its own single-shot QTimer kept in a map under an
 * increasing token. A timer leaves the map by firing or by being cancelled, whichever comes first.
 */
#include "app/views/QtAppTimers.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vtl {

QtAppTimers::QtAppTimers() = default;
QtAppTimers::~QtAppTimers() = default;

AppTimers::Token QtAppTimers::after(double seconds, std::function<void()> action) {
    const Token token = ++next_;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // Clamped to one day so the int conversion cannot overflow: 1.5 gives 1500 ms, -2 or NaN gives
    // 0.
    const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 86'400'000.0) : 0.0;
    timer->setInterval(static_cast<int>(std::lround(ms)));
    QObject::connect(timer.get(), &QTimer::timeout, [this, token, action = std::move(action)] {
        // The timer goes first: the action may arm or cancel others.
        auto it = timers_.find(token);
        if (it == timers_.end()) return;
        // The timer is still emitting and owns this running lambda, so it may only be deleted
        // later.
        it->second.release()->deleteLater();
        timers_.erase(it);
        action();
    });
    timer->start();
    timers_.emplace(token, std::move(timer));
    return token;
}

void QtAppTimers::cancel(Token token) {
    // An unknown or already fired token erases nothing.
    timers_.erase(token);
}

} // namespace vtl
