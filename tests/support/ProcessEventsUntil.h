#pragma once
// Test support: waiting on the test's Qt event loop (a QCoreApplication's or a QApplication's) for
// what it brings about. Header-only.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace vtl::test {

// Runs the event loop until the predicate holds or the time is up; returns the predicate. The
// default deadline is generous: a loaded machine may take seconds for what takes milliseconds.
inline bool processEventsUntil(const std::function<bool()>& predicate, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    // The loop sleeps until an event or the tick: a test that spins takes the processor from the
    // threads it waits for, and from the other tests beside it.
    QTimer tick;
    tick.start(5);
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs) return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Deferred deletions wait for an event loop to return to; run them as the loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline void processEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(std::clamp(ms, 1, 5));
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace vtl::test
