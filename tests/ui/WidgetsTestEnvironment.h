#pragma once
// One QApplication for a widget test binary, on the offscreen platform unless the environment
// names another; torn down by the test framework before Qt's own exit handlers run. Also the
// helpers widget tests share.

#include "support/ProcessEventsUntil.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>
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

// What the widget shows, as an image of its own size (subviews and layer effects included).
inline QImage renderWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace vtl::test
