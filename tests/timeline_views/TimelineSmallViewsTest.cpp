#include "timeline/views/SequencerBackgroundView.h"
#include "timeline/views/VTLSlightlyGrayView.h"
#include "timeline/views/VTLSnapIndicatorView.h"
#include "timeline/views/VTLTimeScaleImageButton.h"
#include "timeline/views/VTLWhiteBackgroundView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace vtl {
namespace {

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
    button->setTargetAction([&](VTLTimeScaleImageButton& sender) { senders.push_back(&sender); });
    button->setMouseUpTarget([&] { ++clipMouseUps; });

    pressOn(scene, *button, QPointF(8, 8));
    EXPECT_EQ(senders, std::vector<VTLTimeScaleImageButton*>{button});
    EXPECT_EQ(clipMouseUps, 0);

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
    line->setModelX(600);
    EXPECT_EQ(line->modelX(), 600);
    QImage image(20, 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 20, 20), QRectF(0, 0, 20, 20));
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(11, 10), QColor(Qt::white));
}

} // namespace
} // namespace vtl
