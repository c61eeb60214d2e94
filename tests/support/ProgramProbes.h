#pragma once
// What end-to-end tests of the real program read from outside it: a shell command's success or
// output, a file's text, and what the X server shows of a window, with the preview's canvas found
// in it. Header-only: each test program includes what it uses.

#include <QImage>
#include <QRect>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <xcb/xcb.h>

namespace vtl::test {

// Runs the command through the shell, its output dropped; whether it exited with 0.
inline bool runQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What the command wrote to standard output (standard error dropped).
inline std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the X server shows of the window, or a null image when it cannot be read.
inline QImage captureWindow(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QImage shown;
    if (!xcb_connection_has_error(c)) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_get_image_reply_t* image =
            geometry ? xcb_get_image_reply(c,
                                           xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                         geometry->width, geometry->height, ~0u),
                                           nullptr)
                     : nullptr;
        // Xvfb's 24-bit screen: four bytes a pixel, B, G, R, unused, as the RGB32 format stores them.
        const std::size_t bytes = geometry ? std::size_t(geometry->width) * geometry->height * 4 : 0;
        if (image && image->depth == 24 && std::size_t(xcb_get_image_data_length(image)) == bytes)
            shown = QImage(xcb_get_image_data(image), geometry->width, geometry->height, geometry->width * 4,
                           QImage::Format_RGB32)
                        .copy();
        std::free(image);
        std::free(geometry);
    }
    xcb_disconnect(c);
    return shown;
}

inline bool isWhitePixel(const QImage& image, int x, int y) {
    return (image.pixel(x, y) & 0xffffff) == 0xffffff;
}

// The canvas inside the preview pane: the largest rectangle of the given width-to-height ratio,
// at least `minimumWidth` wide, whose edges are not white and whose top and left neighbours are
// (the pane around the canvas is white). `surrounded` also asks for white below and to the right.
inline std::optional<QRect> findCanvas(const QImage& shown, double aspect, int minimumWidth = 32,
                                       bool surrounded = false) {
    std::optional<QRect> found;
    for (int y = 1; y < shown.height(); ++y)
        for (int x = 1; x < shown.width(); ++x) {
            if (isWhitePixel(shown, x, y) || !isWhitePixel(shown, x - 1, y) || !isWhitePixel(shown, x, y - 1))
                continue;
            int width = 0, height = 0;
            while (x + width < shown.width() && !isWhitePixel(shown, x + width, y))
                ++width;
            while (y + height < shown.height() && !isWhitePixel(shown, x, y + height))
                ++height;
            if (width < minimumWidth || height < 32 ||
                std::abs(double(width) / height - aspect) > 0.03 * aspect)
                continue;
            if (surrounded) {
                if (x + width >= shown.width() || y + height >= shown.height()) continue;
                bool white = true;
                for (int i = 0; i < width && white; ++i)
                    white = isWhitePixel(shown, x + i, y + height);
                for (int i = 0; i < height && white; ++i)
                    white = isWhitePixel(shown, x + width, y + i);
                if (!white) continue;
            }
            if (!found || width * height > found->width() * found->height())
                found = QRect(x, y, width, height);
        }
    return found;
}

} // namespace vtl::test
