/*
 * Holds pixels as tightly packed rows of four bytes each, in the order blue, green, red, alpha,
 * and converts them to and from image files through Qt. Both the clearing and the copying
 * constructor start from the unfilled one, which obtains the memory and falls back to a null
 * bitmap. Encoding and decoding run through in-memory buffers, and an encoding that fails gives an
 * empty vector.
 */
#include "platform/graphics/Bitmap.h"

#include "platform/graphics/QtBridge.h"
#include "platform/imaging/pixels/PictureMemory.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <atomic>
#include <cstring>
#include <limits>

namespace vtl {

namespace {

// Counts the bitmaps that were zero-filled. Relaxed order is enough, as no other data is published
// through it.
std::atomic<std::uint64_t> clears{0};

// Pixels for a bitmap of that many bytes, from the memory pictures let go of.
std::shared_ptr<uint8_t[]> pixelsOf(size_t bytes) {
    return bytes > 0 ? PictureMemory::take(bytes) : nullptr;
}

} // namespace

// Negative sizes become 0, and the pixels are not cleared here. The row size is computed from
// width_ and the byte count from both, so those members must be declared first in the class.
Bitmap::Bitmap(int width, int height, AlphaInfo alphaInfo, Unfilled)
    : width_(std::max(0, width))
    , height_(std::max(0, height))
    , bytesPerRow_(static_cast<size_t>(width_) * 4)
    , alphaInfo_(alphaInfo)
    , pixels_(pixelsOf(bytesPerRow_ * static_cast<size_t>(height_))) {
    // Memory short: a null bitmap, as for an empty size.
    if (!pixels_ && width_ > 0 && height_ > 0) width_ = height_ = 0;
}

Bitmap::Bitmap(int width, int height, AlphaInfo alphaInfo)
    : Bitmap(width, height, alphaInfo, Unfilled{}) {
    if (!pixels_) return;
    clears.fetch_add(1, std::memory_order_relaxed);
    std::memset(pixels_.get(), 0, byteCount());
    // Without alpha, the fourth byte is set to 255 so that the cleared bitmap reads as opaque
    // black.
    if (alphaInfo == AlphaInfo::NoneSkipFirst)
        for (size_t i = 3; i < byteCount(); i += 4)
            pixels_[i] = 255;
}

// Takes over the given buffer without copying it. The buffer must hold width * 4 * height bytes
// with no padding between rows; a null one gives an empty bitmap whatever the size.
Bitmap::Bitmap(int width, int height, AlphaInfo alphaInfo, std::shared_ptr<uint8_t[]> pixels)
    : width_(pixels ? std::max(0, width) : 0)
    , height_(pixels ? std::max(0, height) : 0)
    , bytesPerRow_(static_cast<size_t>(width_) * 4)
    , alphaInfo_(alphaInfo)
    , pixels_(width_ > 0 && height_ > 0 ? std::move(pixels) : nullptr) {}

// Copies the pixels into memory of its own. If that memory cannot be had, the copy is a null
// bitmap.
Bitmap::Bitmap(const Bitmap& other)
    : Bitmap(other.width_, other.height_, other.alphaInfo_, Unfilled{}) {
    if (pixels_) std::memcpy(pixels_.get(), other.pixels_.get(), byteCount());
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    // The temporary selects the move assignment; with only this operator the line would call
    // itself without end.
    if (this != &other) *this = Bitmap(other);
    return *this;
}

uint64_t Bitmap::clearCount() {
    return clears.load(std::memory_order_relaxed);
}

int pixelCount(double length) {
    // Written as a negation so that NaN also gives 0. Fractions are cut off, 12.9 giving 12, and
    // large lengths stop at the int maximum because converting them would be undefined.
    if (!(length > 0)) return 0;
    if (length >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(length);
}

Bitmap::Pixel Bitmap::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    // In a bitmap 10 wide, the pixel at x 3, y 2 starts at byte 2 * 40 + 3 * 4 = 92.
    const uint8_t* p = pixels_.get() + static_cast<size_t>(y) * bytesPerRow_ + static_cast<size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Bitmap::setPixel(int x, int y, Pixel px) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = pixels_.get() + static_cast<size_t>(y) * bytesPerRow_ + static_cast<size_t>(x) * 4;
    p[0] = px.b, p[1] = px.g, p[2] = px.r, p[3] = px.a;
}

namespace {

std::vector<uint8_t> encode(const Bitmap& bitmap, const char* format, int quality, int dpi) {
    if (bitmap.isNull()) return {};
    QImage image = qt::wrap(bitmap);
    // Image files keep the resolution per metre: 72 dpi gives 2834.6, rounded to 2835.
    int dotsPerMeter = static_cast<int>(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality, as the PNG path passes, leaves the writer's default.
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::shared_ptr<Bitmap> decode(const uint8_t* bytes, size_t length, const char* format) {
    if (!bytes || length == 0) return nullptr;
    // Wraps the caller's bytes without copying, so they must stay alive until the image has been
    // read.
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Pixels stay as stored; callers get the rotation separately from orientationFromData().
    reader.setAutoTransform(false);
    QImage image = reader.read();
    return qt::toBitmap(image);
}

} // namespace

std::vector<uint8_t> Bitmap::pngData(int dpi) const {
    return encode(*this, "PNG", -1, dpi);
}

std::vector<uint8_t> Bitmap::jpegData(float quality, int dpi) const {
    // Turns 0 to 1 into Qt's 0 to 100, rounded: 0.8 gives 80.
    return encode(*this, "JPEG", static_cast<int>(std::clamp(quality, 0.0f, 1.0f) * 100.0f + 0.5f), dpi);
}

std::shared_ptr<Bitmap> Bitmap::fromData(const uint8_t* bytes, size_t length) {
    // With no format named, the reader works it out from the content.
    return decode(bytes, length, nullptr);
}

std::shared_ptr<Bitmap> Bitmap::fromDataWithFormat(const std::vector<uint8_t>& data, const char* format) {
    return decode(data.data(), data.size(), format);
}

int Bitmap::orientationFromData(const std::vector<uint8_t>& data) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Maps Qt's transformation to the EXIF orientation numbers 1 to 8; 1, upright, also stands for
    // data that gives no orientation.
    switch (reader.transformation()) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

} // namespace vtl
