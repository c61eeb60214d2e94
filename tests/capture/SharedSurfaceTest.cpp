/*
 * Exercises a pixel surface that one side writes and another opens by numeric ID. The header test
 * hands byte vectors and a claimed mapping size straight to the layout check, so even a huge
 * mapping costs no memory. The other tests go the whole way: create a writer, open a reader under
 * the same ID, write a frame with its row length, then compare what the reader returns. The reader
 * can only be opened while the writer exists, so the writer is made first and kept.
 */
#include "platform/capture/SharedSurface.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace vtl;

namespace {

// Gives IDs from 0x10000 to 0x7fffffff, so never 0, which create and open refuse. Random values
// keep runs that overlap from picking the same name.
std::uint32_t freshSurfaceID() {
    static std::mt19937 random(std::random_device{}());
    return 0x10000u + random() % 0x7fff0000u;
}

std::vector<std::uint8_t> headerWith(std::uint32_t magic, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t format, std::uint32_t row) {
    // The vector starts zeroed, so bytes after the five words stay 0.
    std::vector<std::uint8_t> header(SharedSurface::headerBytes);
    const std::uint32_t words[] = {magic, width, height, format, row};
    std::memcpy(header.data(), words, sizeof words);
    return header;
}

} // namespace

TEST(SharedSurfaceHeader, IsCheckedAgainstTheMapping) {
    const std::uint32_t m = SharedSurface::magic;
    const std::size_t h = SharedSurface::headerBytes;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;
        std::size_t mappingBytes;
        bool ok;
    };
    // A 4 by 2 BGRA picture needs 16 bytes a row and 32 in all; YCbCr takes 2 bytes a pixel, so 8
    // and 16. The huge height has ample mapping, since 100000 rows of 16 bytes fit easily, so it
    // must fail on the height itself.
    const Case cases[] = {
        {"good BGRA", headerWith(m, 4, 2, 2, 16), h + 32, true},
        {"good YCbCr", headerWith(m, 4, 2, 1, 8), h + 16, true},
        {"padded rows", headerWith(m, 4, 2, 2, 32), h + 64, true},
        {"short mapping", headerWith(m, 4, 2, 2, 16), h + 31, false},
        {"no header", std::vector<std::uint8_t>(8), 8, false},
        {"other magic", headerWith(0x12345678, 4, 2, 2, 16), h + 32, false},
        {"zero width", headerWith(m, 0, 2, 2, 16), h + 32, false},
        {"huge height", headerWith(m, 4, 100000, 2, 16), std::size_t(1) << 40, false},
        {"unknown format", headerWith(m, 4, 2, 7, 16), h + 32, false},
        {"row shorter than width", headerWith(m, 4, 2, 2, 15), h + 32, false},
        {"odd YCbCr width", headerWith(m, 3, 2, 1, 6), h + 12, false},
        {"mapping smaller than header", headerWith(m, 1, 1, 2, 4), 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SharedSurface::layoutFromHeader(c.header, c.mappingBytes).ok(), c.ok);
    }
}

TEST(SharedSurface, AReaderSeesTheWritersFrames) {
    const std::uint32_t id = freshSurfaceID();
    auto writer = SharedSurface::create(id, 4, 2, SurfacePixelFormat::BGRA);
    ASSERT_TRUE(writer.ok()) << writer.error();
    auto reader = SharedSurface::open(id);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ((*reader)->layout().widthPixels, 4);
    const std::uint64_t before = (*reader)->sequence();
    std::vector<std::uint8_t> frame(32);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE((*writer)->writeFrame(frame, 16).ok());
    // One written frame moves the sequence on by two, not one.
    EXPECT_EQ((*reader)->sequence(), before + 2);
    auto read = (*reader)->readFrame();
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), (*read)->data()));
    EXPECT_FALSE((*reader)->writeFrame(frame, 16).ok()) << "a reader does not write";
    EXPECT_FALSE((*writer)->writeFrame(std::vector<std::uint8_t>(8), 16).ok()) << "a short frame";

    // Destroys the writer while the reader is still open; even so, the ID can no longer be opened.
    writer->reset();
    EXPECT_FALSE(SharedSurface::open(id).ok()) << "the name goes with its writer";
    EXPECT_FALSE(SharedSurface::open(0).ok());
    EXPECT_FALSE(SharedSurface::create(0, 4, 2, SurfacePixelFormat::BGRA).ok());
}

TEST(SharedSurface, YCbCrIsReadAsBGRA) {
    const std::uint32_t id = freshSurfaceID();
    auto writer = SharedSurface::create(id, 2, 1, SurfacePixelFormat::YCbCr422);
    ASSERT_TRUE(writer.ok()) << writer.error();
    // Video-range white then black: Cb Y0 Cr Y1.
    const std::vector<std::uint8_t> frame{128, 235, 128, 16};
    ASSERT_TRUE((*writer)->writeFrame(frame, 4).ok());
    auto reader = SharedSurface::open(id);
    ASSERT_TRUE(reader.ok());
    auto read = (*reader)->readFrame();
    ASSERT_TRUE(read.ok());
    EXPECT_EQ((*read)->pixelAt(0, 0), (Bitmap::Pixel{255, 255, 255, 255}));
    EXPECT_EQ((*read)->pixelAt(1, 0), (Bitmap::Pixel{0, 0, 0, 255}));
}
