// The clipped style draws what the application's style draws, pixel for pixel: scroll bars along
// and across, long and short, at either end and between, enabled and not.

#include "platform/ui/ClippedPaintStyle.h"

#include "WidgetsTestEnvironment.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <string>

namespace vtl {
namespace {

QImage paintedBar(QScrollBar& bar) {
    QImage image(bar.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill gives both pictures the same ground: a pixel
    // that only one style paints then shows up as a difference.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    bar.render(&painter);
    return image;
}

struct ClippedBarCase {
    std::string name;
    Qt::Orientation orientation;
    QSize size;
    int value;
    bool enabled;
};

TEST(ClippedPaintStyle, PaintsTheScrollBarsTheApplicationStylePaints) {
    const ClippedBarCase cases[] = {
        {"a long bar along, at its start", Qt::Horizontal, QSize(1571, 14), 0, true},
        {"a long bar along, between", Qt::Horizontal, QSize(1571, 14), 7000, true},
        {"a long bar along, at its end", Qt::Horizontal, QSize(1571, 14), 15000, true},
        {"a short bar along", Qt::Horizontal, QSize(90, 14), 300, true},
        {"a bar across, between", Qt::Vertical, QSize(14, 146), 900, true},
        {"a tall bar across, at its end", Qt::Vertical, QSize(14, 900), 15000, true},
        {"a bar along that cannot be used", Qt::Horizontal, QSize(1571, 14), 7000, false},
    };
    for (const ClippedBarCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bar for each case starts with the application's style again, not the one set at
        // the end of the case before.
        QScrollBar bar(c.orientation);
        // The values in the cases run from 0 to 15000, the two ends. With a page of 1500 the
        // slider covers 1500 / (15000 + 1500), about a eleventh of its groove, unless the style
        // keeps a larger minimum.
        bar.setRange(0, 15000);
        bar.setPageStep(1500);
        bar.setValue(c.value);
        bar.setEnabled(c.enabled);
        bar.resize(c.size);
        // Painted before the style is changed, since the same bar serves for both pictures.
        const QImage plain = paintedBar(bar);
        bar.setStyle(&ClippedPaintStyle::shared());
        const QImage clipped = paintedBar(bar);
        EXPECT_EQ(plain, clipped);
    }
}

} // namespace
} // namespace vtl
