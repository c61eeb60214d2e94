#pragma once
// Takes still pictures of parts of a display on the caller's thread, as the area selection's
// magnifier does fifty times a second: one X connection and one MIT-SHM segment (large enough
// for the whole root window) for its whole life, so a grab costs one round trip and a copy of
// only the pixels asked for. Owned by its user; one thread at a time.

#include "platform/capture/CaptureSurface.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vtl {

class ScreenGrabber {
public:
    static Result<std::unique_ptr<ScreenGrabber>> create(const char* displayName = nullptr);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // The pixels of `rect` of the display, given in the display's own points with y up from its
    // lower-left corner; rows of the picture run top to bottom. The part outside the display is
    // cut off; nothing left is an error, as is a display that no longer exists.
    Result<std::shared_ptr<CaptureSurface>> grab(std::uint32_t displayID, const Rect& rect);
    // Several parts in one round trip; a part outside the display gives a null picture.
    Result<std::vector<std::shared_ptr<CaptureSurface>>> grab(std::uint32_t displayID,
                                                              const std::vector<Rect>& rects);

    // Whether a compositing manager runs (someone owns "_NET_WM_CM_S0"): only then do translucent
    // windows show what lies under them.
    bool compositingManagerRuns() const;

    // Where `rect` (display points, y up) lies in root pixels (y down), cut to the display.
    static Rect rootPixelsOfDisplayRect(const Rect& x11DisplayFrame, const Rect& rect);

private:
    struct Impl;
    explicit ScreenGrabber(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace vtl
