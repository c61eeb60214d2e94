/*
 * Writes and reads TIFF pictures wholly in memory by giving libtiff callbacks in place of a file.
 * Both directions set up a MemoryFile, open it through openMemory and let a TiffCloser close the
 * handle on every return. The callbacks share the MemoryFile's position and size, and libtiff's
 * first error message lands there too, to be added to the failure text. The MemoryFile must stay
 * in place until the handle is closed, so it is declared before it.
 */
#include "platform/graphics/tiff/TiffCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tiffio.h>

namespace vtl {

namespace {

// Bytes in memory as libtiff's file: reads from a span, writes grow a vector.
struct MemoryFile {
    // Set for decoding only; output is set for encoding only. The callbacks tell the direction by
    // which one is non-null.
    const std::uint8_t* input = nullptr;
    std::vector<std::uint8_t>* output = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    std::string error;
};

MemoryFile& fileOf(thandle_t handle) {
    return *static_cast<MemoryFile*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t count) {
    MemoryFile& f = fileOf(handle);
    if (!f.input || count < 0 || f.position >= f.size) return 0;
    // A read near the end returns fewer bytes: at position 96 of 100, a request for 10 copies 4.
    std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), f.size - f.position);
    std::memcpy(buffer, f.input + f.position, n);
    f.position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t count) {
    MemoryFile& f = fileOf(handle);
    if (!f.output || count < 0) return 0;
    std::uint64_t end = f.position + static_cast<std::uint64_t>(count);
    // Growing fills any gap left by a seek with zeros: with 6 bytes held, writing 4 at position 8
    // makes 12, and bytes 6 and 7 are zero. Writing over earlier bytes leaves the size alone.
    if (end > f.output->size()) f.output->resize(end);
    std::memcpy(f.output->data() + f.position, buffer, static_cast<std::size_t>(count));
    f.position = end;
    f.size = std::max(f.size, end);
    return count;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& f = fileOf(handle);
    std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(f.position)
                        : whence == SEEK_END ? static_cast<std::int64_t>(f.size)
                                             : 0;
    // offset is unsigned, so a backward step arrives wrapped around; the cast restores its sign.
    // From the end of 100 bytes, -8 gives 92.
    std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0) return static_cast<toff_t>(-1);
    // Reading never goes past the end; writing may leave a hole that later writes fill.
    if (f.input && static_cast<std::uint64_t>(target) > f.size) target = static_cast<std::int64_t>(f.size);
    f.position = static_cast<std::uint64_t>(target);
    return f.position;
}

// Nothing to release: the bytes belong to the caller of the codec.
int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    return fileOf(handle).size;
}

// Returning 0 says that mapping is unavailable, so libtiff goes through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

int errorHandler(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* f = static_cast<MemoryFile*>(user);
    // Only the first message is kept, as later ones are often consequences of it. It is cut to 255
    // characters. Returning 1 marks the error as handled, so libtiff's global handlers are not
    // called.
    if (f && f->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        f->error = text;
    }
    return 1;
}

int warningHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Returns null on failure, with any reported message in file.error. The options can be freed right
// after opening because the handle keeps its own copy of the settings. The allocation limit comes
// to 4096 × 4096 × 4 = 67,108,864 bytes.
TIFF* openMemory(MemoryFile& file, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, &file);
    // Bounds what a hostile header can make libtiff allocate at once.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maximumTiffPixels * 4));
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                   mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

// The leading space lets the text sit before the full stop, and without a message the sentence
// stays whole.
std::string reason(const MemoryFile& file) {
    return file.error.empty() ? std::string() : " (" + file.error + ")";
}

} // namespace

Result<std::vector<std::uint8_t>> encodeTiff(const TiffImage& image) {
    // Both limits count: 16384 × 1024 is exactly the permitted number of pixels, while 16384 ×
    // 1025 is refused although each side is allowed.
    if (image.width < 1 || image.height < 1 || image.width > maximumTiffSidePixels ||
        image.height > maximumTiffSidePixels ||
        std::size_t(image.width) * std::size_t(image.height) > maximumTiffPixels)
        return fail("A picture of " + std::to_string(image.width) + " × " + std::to_string(image.height) +
                    " pixels cannot be stored as a TIFF.");
    std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    // libtiff is later given the whole buffer as one strip, so its length must match the
    // dimensions set in the tags.
    if (image.rgba.size() != rowBytes * static_cast<std::size_t>(image.height))
        return fail("The picture's pixels do not match its size.");
    std::vector<std::uint8_t> bytes;
    MemoryFile file;
    file.output = &bytes;
    std::unique_ptr<TIFF, TiffCloser> tiff(openMemory(file, "w"));
    if (!tiff) return fail("The TIFF cannot be started" + reason(file) + ".");
    TIFF* t = tiff.get();
    std::uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    // The chain stops at the first tag refused. The fourth sample is declared as associated alpha
    // to match premultiplied colour, and rows per strip equals the height, so strip 0 holds the
    // whole picture.
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height)) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4) &&
              TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(image.height));
    if (ok) {
        tmsize_t size = static_cast<tmsize_t>(image.rgba.size());
        // libtiff takes a writable buffer but only reads it for uncompressed data.
        ok = TIFFWriteEncodedStrip(t, 0, const_cast<std::uint8_t*>(image.rgba.data()), size) == size;
    }
    if (ok) ok = TIFFWriteDirectory(t) != 0;
    // Closing may still flush data and report errors, so it comes before the error check and
    // before the bytes are returned.
    tiff.reset();
    if (!ok || !file.error.empty()) return fail("The TIFF cannot be written" + reason(file) + ".");
    bytes.resize(file.size);
    return bytes;
}

Result<TiffImage> decodeTiff(std::span<const std::uint8_t> bytes) {
    MemoryFile file;
    file.input = bytes.data();
    file.size = bytes.size();
    // A classic TIFF header alone takes 8 bytes; an empty span ends here as well.
    if (bytes.size() < 8) return fail("The data is not a TIFF picture.");
    // "m": no memory mapping, "h": the header only until asked.
    std::unique_ptr<TIFF, TiffCloser> tiff(openMemory(file, "rm"));
    if (!tiff) return fail("The data is not a TIFF picture" + reason(file) + ".");
    std::uint32_t width = 0, height = 0;
    // The size is checked before the pixel buffer is allocated, and while still unsigned, so the
    // later casts to int cannot overflow.
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width < 1 || height < 1 ||
        width > static_cast<std::uint32_t>(maximumTiffSidePixels) ||
        height > static_cast<std::uint32_t>(maximumTiffSidePixels) ||
        std::size_t(width) * height > maximumTiffPixels)
        return fail("The TIFF picture has no usable size.");
    // TIFFRGBAImageOK expects room for 1024 characters.
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return fail(std::string("The TIFF picture cannot be read: ") + message);
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    // libtiff converts the picture to 8-bit RGBA and puts the top row first, whatever order is
    // stored. The final 0 lets it continue after a data error, so a partly damaged picture may
    // still be returned.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, pixels.data(), ORIENTATION_TOPLEFT, 0))
        return fail("The TIFF picture cannot be read" + reason(file) + ".");
    TiffImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgba.resize(pixels.size() * 4);
    // Each pixel is one packed number with red in the lowest byte, so the macros give the same
    // order on any machine: 0x80402010 becomes 0x10, 0x20, 0x40, 0x80.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::uint32_t p = pixels[i];
        image.rgba[i * 4 + 0] = static_cast<std::uint8_t>(TIFFGetR(p));
        image.rgba[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
        image.rgba[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
        image.rgba[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
    }
    return image;
}

} // namespace vtl
