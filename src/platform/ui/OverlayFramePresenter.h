#pragma once
// Shows frames over a widget without waiting for the X server: each frame is drawn into one of a
// few shared-memory images and put on a child window of the widget's top-level, on a connection of
// the presenter's own, whose completion is read later without blocking. The window's backing store
// takes no part, so the main thread never waits for the server to finish reading the previous
// frame before it paints the next. The child window selects no input: pointer and keys reach the
// widget beneath as before. Only where the display is an X server with shared memory and a
// 24-bit true-colour visual of 32-bit pixels; elsewhere `isAvailable` answers false and the widget
// paints as usual. Owned by the widget it covers. The widget is read on the main thread only
// (`placement`); frames may be drawn and presented on another thread, one at a time, with the
// placement read for them: a lock keeps that thread and the main thread's calls apart.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>

class QWidget;

namespace vtl {

class OverlayFramePresenter {
public:
    explicit OverlayFramePresenter(QWidget& widget);
    ~OverlayFramePresenter();
    OverlayFramePresenter(const OverlayFramePresenter&) = delete;
    OverlayFramePresenter& operator=(const OverlayFramePresenter&) = delete;

    // Where frames go, read from the widget on the main thread.
    struct Placement {
        // The widget's device pixels: the size of the images.
        QSize pixelSize;
        // The visible part, in the image's pixels, and where it goes in the top level's.
        QRect source;
        QPoint targetOrigin;
        // The top level's window; 0 when the widget shows nothing (a present then hides).
        unsigned long topLevelWindow = 0;
    };
    // Main thread.
    Placement placement() const;

    // Connects on first use; false for good once that failed.
    bool isAvailable();
    // An image of that many pixels (premultiplied 32-bit) to draw the next frame into, or null
    // when every image but the one on screen is still being read by the server (the frame is then
    // dropped) or presenting is not available. Valid until `present` or the next call, on the
    // thread that asked.
    QImage* nextFrame(QSize pixelSize);
    // Makes the images for frames of that many pixels and puts their memory in place, so that the
    // first frames of a playback do not pay for it (a fresh 1080p image's pages take tens of
    // milliseconds to fault in). Nothing while frames show. On the thread that calls `nextFrame`.
    void prepare(QSize pixelSize);
    // Puts the image last given by `nextFrame` at the placement and shows the window.
    void present(const Placement& placement);
    // The same, placed as the widget is now: main thread.
    QImage* nextFrame() { return nextFrame(placement().pixelSize); }
    void present() { present(placement()); }
    // The widget shows through again; its own paint is then what is seen.
    void hide();
    bool isShown() const;
    // Calls `use` with the image last presented (null before the first): what a paint of the
    // widget should show while the window covers it. No frame is presented meanwhile.
    void useLastPresented(const std::function<void(const QImage*)>& use) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vtl
