/*
 * Checks how a view scales a shared surface into its frame and what it paints with and without
 * one. The helpers create a surface under a random id, fill it with two colours and grab the
 * widget as an image, so the tests can judge single pixels. The fit is first tested as plain
 * arithmetic, then through a live view, where the id set on the view selects the surface. The last
 * test rewrites a surface under an unchanged id and asks the view to refresh.
 */
#include "platform/ui/IOSurfaceView.h"

#include "WidgetsTestEnvironment.h"

#include <QImage>
#include <random>

namespace vtl {
namespace {

std::uint32_t surfaceIDForViewTest() {
    static std::mt19937 random(std::random_device{}());
    // The sum starts at 0x20000 and cannot wrap in 32 bits, so the id is never 0, the value the
    // view test uses to clear the surface.
    return 0x20000u + random() % 0x7fff0000u;
}

// A surface of the size, its left half red and its right half blue.
std::unique_ptr<SharedSurface> halvesSurface(std::uint32_t id, int width, int height) {
    auto surface = SharedSurface::create(id, width, height, SurfacePixelFormat::BGRA);
    EXPECT_TRUE(surface.ok()) << surface.error();
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
            // In BGRA order byte 0 is blue and byte 2 is red; green keeps the zero the vector was
            // filled with.
            p[0] = x < width / 2 ? 0 : 255;
            p[2] = x < width / 2 ? 255 : 0;
            p[3] = 255;
        }
    EXPECT_TRUE((*surface)->writeFrame(pixels, std::size_t(width) * 4).ok());
    return std::move(surface).value();
}

// grab() renders the widget into a pixmap, so the tests need not show a window.
QImage grabbed(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(IOSurfaceViewFit, FitsTheSurfaceIntoTheOriginalFrame) {
    struct Case {
        const char* name;
        Rect original;
        Size surface;
        Rect expected;
    };
    // For the tall device the height limits: 400/1920 scales 1080 to 225, and (400 - 225) / 2 =
    // 87.5 centres it. A zero surface gives no ratio, so the original frame comes back unchanged.
    const Case cases[] = {
        {"tall device in a square", Rect(0, 0, 400, 400), Size{1080, 1920}, Rect(87.5, 0, 225, 400)},
        {"wide picture", Rect(10, 20, 400, 400), Size{1920, 1080}, Rect(10, 20 + 87.5, 400, 225)},
        {"same shape", Rect(0, 0, 400, 300), Size{800, 600}, Rect(0, 0, 400, 300)},
        {"zero surface", Rect(5, 5, 400, 300), Size{0, 0}, Rect(5, 5, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IOSurfaceView::fittedFrame(c.original, c.surface), c.expected);
    }
}

TEST(IOSurfaceView, ShowsTheSurfaceFittedAndThePlaceholderWithout) {
    QWidget window;
    window.resize(400, 400);
    IOSurfaceView view(&window);
    view.setGeometry(0, 0, 400, 400);
    view.awakeFromNib();

    const std::uint32_t id = surfaceIDForViewTest();
    auto surface = halvesSurface(id, 1080, 1920);
    view.setSurfaceID(id);
    EXPECT_TRUE(view.hasSurface());
    EXPECT_EQ(view.frame(), Rect(87.5, 0, 225, 400));
    EXPECT_EQ(view.previousDisplaySize(), (Size{1080, 1920}));
    QImage shown = grabbed(view);
    EXPECT_EQ(QColor(shown.pixel(20, 200)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(shown.width() - 20, 200)), QColor(0, 0, 255));

    // A second surface of the same size keeps the frame.
    view.setGeometry(0, 0, 10, 10);
    const std::uint32_t other = id + 1;
    auto second = halvesSurface(other, 1080, 1920);
    view.setSurfaceID(other);
    EXPECT_EQ(view.geometry(), QRect(0, 0, 10, 10)) << "the frame is fitted only for a new size";

    view.setSurfaceID(0);
    EXPECT_FALSE(view.hasSurface());
    // Clearing the surface keeps the remembered size.
    EXPECT_EQ(view.previousDisplaySize(), (Size{1080, 1920}));
    shown = grabbed(view);
    // Grey 0.4 at 0.4 over white.
    EXPECT_NEAR(QColor(shown.pixel(5, 5)).red(), 194, 2);

    view.setSurfaceID(0x7fffffff);
    EXPECT_FALSE(view.hasSurface()) << "an id that opens nothing shows the placeholder";
}

TEST(IOSurfaceView, RepaintsWhenTheSequenceMoves) {
    IOSurfaceView view;
    view.setOriginalViewFrame(Rect(0, 0, 40, 40));
    const std::uint32_t id = surfaceIDForViewTest();
    auto surface = halvesSurface(id, 40, 40);
    view.setSurfaceID(id);
    EXPECT_EQ(QColor(grabbed(view).pixel(5, 5)), QColor(255, 0, 0));
    std::vector<std::uint8_t> green(40 * 40 * 4);
    for (std::size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        green[i + 3] = 255;
    }
    ASSERT_TRUE(surface->writeFrame(green, 160).ok());
    // The id has not changed, so the new pixels are picked up by this call and not by
    // setSurfaceID.
    view.refreshFromSurface();
    EXPECT_EQ(QColor(grabbed(view).pixel(5, 5)), QColor(0, 255, 0));
}

} // namespace vtl
