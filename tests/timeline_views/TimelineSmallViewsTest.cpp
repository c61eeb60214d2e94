/*
 * Checks small timeline parts one at a time, with no composition window, document or event loop
 * run. The button is driven by mouse events handed straight to it and judged by which of its two
 * callbacks ran. The views, the snap line and the title layout are drawn into images and judged by
 * single pixels or by comparing whole images. Each test builds its own scene, widget or image, so
 * none depends on another having run.
 */
#include "timeline/views/ClipTitleLayout.h"
#include "timeline/views/SequencerBackgroundView.h"
#include "timeline/views/VTLSlightlyGrayView.h"
#include "timeline/views/VTLSnapIndicatorView.h"
#include "timeline/views/VTLTimeScaleImageButton.h"
#include "timeline/views/VTLWhiteBackgroundView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>
#include <string>

namespace vtl {
namespace {

// Sends the press directly to the item, so the scene's own search for the item under the mouse
// plays no part: even a position outside the item reaches it, and the item itself has to turn it
// down. `position` is in the item's coordinates.
void pressOn(QGraphicsScene& scene, QGraphicsItem& item, QPointF position) {
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setPos(position);
    press.setScenePos(item.mapToScene(position));
    scene.sendEvent(&item, &press);
}

TEST(ClipMenuButton, AVisibleButtonSendsItsActionAndAFadedOneHandsTheClickToTheClip) {
    QGraphicsScene scene;
    auto* button = new VTLTimeScaleImageButton;
    scene.addItem(button);
    std::vector<VTLTimeScaleImageButton*> senders;
    int clipMouseUps = 0;
    // The press alone is sent, never a release, so whichever callback runs has to run on the
    // press.
    button->setTargetAction([&](VTLTimeScaleImageButton& sender) { senders.push_back(&sender); });
    button->setMouseUpTarget([&] { ++clipMouseUps; });

    pressOn(scene, *button, QPointF(8, 8));
    EXPECT_EQ(senders, std::vector<VTLTimeScaleImageButton*>{button});
    EXPECT_EQ(clipMouseUps, 0);

    // No events are processed between the fade and the press, so the button must change whom it
    // answers as soon as the call returns, not when some animation ends.
    button->fadeOut();
    pressOn(scene, *button, QPointF(8, 8));
    EXPECT_EQ(senders.size(), 1u);
    EXPECT_EQ(clipMouseUps, 1);

    button->fadeIn();
    pressOn(scene, *button, QPointF(40, 8)); // outside its bounds
    EXPECT_EQ(senders.size(), 1u);
}

TEST(PlainTimelineViews, FillWithTheirColours) {
    QWidget parent;
    parent.resize(20, 20);
    // The third view is translucent, so its result depends on what lies beneath: over white, 255 ×
    // 0.9 = 229.5, hence 229 with a tolerance of 1.
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    auto* background = new SequencerBackgroundView(&parent);
    background->setGeometry(0, 0, 10, 10);
    auto* white = new VTLWhiteBackgroundView(&parent);
    white->setGeometry(10, 0, 10, 10);
    auto* grey = new VTLSlightlyGrayView(&parent);
    grey->setGeometry(0, 10, 10, 10);
    const QImage image = test::renderWidget(parent);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(230, 230, 230));
    EXPECT_EQ(image.pixelColor(15, 5), QColor(Qt::white));
    // Black at 10 % over white.
    EXPECT_NEAR(image.pixelColor(5, 15).red(), 229, 1);
}

TEST(SnapIndicator, IsAYellowLineOnePointWide) {
    QGraphicsScene scene(0, 0, 20, 20);
    scene.setBackgroundBrush(Qt::white);
    auto* line = new VTLSnapIndicatorView(20);
    scene.addItem(line);
    line->setPos(10, 0);
    // The model position is kept apart from the item's place: after 600 is stored, the line must
    // still paint at x = 10.
    line->setModelX(600);
    EXPECT_EQ(line->modelX(), 600);
    QImage image(20, 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    // Source and target are the same size, so one scene point is one pixel, and the white
    // background covers the image, which starts uninitialised.
    scene.render(&painter, QRectF(0, 0, 20, 20), QRectF(0, 0, 20, 20));
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(11, 10), QColor(Qt::white));
}

// A label keeps its name laid out for the width it shows in; drawn from that layout it gives the
// pixels the painter's own drawing of the name cut short gives, wherever the rectangle lies.
TEST(ClipTitleLayout, DrawsWhatThePainterDrawsOfTheNameCutShort) {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    const double rowHeight = QFontMetricsF(font).height();
    struct Case {
        // The tops fall on, halfway between and elsewhere between pixel rows, because a different
        // rounding would shift the text by a row.
        std::string name;
        QString text;
        double x, top, width;
        QColor colour;
    };
    const Case cases[] = {
        {"a name that fits", "Rectangle 12", 7, 2.2031, 80, Qt::white},
        {"a name cut short", "A title much longer than its clip", 12, 2.2031, 57.5, Qt::white},
        {"a selected name cut short", "A title much longer than its clip", 12, 2.2031, 91, Qt::black},
        {"on whole rows", "Selected", 40, 3, 123.25, Qt::black},
        {"on half a row", "Half way", 5, 2.5, 60, Qt::white},
        {"a third of a row down", "Recording 12 (30 fps)", 3, 2.37, 200, Qt::white},
        {"overlapping letters", "office after fifty", 3, 2.2031, 200, Qt::white},
        {"accents and a dash", QString::fromUtf8("\u00c5\u00c4\u00d6 \u00e5\u00e4 \u2013 \u00df"), 3, 2.2031,
         140, Qt::white},
        {"letters of other scripts", QString::fromUtf8("\u0395\u03bb \u0420\u0443 \u65e5\u672c \ud55c\uad6d"),
         3, 2.2031, 140, Qt::white},
        {"a tab", "tab\tafter", 3, 2.2031, 200, Qt::white},
        {"right to left", QString::fromUtf8("\u05e2\u05d1\u05e8\u05d9\u05ea title"), 9, 2.2031, 70,
         Qt::black},
        {"an ampersand", "a&b", 0, 1.75, 30, Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF rect(c.x, c.top, c.width, rowHeight);
        const auto canvas = [] {
            QImage image(240, 24, QImage::Format_ARGB32_Premultiplied);
            // An opaque colour unlike either text colour makes differences in the blended letter
            // edges show too.
            image.fill(QColor(60, 120, 200));
            return image;
        };
        QImage painted = canvas();
        {
            QPainter painter(&painted);
            painter.setFont(font);
            painter.setPen(c.colour);
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(font).elidedText(c.text, Qt::ElideRight, c.width));
        }
        ClipTitleLayout title;
        EXPECT_TRUE(title.prepare(c.text, font, c.width));
        QImage laidOut = canvas();
        {
            QPainter painter(&laidOut);
            title.draw(painter, rect, c.colour);
        }
        EXPECT_TRUE(painted == laidOut);
        // Two blank images would also be equal, so this makes sure something was drawn.
        EXPECT_FALSE(painted == canvas()) << "the name shows";
    }
}

} // namespace
} // namespace vtl
