// What the preview shows: the generator's picture at the shown size, and the veil over what lies
// outside the canvas (faint while editing, opaque while playing).

#include "PreviewPaneTestSupport.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "render/views/PreviewViewContainerView.h"
#include "support/ProcessEventsUntil.h"

#include <QImage>
#include <QTest>
#include <cstdlib>

namespace vtl::test {
namespace {

class PreviewPictures : public PreviewDocumentFixture {
protected:
    PreviewPictures() {
        pane.setDocument(&document);
        pane.installObservers();
    }

    // The pane's widget shown at the size, laid out as in a window.
    void showAt(int width, int height) {
        pane.widget()->resize(width, height);
        pane.widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.widget()));
        pane.contentViewDidAddToSuperView();
    }

    // The colour (no alpha) at a point counted from the bottom row.
    static QRgb pixelAtYUp(const QImage& image, int x, int yUp) {
        return image.pixel(x, image.height() - 1 - yUp) & 0xffffffu;
    }

    CompositionPreviewPane pane{host};
};

// A composition's first frame may wait for its movies to decode: the paint that first shows the
// canvas (the window's first) leaves it empty and returns at once, and the frame follows in a paint
// of its own that nothing else has to ask for.
TEST_F(PreviewPictures, AContainersFirstFrameComesInAPaintOfItsOwn) {
    addSolid(Rect(0, 0, 128, 64), {1, 0, 0, 1});
    showAt(76, 44);
    PreviewView* view = pane.previewView();
    // As when a window shows its composition for the first time.
    view->setObjectsContainer(nullptr);
    view->setObjectsContainer(document.objectsContainer());
    const std::uint64_t drawn = view->framesDrawn();
    view->repaint();
    EXPECT_EQ(view->framesDrawn(), drawn) << "the first paint composited the frame";
    processEventsUntil([&] { return view->framesDrawn() != drawn; });
    EXPECT_EQ(view->framesDrawn(), drawn + 1);
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xffffffu, 0xff0000u);
}

TEST_F(PreviewPictures, PixelsEqualTheGeneratorsPictureAtTheShownSize) {
    addSolid(Rect(0, 32, 128, 32), {1, 0, 0, 1});
    addSolid(Rect(0, 0, 32, 32), {0, 0, 1, 0.5});
    addSolid(Rect(80, 8, 30, 20), {0.2f, 0.8f, 0.4f, 1});
    host.state.setCurrentTime(1);
    // 76 × 44 leaves 64 × 32 inside the margins: half the canvas.
    showAt(76, 44);
    PreviewView* view = pane.previewView();
    ASSERT_FLOAT_EQ(view->displayScalingX(), 0.5f);
    ASSERT_EQ(view->representedBoundsSize(), (Size{64, 32}));
    ASSERT_FLOAT_EQ(view->displayOffsetX(), 6);
    ASSERT_FLOAT_EQ(view->displayOffsetY(), 6);

    VTLObjectsContainerImageGenerator generator(container()->canvasSize(), 0.5f, nullptr,
                                                GeneratorAlpha::With);
    auto expected = generator.bitmapFromObjectsContainer(*container(), 1, false);
    ASSERT_TRUE(expected) << expected.error();
    ASSERT_EQ(expected->width(), 64u);

    const QImage shown =
        grabOnceCurrent(*pane.widget(), *view).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), QSize(76, 44));
    int mismatches = 0;
    for (int y = 0; y < 32; ++y) {
        const std::uint8_t* row = expected->rowAt(std::size_t(y));
        for (int x = 0; x < 64; ++x) {
            // The generator's transparent picture over the preview's white.
            const std::uint8_t* p = row + x * 4;
            const int alphaGap = 255 - p[3];
            const QRgb want = qRgb(p[2] + alphaGap, p[1] + alphaGap, p[0] + alphaGap);
            const QRgb got = shown.pixel(6 + x, 6 + y);
            if (std::abs(qRed(got) - qRed(want)) > 1 || std::abs(qGreen(got) - qGreen(want)) > 1 ||
                std::abs(qBlue(got) - qBlue(want)) > 1) {
                if (++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << got << " not "
                                  << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(PreviewPictures, OutsideTheCanvasIsFaintWhileEditingAndHiddenWhilePlaying) {
    // Reaches 40 canvas units (20 points) left of the canvas, into the 6-point margin.
    addSolid(Rect(-40, 0, 60, 64), {1, 0, 0, 1});
    showAt(76, 44);
    PreviewView* view = pane.previewView();

    const QImage editing = view->drawFrame(0, false).copy();
    const QRgb margin = pixelAtYUp(editing, 2, 20);
    EXPECT_EQ(qRed(margin), 255);
    EXPECT_NEAR(qGreen(margin), 191, 1) << "red through a three-quarter white veil";
    EXPECT_EQ(pixelAtYUp(editing, 8, 20), 0xff0000u) << "inside the canvas, untouched";

    const QImage playing = view->drawFrame(0, true).copy();
    EXPECT_EQ(pixelAtYUp(playing, 2, 20), 0xffffffu);
    EXPECT_EQ(pixelAtYUp(playing, 8, 20), 0xff0000u);
}

} // namespace
} // namespace vtl::test
