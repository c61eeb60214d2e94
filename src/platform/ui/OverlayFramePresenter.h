#pragma once
// Shows frames over a widget without waiting for the X server: each frame is drawn into one of a
// few shared-memory images and put on a child window of the widget's top-level, on a connection of
// the presenter's own, whose completion is read later without blocking. The window's backing store
// takes no part, so the main thread never waits for the server to finish reading the previous
// frame before it paints the next. The child window selects no input: pointer and keys reach the
// widget beneath as before. Only where the display is an X server with shared memory and a
// 24-bit true-colour visual of 32-bit pixels; elsewhere `isAvailable` answers false and the widget
// paints as usual. Owned by the widget it covers; main thread only.

#include <QImage>
#include <memory>

class QWidget;

namespace vtl {

class OverlayFramePresenter {
public:
    explicit OverlayFramePresenter(QWidget& widget);
    ~OverlayFramePresenter();
    OverlayFramePresenter(const OverlayFramePresenter&) = delete;
    OverlayFramePresenter& operator=(const OverlayFramePresenter&) = delete;

    // Connects on first use; false for good once that failed.
    bool isAvailable();
    // An image of the widget's device pixels (premultiplied 32-bit) to draw the next frame into,
    // or null when every image is still being read by the server (the frame is then dropped) or
    // presenting is not available. Valid until `present` or the next call.
    QImage* nextFrame();
    // Puts the image last given by `nextFrame` over the widget's visible part and shows the window.
    void present();
    // The widget shows through again; its own paint is then what is seen.
    void hide();
    bool isShown() const;
    // The image last presented (null before the first): what a paint of the widget should show
    // while the window covers it.
    const QImage* lastPresented() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vtl
