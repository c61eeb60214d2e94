#pragma once
// What end-to-end tests of the real program read from outside it: a shell command's success or
// output, a file's text, whether a process has ended, and what the X server shows of a window,
// with the preview's canvas found in it and pictures compared. Header-only: each test program
// includes what it uses.

#include "support/WholeFile.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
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
    return vtl::test::wholeFile<std::string>(file);
}

// Gone, or a zombie nobody has collected yet: either way it writes nothing more.
inline bool processHasEnded(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return true;
    const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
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

// A canvas as the window shows it, and where a canvas point (y up) is in the window.
struct ShownCanvas {
    QRect rect;
    double canvasWidth = 1;
    QPoint at(double x, double y) const {
        const double scale = double(rect.width()) / canvasWidth;
        return QPoint(rect.x() + int(std::lround(x * scale)),
                      rect.y() + rect.height() - int(std::lround(y * scale)));
    }
};

struct PictureDifference {
    double mean = 0;
    // The worst mean over 16 x 16 tiles: a missing or misplaced block shows here when the whole
    // picture's mean hides it.
    double worstTile = 0;
};

// Mean absolute differences of red, green and blue of two pictures of one size.
inline PictureDifference differenceOf(const QImage& a, const QImage& b) {
    PictureDifference difference;
    double sum = 0;
    for (int ty = 0; ty < a.height(); ty += 16)
        for (int tx = 0; tx < a.width(); tx += 16) {
            double tileSum = 0;
            int tilePixels = 0;
            for (int y = ty; y < std::min(a.height(), ty + 16); ++y)
                for (int x = tx; x < std::min(a.width(), tx + 16); ++x, ++tilePixels) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    tileSum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                               std::abs(qBlue(p) - qBlue(q));
                }
            sum += tileSum;
            difference.worstTile = std::max(difference.worstTile, tileSum / (3.0 * tilePixels));
        }
    difference.mean = sum / (3.0 * a.width() * a.height());
    return difference;
}

// Compared at most 240 pixels wide: the pane and a test scale fine detail differently, which
// shifts a texture's stripes at the shown size but leaves the picture's content alone.
inline PictureDifference differenceAtCheckingSize(const QImage& a, const QImage& b) {
    const int width = std::min(a.width(), 240);
    const QSize size(width, std::max(1, int(std::lround(double(width) * a.height() / a.width()))));
    return differenceOf(a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                        b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Close enough for the same picture drawn by the pane and by the offline renderer: a blank canvas
// or another frame differs by far more in its worst tile.
inline bool picturesMatch(const PictureDifference& difference) {
    return difference.mean <= 4 && difference.worstTile <= 12;
}

inline std::ostream& operator<<(std::ostream& out, const PictureDifference& difference) {
    return out << "mean " << difference.mean << ", worst tile " << difference.worstTile;
}

// Keeps a picture of what was shown for a failure's message; where it is.
inline std::string keptPicture(const QImage& shown, const std::string& name) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("vistrel-" + name + "-" + std::to_string(::getpid()) + ".png");
    shown.save(QString::fromStdString(path.string()));
    return path.string();
}

// The clipboard of the display owned by nobody, as after the program that copied has quit.
inline bool clearClipboard() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const bool done = atom != nullptr;
    if (atom) {
        xcb_set_selection_owner(c, XCB_NONE, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        // A round trip: the server has taken the request before the next event is sent.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
    return done;
}

} // namespace vtl::test
