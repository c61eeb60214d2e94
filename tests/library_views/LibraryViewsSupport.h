#pragma once
// What the library's view tests share: the main queue on Qt's loop for a test's duration, a
// decoder of made-up paths ("red:160x90" is a red picture of that size, "bad" fails), a small
// data source for the image browser, and scratch folders.

#include "document/CompositionDocument.h"
#include "library/views/MRImageBrowser.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "model/CompositionBaseObject.h"
#include "platform/foundation/UndoManager.h"
#include "platform/mainloop/QtMainLoop.h"
#include "support/NoPowerAssertion.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QColor>
#include <QImage>
#include <QMimeData>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vtl::test {

// Each test serves the main queue from Qt's loop; other suites of the binary may not.
class QtMainLoopScope {
public:
    QtMainLoopScope() { installQtMainLoop(); }
    ~QtMainLoopScope() {
        processEventsFor(20);
        uninstallQtMainLoop();
    }
};

inline ImageLoadQueue::Decoder colourDecoder() {
    return [](const std::string& path, const std::atomic<bool>&) -> Result<BitmapImage> {
        const auto colon = path.find(':');
        const auto x = path.find('x', colon);
        if (colon == std::string::npos || x == std::string::npos) return fail("Not a made-up picture.");
        const QColor colour(QString::fromStdString(path.substr(0, colon)));
        BitmapImage image(std::stoul(path.substr(colon + 1, x - colon - 1)), std::stoul(path.substr(x + 1)));
        const QRgb pixel = colour.rgba();
        for (std::size_t y = 0; y < image.height(); ++y)
            for (std::size_t column = 0; column < image.width(); ++column)
                reinterpret_cast<QRgb*>(image.mutableData() + y * image.bytesPerRow())[column] = pixel;
        return image;
    };
}

class TestBrowserSource : public MRImageBrowserDataSource, public MRImageBrowserDelegate {
public:
    std::vector<std::string> paths;
    std::vector<std::size_t> doubleClicked;
    std::vector<int> keys;

    std::size_t numberOfItemsInImageBrowser(MRImageBrowser&) override { return paths.size(); }
    std::string itemIDAtIndex(MRImageBrowser&, std::size_t index) override { return paths[index]; }
    // "ready:…" items come as images made here, the others as paths to load.
    ItemImage imageOrPathOfItemAtIndex(MRImageBrowser&, std::size_t index) override {
        if (paths[index].rfind("ready:", 0) != 0) return {QImage(), paths[index]};
        QImage image(30, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        return {image, {}};
    }
    std::string urlOfItemAtIndex(MRImageBrowser&, std::size_t index) override {
        return "/pictures/" + paths[index];
    }
    std::string titleOfItemAtIndex(MRImageBrowser&, std::size_t index) override { return paths[index]; }
    void itemWasDoubleClickedAtIndex(MRImageBrowser&, std::size_t index) override {
        doubleClicked.push_back(index);
    }
    bool keyPressed(MRImageBrowser&, int key) override {
        keys.push_back(key);
        return false;
    }
};

// What the browser shows now, in viewport pixels.
inline QImage grabViewport(MRImageBrowser& browser) {
    return browser.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A picture made by the ffmpeg tool.
inline bool makePicture(const std::filesystem::path& path, const char* colour, int width, int height) {
    std::filesystem::create_directories(path.parent_path());
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + std::string(colour) +
                                ":s=" + std::to_string(width) + "x" + std::to_string(height) +
                                " -frames:v 1 '" + path.string() + "'";
    return std::system(command.c_str()) == 0;
}

// An empty 1280 × 720 composition in a shown window.
class LibraryWindowFixture {
public:
    LibraryWindowFixture() {
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<NoPowerAssertion>());
        document.makeWindowControllers(&window->controller());
        window->show();
        window->activateWindow();
        processEventsUntil([&] { return window->isActiveWindow(); });
        processEventsFor(10);
    }
    ~LibraryWindowFixture() {
        window.reset();
        document.setWindow(nullptr);
    }
    CompositionMainWindowController& controller() { return window->controller(); }

    CompositionDocument document;
    std::unique_ptr<CompositionMainWindow> window;
};

inline std::filesystem::path scratchFolder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vistrel-" + name + "-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace vtl::test
