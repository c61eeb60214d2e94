// The banded style draws what the application's style draws, pixel for pixel: a main window's
// toolbar at its own height, one row taller than a band and several bands and a part tall, whole
// and under a clip that cuts its rows into pieces.

#include "platform/ui/BandedPaintStyle.h"

#include "WidgetsTestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vtl {
namespace {

QImage paintedUnder(QWidget& widget, const QRegion& clip) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), clip, QWidget::DrawChildren);
    return image;
}

struct BandedStyleCase {
    std::string name;
    std::function<QWidget*(QWidget& window)> make;
};

TEST(BandedPaintStyle, PaintsWhatTheApplicationStylePaints) {
    auto toolbar = [](int height) {
        return [height](QWidget& window) -> QWidget* {
            auto* bar = new QToolBar(&window);
            bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            bar->addAction("Text");
            bar->setMinimumHeight(height);
            static_cast<QMainWindow&>(window).addToolBar(bar);
            return bar;
        };
    };
    const BandedStyleCase cases[] = {
        {"main window toolbar one row more than a band", toolbar(BandedPaintStyle::bandRows + 1)},
        {"main window toolbar of several bands and a part", toolbar(5 * BandedPaintStyle::bandRows + 7)},
        {"main window toolbar at its own height", toolbar(0)},
    };
    for (const BandedStyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow window;
        window.resize(700, 640);
        QWidget* widget = c.make(window);
        window.show();
        QApplication::processEvents();
        ASSERT_GT(widget->width(), 0);
        // Whole, and under a clip of pieces that splits every row of the widget.
        const QRegion pieces =
            QRegion(0, 0, widget->width() / 3, widget->height())
                .united(QRegion(widget->width() / 2, 0, widget->width(), widget->height()));
        for (const QRegion& clip : {QRegion(widget->rect()), pieces}) {
            const QImage plain = paintedUnder(*widget, clip);
            widget->setStyle(&BandedPaintStyle::shared());
            const QImage banded = paintedUnder(*widget, clip);
            widget->setStyle(nullptr);
            EXPECT_EQ(plain, banded);
        }
    }
}

} // namespace
} // namespace vtl
