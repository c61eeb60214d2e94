// The container view's widgets: scrollers that come and go with the zoom and move the canvas, and
// the canvas passing the keys it does not use on to the window.

#include "PreviewPaneTestSupport.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "render/views/PreviewViewContainerView.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vtl::test {
namespace {

// Stands for the window: counts the keys that reach it.
class KeyCountingWindow : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class PreviewContainerWidgets : public PreviewDocumentFixture {
protected:
    PreviewContainerWidgets() {
        container()->setCanvasSize({1280, 720});
        pane.setDocument(&document);
        pane.installObservers();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane.widget());
        window.resize(652, 372);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        pane.contentViewDidAddToSuperView();
    }

    PreviewViewContainerView* containerView() { return pane.containerView(); }

    KeyCountingWindow window;
    CompositionPreviewPane pane{host};
};

TEST_F(PreviewContainerWidgets, ScrollersComeAndGoWithTheZoom) {
    EXPECT_EQ(containerView()->horizontalScroller(), nullptr);
    EXPECT_EQ(containerView()->verticalScroller(), nullptr);
    EXPECT_EQ(pane.actualCanvasPixelSize(), (Size{652, 372}));

    pane.setZoomFactor(1);
    QScrollBar* horizontal = containerView()->horizontalScroller();
    QScrollBar* vertical = containerView()->verticalScroller();
    ASSERT_NE(horizontal, nullptr);
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_EQ(horizontal->minimum(), 0);
    EXPECT_EQ(horizontal->maximum(), 1000);
    // The canvas view leaves the scrollers their strips.
    const int thickness = horizontal->height();
    EXPECT_EQ(pane.actualCanvasPixelSize(), (Size{652.0 - thickness, 372.0 - thickness}));
    EXPECT_EQ(horizontal->geometry().bottom(), containerView()->height() - 1);
    EXPECT_EQ(vertical->geometry().right(), containerView()->width() - 1);

    pane.setZoomFactor(0);
    EXPECT_EQ(containerView()->horizontalScroller(), nullptr);
    EXPECT_EQ(containerView()->verticalScroller(), nullptr);
    EXPECT_EQ(pane.actualCanvasPixelSize(), (Size{652, 372}));
}

TEST_F(PreviewContainerWidgets, ScrollerMovesTheCanvasFromLeftEdgeToRightEdge) {
    pane.setZoomFactor(1);
    QScrollBar* horizontal = containerView()->horizontalScroller();
    ASSERT_NE(horizontal, nullptr);
    EXPECT_FLOAT_EQ(pane.previewView()->displayOffsetX(), 0);
    horizontal->setValue(1000);
    EXPECT_DOUBLE_EQ(containerView()->previewOffset().x, 1.0);
    const double shownWidth = pane.actualCanvasPixelSize().width;
    EXPECT_FLOAT_EQ(pane.previewView()->displayOffsetX(), float(shownWidth - 1280));
}

TEST_F(PreviewContainerWidgets, WheelScrollsTheZoomedCanvasAndTheScrollerFollows) {
    pane.setZoomFactor(1);
    QScrollBar* horizontal = containerView()->horizontalScroller();
    ASSERT_NE(horizontal, nullptr);
    const QPointF inside(100, 100);
    // A notch to the right (negative in Qt's angle) moves towards the right edge.
    QWheelEvent wheel(inside, containerView()->mapToGlobal(inside), QPoint(), QPoint(-120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
    // The canvas leaves the wheel to its parent, the container view.
    QCoreApplication::sendEvent(pane.previewView(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    wheel.setAccepted(true);
    QCoreApplication::sendEvent(containerView(), &wheel);
    const double offset = containerView()->previewOffset().x;
    EXPECT_NEAR(offset, 0.01 * QApplication::wheelScrollLines(), 1e-6);
    EXPECT_EQ(horizontal->value(), PreviewContainerLayout::scrollerValue(offset));
    EXPECT_LT(pane.previewView()->displayOffsetX(), 0.0f);
}

TEST_F(PreviewContainerWidgets, CanvasSizeChangeRelaysTheCanvas) {
    container()->setCanvasSize({640, 360});
    EXPECT_EQ(pane.previewView()->representedBoundsSize(), (Size{640, 360}));
    EXPECT_FLOAT_EQ(pane.previewView()->displayScalingX(), 1.0f);
}

TEST_F(PreviewContainerWidgets, KeysTheCanvasDoesNotUseReachTheWindow) {
    PreviewView* view = pane.previewView();
    view->setFocus();
    // The arrows nudge the selection on the canvas; space and the rest go on to the window.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Space, Qt::Key_A})
        QTest::keyClick(view, key);
    EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_Space, Qt::Key_A}));
}

} // namespace
} // namespace vtl::test
