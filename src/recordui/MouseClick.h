#pragma once
// One animated click of the mouse popover's preview: it copies the click settings when made (later
// changes do not touch a running click) and says, for a moment of its animation, which rings,
// label, count and wheel arrow to draw. Coordinates are the drawing view's, y upwards. The views
// draw what it answers. Owned by the preview; main thread.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/KeyedArchiveValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class UserDefaults;

// The click look as the popover's controls allow it: stored values outside their ranges are
// brought in (a zero duration would divide by zero, a huge strength would loop for long).
struct MouseClickSettings {
    static constexpr double minimumDurationSeconds = 0.1;
    static constexpr double maximumDurationSeconds = 5;
    static constexpr int minimumStrength = 1;
    static constexpr int maximumStrength = 10;
    static constexpr int minimumSize = 5;
    static constexpr int maximumSize = 100;

    double durationSeconds = 1;
    int strength = 2;
    int size = 20;
    bool filled = false;
    bool visualizeClicks = true;
    bool visualizeLabels = false;
    bool visualizeCount = false;
    bool visualizeWheel = false;
    ArchivedColor leftColor{0, 0, 1, 1};
    ArchivedColor rightColor{1, 0, 0, 1};
    ArchivedColor labelColor{0, 0, 0, 1};
    ArchivedFont font{"Helvetica", 14};

    // Numbers and switches from the defaults, limited to the ranges above; colours and the font
    // stay as given (their stored form is decoded by the caller).
    static MouseClickSettings fromDefaults(const UserDefaults& defaults);
    void clamp();
};

inline constexpr std::int32_t mouseWheelButtonNumber = 65534;

enum class MouseClickLabel { None, Left, Right, Middle };

struct MouseClickRing {
    double radius;
    double alpha;
    double lineWidth;
};

// What one redraw shows.
struct MouseClickDrawing {
    std::vector<MouseClickRing> rings;
    ArchivedColor ringColor;
    bool ringsFilled = false;
    MouseClickLabel label = MouseClickLabel::None;
    Point labelAnchor; // the text's left edge, centred on y
    double labelAlpha = 0;
    std::optional<unsigned> count;
    Point countAnchor; // the text's right edge, centred on y
    double countAlpha = 0;
    ArchivedColor labelColor;
    std::string arrowImage; // "arrow-up", …; empty: none
    Point arrowOrigin;      // the image's lower left corner
};

class MouseClick {
public:
    // `buttonNumber` as the event gives it: counted from 0 for events of the application
    // framework, from 1 otherwise; `nowSeconds` on the caller's clock starts the animation.
    MouseClick(Point point, bool down, std::int32_t buttonNumber, unsigned clickCount, float wheelX,
               float wheelY, bool frameworkEvent, const MouseClickSettings& settings, double nowSeconds);

    // The drawing at `nowSeconds` for a view whose origin lies at `grabOrigin`. Past the end of the
    // animation (or before its start) it draws nothing and the click can be removed. Each redraw
    // in the second half fades the label by a tenth.
    MouseClickDrawing drawAt(Point grabOrigin, double nowSeconds);

    void setPoint(Point point) { point_ = point; }
    Point point() const { return point_; }
    // Sets the count and starts the animation again.
    void setClickCount(unsigned count, double nowSeconds);
    unsigned clickCount() const { return clickCount_; }
    std::int32_t button() const { return buttonNumber_; }
    double elapsedTime(double nowSeconds) const { return nowSeconds - clickTime_; }
    bool canBeRemoved() const { return deferred_; }
    bool down() const { return down_; }
    float labelFade() const { return dA_; }

    // The raw button number of the last click made in this process (0 before any).
    static std::int32_t lastClickedMouseButton();
    static void forgetLastClickedMouseButton();

private:
    Point point_;
    double clickTime_;
    bool down_;
    std::int32_t buttonNumber_;
    bool deferred_ = false;
    MouseClickSettings settings_;
    float dA_ = 0;
    unsigned clickCount_;
    float wheelX_;
    float wheelY_;
};

} // namespace vtl
