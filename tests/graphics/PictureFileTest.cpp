/*
 * Checks the picture loaders, from a path, from memory and as a thumbnail fitted to a square,
 * against pictures made on the spot instead of stored samples. The helpers encode a two-coloured
 * picture, can rewrite a PNG's header to claim another size, and put the bytes into a temporary
 * folder that lasts as long as its test. Each test then hands the path or the bytes to a loader
 * and looks at the Result: pixel size and orientation on success, a refusal for input that cannot
 * be read.
 */
#include "platform/graphics/PictureFile.h"

#include "support/LeasedFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vtl {
namespace {

// The CRC-32 that PNG chunks carry, computed bit by bit: the register starts as all ones, takes in
// each byte at its low end and is complemented at the end. The subtraction from zero makes a mask
// of all ones when the low bit is set and of zeros otherwise, so the polynomial is applied without
// a branch.
uint32_t pictureCrc32(const uint8_t* bytes, size_t length) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<uint8_t> encodedPicture(const char* format, int width = 12, int height = 7) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 10));
    // Halving rounds down: at the default height of 7, rows 0 to 2 are blue and rows 3 to 6 keep
    // the fill, so a picture loaded upside down shows the wrong colour in its first row.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function: a failed
    // encoding is reported and the caller carries on with the bytes there are.
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A valid PNG whose header claims a picture far beyond what the reader may allocate.
std::vector<uint8_t> pngClaimingSize(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = encodedPicture("PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height big-endian.
    auto put = [&](size_t at, uint32_t value) {
        // Most significant byte first: 60000 is 0xEA60 and is stored as 00 00 EA 60.
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // Must follow both size changes. The checksum covers the chunk's type and its 13 data bytes,
    // 17 bytes from offset 12, and so sits at 29. With the old one left in place, a reader could
    // refuse the file for its checksum and the claimed size would go untested.
    put(29, pictureCrc32(png.data() + 12, 17));
    return png;
}

// The file is closed as the function returns, so its bytes are written out before a caller opens
// the path.
std::string writeFile(const QTemporaryDir& dir, const char* name, const std::vector<uint8_t>& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path.toStdString();
}

TEST(PictureFile, EveryShippedFormatLoadsAtItsPixelSize) {
    QTemporaryDir dir;
    // The file's name says nothing: the content decides.
    for (const char* format : {"PNG", "JPEG", "TIFF", "WEBP", "BMP"}) {
        const std::string path =
            writeFile(dir, (std::string("picture-") + format + ".dat").c_str(), encodedPicture(format));
        Result<ImageRef> image = imageWithContentsOfFile(path);
        ASSERT_TRUE(image.ok()) << format << ": " << image.error();
        ASSERT_EQ((*image)->representations().size(), 1u) << format;
        EXPECT_EQ((*image)->size(), (Size{12, 7})) << format;
        EXPECT_EQ((*image)->representations()[0].pixelsWide(), 12) << format;
        // Row 0 is the top one, inside the blue half. The comparison is loose because lossy
        // formats such as JPEG do not give back exactly 255.
        const Bitmap::Pixel corner = (*image)->representations()[0].bitmap->pixelAt(6, 0);
        EXPECT_GT(corner.b, 200) << format << ": the top row stays on top";
    }
}

TEST(PictureFile, BadFilesFailWithASentence) {
    QTemporaryDir dir;
    std::vector<uint8_t> truncated = encodedPicture("PNG", 64, 64);
    truncated.resize(truncated.size() / 2);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", dir.filePath("none.png").toStdString()},
        {"empty name", ""},
        {"folder", dir.path().toStdString()},
        {"text", writeFile(dir, "text.png", {'h', 'e', 'l', 'l', 'o'})},
        {"empty", writeFile(dir, "empty.png", {})},
        {"truncated", writeFile(dir, "truncated.png", truncated)},
        {"oversized", writeFile(dir, "huge.png", pngClaimingSize(60000, 60000))},
        {"zero-sized", writeFile(dir, "zero.png", pngClaimingSize(0, 10))},
    };
    for (const auto& c : cases) {
        Result<ImageRef> image = imageWithContentsOfFile(c.path);
        EXPECT_FALSE(image.ok()) << c.name;
        EXPECT_FALSE(image.error().empty()) << c.name;
    }
}

TEST(PictureFile, ThumbnailsFitTheSquareUprightAndRefuseWhatCannotBeRead) {
    QTemporaryDir dir;
    // A landscape picture stored turned: its EXIF orientation says to show it upright (portrait).
    QImage wide(120, 60, QImage::Format_RGB32);
    wide.fill(Qt::green);
    QImageWriter turned(dir.filePath("turned.jpg"), "JPEG");
    turned.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(turned.write(wide));
    // The longer side is brought down to `side` and the other follows, rounded: 300 × 900 in 200
    // gives 66.7, so 67 × 200. The turned picture counts as 60 × 120 once upright, hence 25 × 50.
    const struct {
        const char* name;
        std::string path;
        int side;
        Size expected;
    } cases[] = {
        {"large JPEG", writeFile(dir, "large.jpg", encodedPicture("JPEG", 1200, 600)), 200, {200, 100}},
        {"tall PNG", writeFile(dir, "tall.png", encodedPicture("PNG", 300, 900)), 200, {67, 200}},
        {"small: never enlarged", writeFile(dir, "small.png", encodedPicture("PNG")), 200, {12, 7}},
        {"turned upright", dir.filePath("turned.jpg").toStdString(), 50, {25, 50}},
    };
    for (const auto& c : cases) {
        Result<ImageRef> image = imageWithContentsOfFileFitting(c.path, c.side);
        ASSERT_TRUE(image.ok()) << c.name << ": " << image.error();
        EXPECT_EQ((*image)->size(), c.expected) << c.name;
    }
    // A fifo named like a picture is refused without waiting for a writer.
    const std::string fifo = dir.filePath("pipe.jpg").toStdString();
    // Opening a fifo to read normally blocks until a writer comes, so a loader that did so would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& bad :
         {fifo, writeFile(dir, "huge.png", pngClaimingSize(60000, 60000)),
          writeFile(dir, "text.png", {'h', 'i'}), dir.filePath("gone.png").toStdString()})
        EXPECT_FALSE(imageWithContentsOfFileFitting(bad, 200).ok()) << bad;
    // This file loaded in the table above, so only the side of 0 can be the reason for the
    // refusal.
    EXPECT_FALSE(imageWithContentsOfFileFitting(dir.filePath("large.jpg").toStdString(), 0).ok());
}

TEST(PictureFile, AThumbnailOfAFileAnotherProgramHoldsALeaseOnIsMadeOnceItLetsGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("leased.png").toStdString();
    const std::vector<uint8_t> png = encodedPicture("png");
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<qint64>(png.size()));
    // Closed before the lease is asked for: the bytes must be on file, and the system grants no
    // lease on a file that is still open for writing elsewhere.
    file.close();
    // Empty until the callback has run, which tells a read that never happened from one that
    // failed.
    std::optional<Result<ImageRef>> thumbnail;
    const std::optional<bool> waited =
        test::readWaitsForItsLease(path, [&] { thumbnail = imageWithContentsOfFileFitting(path, 200); });
    if (!waited) GTEST_SKIP() << "the file system gives no leases";
    EXPECT_TRUE(*waited);
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_TRUE(thumbnail->ok()) << thumbnail->error();
}

TEST(PictureFile, DataLoadsLikeAFile) {
    const std::vector<uint8_t> png = encodedPicture("PNG", 3, 5);
    Result<ImageRef> image = imageWithData(png.data(), png.size());
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ((*image)->size(), (Size{3, 5}));
    EXPECT_FALSE(imageWithData(nullptr, 0).ok());
    // At four bytes a pixel this claims 10 GB, while the data itself stays a small PNG.
    const std::vector<uint8_t> huge = pngClaimingSize(50000, 50000);
    EXPECT_FALSE(imageWithData(huge.data(), huge.size()).ok());
}

} // namespace
} // namespace vtl
