// The offscreen generator: output size, pixel formats at any row stride, the top row first, the
// mask list never used, and two threads sharing one generator.

#include "model/support/ModelFixture.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/imaging/CIColor.h"
#include "platform/imaging/CIImage.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace vtl::test {
namespace {

// A flat rectangle of one colour, so that the expected bytes of a pixel can be worked out by hand
// from the colour alone.
class GeneratorSolidObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    CIColor color{1, 0, 0, 1};
    Size naturalSize{40, 20};

    Size originalSize() const override { return naturalSize; }
    // A plain colour image has no edges of its own; the crop gives it a size. The request's
    // factors scale that size: 40 by 20 at factors of 2 gives 80 by 40.
    CIImage createImageAtTime(const ObjectImageRequest& request) override {
        return CIImage::imageWithColor(color).imageByCroppingToRect(
            Rect(0, 0, naturalSize.width * request.xFactor, naturalSize.height * request.yFactor));
    }
};

// Each test starts from the same 64 by 32 canvas without a background, so a pixel that no object
// covers stays fully transparent.
class ContainerImageGenerator : public ModelFixture {
protected:
    ContainerImageGenerator() {
        container()->setCanvasSize({64, 32});
        container()->setBackgroundKind(BackgroundKind::None);
        // Red over the top half, a half-transparent blue square at the lower left.
        add(Rect(0, 16, 64, 16), {1, 0, 0, 1});
        // Canvas y grows upwards while frame rows count down from the top: y from 0 to 16 here is
        // rows 16 to 31 of the frame. The lower half to the right of x = 16 stays empty.
        add(Rect(0, 0, 16, 16), {0, 0, 1, 0.5});
    }

    // The natural size equals the rectangle's, so the picture is not stretched. The object lasts
    // from 0 to 10, which takes in time 1, at which the tests draw. It is returned so that a test
    // can link it to another object.
    std::shared_ptr<GeneratorSolidObject> add(const Rect& rect, CIColor color) {
        auto object = makeModelObject<GeneratorSolidObject>(container());
        object->color = color;
        object->naturalSize = rect.size;
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object->setRect(rect, 0);
        container()->addObject(object);
        return object;
    }

    // Copies one pixel in memory order. The row is found through the frame, so padding between
    // rows does not matter, and the result has as many bytes as the format uses: for RGB8, x = 30
    // starts at byte 90 and gives three.
    static std::vector<std::uint8_t> bytesAt(const RenderedFrame& frame, int x, int y) {
        const std::size_t size = bytesPerPixel(frame.format);
        const std::uint8_t* p = frame.row(y) + std::size_t(x) * size;
        return std::vector<std::uint8_t>(p, p + size);
    }
};

TEST_F(ContainerImageGenerator, OutputSizeIsTheScaledCanvasRoundedDown) {
    // Odd sizes make the rounding visible: 1001 × 0.5 is 500.5 and 601 × 0.5 is 300.5, which
    // become 500 and 300.
    VTLObjectsContainerImageGenerator generator({1001, 601}, 0.5f, nullptr, GeneratorAlpha::With);
    EXPECT_EQ(generator.outputWidth(), 500);
    EXPECT_EQ(generator.outputHeight(), 300);
    auto frame = generator.imageFromObjectsContainer(*container(), 1, false);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(frame->width, 500);
    EXPECT_EQ(frame->height, 300);
    generator.setOutputScalingFactor(2);
    EXPECT_EQ(generator.outputWidth(), 500) << "fixed at creation";
}

TEST_F(ContainerImageGenerator, FramesHoldExactlyTheDeclaredFormatTopRowFirst) {
    // The expected bytes of three sample pixels, in the order in which they lie in memory.
    struct Case {
        const char* name;
        GeneratorAlpha alpha;
        FramePixelFormat format;
        std::vector<std::uint8_t> red, halfBlue, empty;
    };
    // Half-transparent blue is 0.5 × 255 = 127.5, stored as 128 in both blue and alpha because
    // colours are premultiplied. Without alpha the colour bytes stay the same, as if laid over
    // black, and the fourth byte of BGRX is 255 even where nothing was drawn. The last case shows
    // that the pool's format decides the layout, not the generator's alpha setting.
    const Case cases[] = {
        {"BGRA",
         GeneratorAlpha::With,
         FramePixelFormat::BGRA8Premultiplied,
         {0, 0, 255, 255},
         {128, 0, 0, 128},
         {0, 0, 0, 0}},
        {"RGBA",
         GeneratorAlpha::With,
         FramePixelFormat::RGBA8Premultiplied,
         {255, 0, 0, 255},
         {0, 0, 128, 128},
         {0, 0, 0, 0}},
        {"BGRX",
         GeneratorAlpha::Without,
         FramePixelFormat::BGRX8,
         {0, 0, 255, 255},
         {128, 0, 0, 255},
         {0, 0, 0, 255}},
        {"RGB", GeneratorAlpha::Without, FramePixelFormat::RGB8, {255, 0, 0}, {0, 0, 128}, {0, 0, 0}},
        {"BGRX from an alpha generator",
         GeneratorAlpha::With,
         FramePixelFormat::BGRX8,
         {0, 0, 255, 255},
         {128, 0, 0, 255},
         {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        for (std::size_t padding : {std::size_t(0), std::size_t(52)}) {
            SCOPED_TRACE(std::string(c.name) + (padding ? ", padded rows" : ", packed rows"));
            VTLObjectsContainerImageGenerator generator({64, 32}, 1, nullptr, c.alpha);
            // For four-byte formats the rows are 256 or 308 bytes long, for RGB 192 or 244. A
            // writer that took the rows to be packed would shift every row after the first.
            const std::size_t stride = 64 * bytesPerPixel(c.format) + padding;
            generator.setPixelBufferPool(std::make_shared<RenderedFramePool>(64, 32, c.format, stride));
            auto frame = generator.imageFromObjectsContainer(*container(), 1, false);
            ASSERT_TRUE(frame) << frame.error();
            EXPECT_EQ(frame->format, c.format);
            EXPECT_EQ(frame->bytesPerRow, stride);
            EXPECT_EQ(bytesAt(*frame, 30, 0), c.red) << "the first row is the top of the canvas";
            // Row 31 is the bottom of the canvas: x = 8 lies in the blue square and x = 40 beyond
            // it, so a picture turned upside down fails here as well as in the first row.
            EXPECT_EQ(bytesAt(*frame, 8, 31), c.halfBlue);
            EXPECT_EQ(bytesAt(*frame, 40, 31), c.empty);
        }
    }
}

// With no pool set, the generator's alpha setting alone chooses the format, and the rows are
// packed: 64 pixels of 4 bytes make 256.
TEST_F(ContainerImageGenerator, OwnPoolIsPremultipliedBGRAWithAlphaAndBGRXWithout) {
    VTLObjectsContainerImageGenerator withAlpha({64, 32}, 1, nullptr, GeneratorAlpha::With);
    VTLObjectsContainerImageGenerator withoutAlpha({64, 32}, 1, nullptr, GeneratorAlpha::Without);
    auto a = withAlpha.imageFromObjectsContainer(*container(), 1, false);
    auto b = withoutAlpha.imageFromObjectsContainer(*container(), 1, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->format, FramePixelFormat::BGRA8Premultiplied);
    EXPECT_EQ(b->format, FramePixelFormat::BGRX8);
    EXPECT_EQ(a->bytesPerRow, 64u * 4);
}

TEST_F(ContainerImageGenerator, PaddedAndPackedPoolsGiveTheSamePixels) {
    VTLObjectsContainerImageGenerator generator({64, 32}, 1, nullptr, GeneratorAlpha::With);
    auto packed = generator.imageFromObjectsContainer(*container(), 1, false);
    generator.setPixelBufferPool(
        std::make_shared<RenderedFramePool>(64, 32, FramePixelFormat::BGRA8Premultiplied, 64 * 4 + 60));
    auto padded = generator.imageFromObjectsContainer(*container(), 1, false);
    ASSERT_TRUE(packed && padded);
    // Only the 256 bytes of pixels in each row are compared; the 60 bytes of padding after them
    // have no defined content.
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(std::memcmp(packed->row(y), padded->row(y), 64 * 4), 0) << "row " << y;
}

TEST_F(ContainerImageGenerator, MismatchedPoolsAndBadInputFailCleanly) {
    VTLObjectsContainerImageGenerator generator({64, 32}, 1, nullptr, GeneratorAlpha::With);
    // A time that is not a number is refused while the generator still has its own pool, so this
    // failure cannot come from the mismatch set up next.
    EXPECT_FALSE(generator.imageFromObjectsContainer(*container(), std::nan(""), false));
    generator.setPixelBufferPool(std::make_shared<RenderedFramePool>(10, 10, FramePixelFormat::BGRX8));
    auto mismatched = generator.imageFromObjectsContainer(*container(), 1, false);
    ASSERT_FALSE(mismatched);
    // The message must name the size the generator needs, not the 10 by 10 of the pool it was
    // given.
    EXPECT_NE(mismatched.error().find("64 × 32"), std::string::npos) << mismatched.error();

    VTLObjectsContainerImageGenerator empty({0, 10}, 1, nullptr, GeneratorAlpha::With);
    EXPECT_FALSE(empty.imageFromObjectsContainer(*container(), 1, false));
    // A width of 1e12 does not fit a 32-bit integer, so the size has to be refused before it is
    // converted or memory is asked for.
    VTLObjectsContainerImageGenerator huge({1e12, 10}, 1, nullptr, GeneratorAlpha::With);
    EXPECT_FALSE(huge.imageFromObjectsContainer(*container(), 1, false));
}

TEST_F(ContainerImageGenerator, MasksNeverAppearInItsFrames) {
    auto masked = add(Rect(32, 0, 32, 16), {0, 1, 0, 1});
    auto mask = add(Rect(48, 0, 16, 16), {1, 1, 1, 1});
    // The link is set from both sides: the masked object knows its mask, and the mask knows which
    // object it serves.
    masked->setMaskObject(mask);
    mask->setMaskForObject(masked);
    VTLObjectsContainerImageGenerator generator({64, 32}, 1, nullptr, GeneratorAlpha::With);
    auto frame = generator.imageFromObjectsContainer(*container(), 1, false);
    ASSERT_TRUE(frame);
    // Row 24 lies in the lower half, where the green object spans x from 32 to 64 and the mask
    // only 48 to 64. At x = 40 the green is cut away; at x = 56 it shows, and would be white if
    // the mask were drawn as an object too.
    EXPECT_EQ(bytesAt(*frame, 40, 24), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "masked away";
    EXPECT_EQ(bytesAt(*frame, 56, 24), (std::vector<std::uint8_t>{0, 255, 0, 255})) << "no ghost";
}

TEST_F(ContainerImageGenerator, TwoThreadsThroughOneGeneratorGetWholeSeparateFrames) {
    VTLObjectsContainerImageGenerator generator({64, 32}, 1, nullptr, GeneratorAlpha::With);
    // The reference is drawn before the threads start, so it owes nothing to their timing.
    auto reference = generator.bitmapFromObjectsContainer(*container(), 1, false);
    ASSERT_TRUE(reference);
    // Each thread appends only to its own list, so the lists need no lock. Keeping all the frames
    // alive to the end means that a buffer handed out twice would show up as spoiled pixels or a
    // shared pointer.
    std::vector<RenderedFrame> frames[2];
    auto work = [&](int index) {
        for (int i = 0; i < 8; ++i) {
            auto frame = generator.imageFromObjectsContainer(*container(), 1, false);
            if (frame) frames[index].push_back(std::move(frame).value());
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    for (const auto& list : frames) {
        // A failed frame is not reported inside the thread; it shows here as a list shorter than
        // eight.
        ASSERT_EQ(list.size(), 8u);
        for (const RenderedFrame& frame : list)
            for (int y = 0; y < 32; ++y)
                ASSERT_EQ(std::memcmp(frame.row(y), reference->rowAt(std::size_t(y)), 64 * 4), 0)
                    << "row " << y;
    }
    EXPECT_NE(frames[0][0].pixels.get(), frames[1][0].pixels.get()) << "each frame its own pixels";
}

} // namespace
} // namespace vtl::test
