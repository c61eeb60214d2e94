#pragma once
// One QApplication for a widget test binary, on the offscreen platform unless the environment
// names another; torn down by the test framework before Qt's own exit handlers run. Also the
// helpers widget tests share.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vtl::test {

class WidgetsTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "widget_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        // What is still posted runs first: destroyed with the application's event list, under its
        // lock, an event holding a widget would wait on that lock for ever.
        if (app_) {
            QApplication::sendPostedEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        app_.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
};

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
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Deferred deletions wait for an event loop to return to; run them as the loop would.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline void processEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(std::clamp(ms, 1, 5));
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// What the widget shows, as an image of its own size (subviews and layer effects included).
inline QImage renderWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace vtl::test
