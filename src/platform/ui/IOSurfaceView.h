#pragma once
// Shows a live shared surface (a connected device's picture, shared by the recorder program) in a
// raster widget: fitted with its aspect ratio into the frame the view was placed in, repainted as
// the surface's sequence moves, a grey placeholder when there is no surface. Owned by its parent
// widget; holds at most one surface. Main thread only.

#include "platform/capture/SharedSurface.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Bitmap.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace vtl {

class IOSurfaceView : public QWidget {
public:
    explicit IOSurfaceView(QWidget* parent = nullptr);
    ~IOSurfaceView() override;

    // The surface's size fitted into the original frame: aspect fit, centred; the original
    // frame for a zero size.
    static Rect fittedFrame(const Rect& originalViewFrame, Size surfaceSize);

    // Remembers the current geometry as the frame the surface is fitted into.
    void awakeFromNib();
    void setOriginalViewFrame(const Rect& frame);
    const Rect& originalViewFrame() const { return originalViewFrame_; }
    // The view's frame in its parent, unrounded.
    const Rect& frame() const { return frame_; }
    Size previousDisplaySize() const { return previousDisplaySize_; }

    // 0 lets the current surface go and keeps the frame; an id that does not open shows the
    // placeholder.
    void setSurfaceID(std::uint32_t surfaceID);
    bool hasSurface() const { return surface_ != nullptr; }
    // The id last set, also when it opened nothing.
    std::uint32_t surfaceID() const { return surfaceID_; }
    // Reads the surface again when its sequence moved (the frame timer calls it).
    void refreshFromSurface();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setFrame(const Rect& frame);

    std::uint32_t surfaceID_ = 0;
    std::unique_ptr<SharedSurface> surface_;
    BitmapRef picture_;
    std::uint64_t shownSequence_ = 0;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    Rect originalViewFrame_;
    Rect frame_;
    Size previousDisplaySize_;
    QTimer frameTimer_;
};

} // namespace vtl
