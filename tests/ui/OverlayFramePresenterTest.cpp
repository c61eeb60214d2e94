// Frames presented over a widget on a real X display (run by the OverlayFramePresenterOnX test
// with the xcb platform; skipped on others): what the screen shows over the widget's visible part
// and nowhere else, that a press still reaches the widget beneath, and the widget's own paint
// once the presenter hides, also after the top-level's window was made again.
#include "platform/ui/OverlayFramePresenter.h"

#include "WidgetsTestEnvironment.h"
#include "support/Xdotool.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vtl {
namespace {

constexpr QRgb presentedBlue = 0xff0000ff;
constexpr QRgb paintedRed = 0xffff0000;

// Paints itself red and counts the presses it gets.
class RedCanvas : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgb(paintedRed)); }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

class OverlayFramePresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle("overlay presenter test");
        window_->setAutoFillBackground(true);
        window_->setPalette(QPalette(Qt::white));
        // The canvas runs 100 pixels past its parent's right edge: only its visible part is covered.
        clip_ = new QWidget(window_.get());
        clip_->setGeometry(20, 20, 300, 200);
        canvas_ = new RedCanvas(clip_);
        canvas_->setGeometry(100, 50, 300, 100);
        window_->resize(400, 300);
        window_->show();
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return window_->isVisible() && isShownInRed(visibleMiddle()); }, 30000));
        presenter_ = std::make_unique<OverlayFramePresenter>(*canvas_);
        if (!presenter_->isAvailable()) GTEST_SKIP() << "the display cannot take shared-memory frames";
    }
    void TearDown() override {
        presenter_.reset();
        window_.reset();
    }

    // The middle of the canvas's visible part, and a point of the canvas outside its parent, global.
    QPoint visibleMiddle() const { return canvas_->mapToGlobal(QPoint(100, 50)); }
    QPoint hiddenPart() const { return canvas_->mapToGlobal(QPoint(250, 50)); }

    static QRgb screenPixel(QPoint global) {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixel(0, 0) | 0xff000000;
    }
    static bool isShownInRed(QPoint global) { return screenPixel(global) == paintedRed; }

    bool presentBlue() {
        QImage* frame = presenter_->nextFrame();
        if (!frame) return false;
        EXPECT_EQ(frame->size(), canvas_->size() * canvas_->devicePixelRatioF());
        frame->fill(QColor::fromRgb(presentedBlue));
        presenter_->present();
        return true;
    }

    std::unique_ptr<QWidget> window_;
    QWidget* clip_ = nullptr;
    RedCanvas* canvas_ = nullptr;
    std::unique_ptr<OverlayFramePresenter> presenter_;
};

TEST_F(OverlayFramePresenterTest, FrameShowsOverTheVisiblePartAndPressesReachTheWidget) {
    ASSERT_TRUE(presentBlue());
    EXPECT_TRUE(presenter_->isShown());
    EXPECT_TRUE(
        test::processEventsUntil([&] { return screenPixel(visibleMiddle()) == presentedBlue; }, 30000));
    // Outside the parent the window beneath shows, not the frame.
    EXPECT_NE(screenPixel(hiddenPart()), presentedBlue);

    const QPoint at = visibleMiddle();
    ASSERT_TRUE(test::runXdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                                 " sleep 0.2 click 1"));
    EXPECT_TRUE(test::processEventsUntil([&] { return canvas_->presses == 1; }, 30000));
}

TEST_F(OverlayFramePresenterTest, HidingShowsTheWidgetsOwnPaintAgain) {
    ASSERT_TRUE(presentBlue());
    ASSERT_TRUE(
        test::processEventsUntil([&] { return screenPixel(visibleMiddle()) == presentedBlue; }, 30000));
    presenter_->hide();
    EXPECT_FALSE(presenter_->isShown());
    canvas_->update();
    EXPECT_TRUE(test::processEventsUntil([&] { return isShownInRed(visibleMiddle()); }, 30000));
}

TEST_F(OverlayFramePresenterTest, ATopLevelMadeAgainTakesTheFramesAndHidingStillUncovers) {
    ASSERT_TRUE(presentBlue());
    // The window system's window made again; the old cover went with it.
    window_->hide();
    window_->windowHandle()->destroy();
    window_->show();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return window_->isVisible() && isShownInRed(visibleMiddle()); }, 30000));
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(test::processEventsUntil([&] { return presentBlue(); }, 30000));
    }
    EXPECT_TRUE(
        test::processEventsUntil([&] { return screenPixel(visibleMiddle()) == presentedBlue; }, 30000));
    presenter_->hide();
    canvas_->update();
    EXPECT_TRUE(test::processEventsUntil([&] { return isShownInRed(visibleMiddle()); }, 30000));
}

TEST_F(OverlayFramePresenterTest, FramesFollowTheWidgetsSize) {
    // The server reports each frame read; frames keep coming as long as it keeps up.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(test::processEventsUntil([&] { return presentBlue(); }, 30000));
    }
    canvas_->resize(200, 80);
    ASSERT_TRUE(test::processEventsUntil([&] { return presentBlue(); }, 30000));
    EXPECT_TRUE(
        test::processEventsUntil([&] { return screenPixel(visibleMiddle()) == presentedBlue; }, 30000));
    // Below the new height the window beneath shows again.
    window_->update();
    EXPECT_TRUE(test::processEventsUntil(
        [&] { return screenPixel(canvas_->mapToGlobal(QPoint(100, 90))) != presentedBlue; }, 30000));
}

TEST_F(OverlayFramePresenterTest, PreparedImagesTakeTheNextFramesAndAShownFrameIsLeftAlone) {
    ASSERT_TRUE(test::processEventsUntil([&] { return presentBlue(); }, 30000));
    // While a frame shows, its image stays what the widget's paint is given.
    presenter_->prepare(QSize(50, 40));
    bool shownIsBlue = false;
    presenter_->useLastPresented([&](const QImage* image) {
        shownIsBlue = image && image->size() == canvas_->size() * canvas_->devicePixelRatioF() &&
                      image->pixel(0, 0) == presentedBlue;
    });
    EXPECT_TRUE(shownIsBlue);

    presenter_->hide();
    canvas_->resize(200, 80);
    const QSize pixels = canvas_->size() * canvas_->devicePixelRatioF();
    presenter_->prepare(pixels);
    QImage* frame = presenter_->nextFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), pixels);
    EXPECT_EQ(frame->pixel(0, 0), 0u) << "a prepared image's memory is in place and cleared";
    frame->fill(QColor::fromRgb(presentedBlue));
    presenter_->present();
    EXPECT_TRUE(
        test::processEventsUntil([&] { return screenPixel(visibleMiddle()) == presentedBlue; }, 30000));
}

} // namespace
} // namespace vtl
