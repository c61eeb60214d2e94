/*
 * Computes what an animated mouse click looks like at a given moment, without drawing it.
 * fromDefaults reads the look and limits it; the constructor takes a copy and adjusts button
 * number and colours to the kind of event. drawAt turns the elapsed time into a fraction of the
 * duration and derives rings, label, count and wheel arrow from it. The last raw button number is
 * shared by all clicks of the process, so the order in which clicks are made affects their counts.
 */
#include "recordui/MouseClick.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

std::int32_t gLastClickedMouseButton = 0;

ArchivedColor swappingRedAndBlue(ArchivedColor color) {
    std::swap(color.red, color.blue);
    return color;
}

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

} // namespace

void MouseClickSettings::clamp() {
    // NaN has to be replaced before clamping, because std::clamp would pass it through.
    durationSeconds =
        std::clamp(finiteOr(durationSeconds, 1), minimumDurationSeconds, maximumDurationSeconds);
    strength = std::clamp(strength, minimumStrength, maximumStrength);
    size = std::clamp(size, minimumSize, maximumSize);
}

MouseClickSettings MouseClickSettings::fromDefaults(const UserDefaults& d) {
    MouseClickSettings s;
    // A key that is neither stored nor registered keeps the default look.
    const auto number = [&d](const char* key, double fallback) {
        return d.objectForKey(key) ? finiteOr(d.doubleForKey(key), fallback) : fallback;
    };
    const auto integer = [&](const char* key, int fallback) {
        // Limited before the cast, since converting a double outside the range of int is
        // undefined. A stored strength of 5e12 becomes 1000000 here and 10 in clamp.
        return static_cast<int>(std::clamp(number(key, fallback), -1e6, 1e6));
    };
    const auto flag = [&d](const char* key, bool fallback) {
        return d.objectForKey(key) ? d.boolForKey(key) : fallback;
    };
    s.durationSeconds = number("mouseClickDuration", s.durationSeconds);
    s.strength = integer("mouseClickStrength", s.strength);
    s.size = integer("mouseClickSize", s.size);
    s.filled = flag("mouseClickFilled", s.filled);
    s.visualizeClicks = flag("visualizeMouseClicks", s.visualizeClicks);
    s.visualizeLabels = flag("visualizeButtonLabels", s.visualizeLabels);
    s.visualizeCount = flag("showClickCount", s.visualizeCount);
    s.visualizeWheel = flag("showMouseWheel", s.visualizeWheel);
    s.clamp();
    return s;
}

std::int32_t MouseClick::lastClickedMouseButton() {
    return gLastClickedMouseButton;
}
void MouseClick::forgetLastClickedMouseButton() {
    gLastClickedMouseButton = 0;
}

MouseClick::MouseClick(Point point, bool down, std::int32_t buttonNumber, unsigned clickCount, float wheelX,
                       float wheelY, bool frameworkEvent, const MouseClickSettings& settings,
                       double nowSeconds)
    : point_(point)
    , clickTime_(nowSeconds)
    , down_(down)
    , buttonNumber_(buttonNumber)
    , settings_(settings)
    , clickCount_(clickCount)
    , wheelX_(wheelX)
    , wheelY_(wheelY) {
    settings_.clamp();
    // A change of button begins a new count, whatever count the event carries. The raw number is
    // compared, before the shift below.
    if (gLastClickedMouseButton != buttonNumber) {
        clickCount_ = 1;
        gLastClickedMouseButton = buttonNumber;
    }
    if (frameworkEvent) {
        // Framework events count buttons from 0, so a left click's 0 becomes 1, the number drawAt
        // expects for the left button.
        ++buttonNumber_;
    } else {
        settings_.leftColor = swappingRedAndBlue(settings_.leftColor);
        settings_.rightColor = swappingRedAndBlue(settings_.rightColor);
        settings_.labelColor = swappingRedAndBlue(settings_.labelColor);
    }
}

void MouseClick::setClickCount(unsigned count, double nowSeconds) {
    clickCount_ = count;
    clickTime_ = nowSeconds;
}

MouseClickDrawing MouseClick::drawAt(Point grabOrigin, double nowSeconds) {
    MouseClickDrawing out;
    const double f = elapsedTime(nowSeconds) / settings_.durationSeconds;
    // Written as a negated comparison so that a NaN fraction ends the click too. The duration is
    // at least 0.1 after the clamp, so the division is sound.
    if (!(f > 0) || f >= 1) {
        deferred_ = true;
        return out;
    }
    const Point p{point_.x - grabOrigin.x, point_.y - grabOrigin.y};
    out.labelColor = settings_.labelColor;
    if (buttonNumber_ <= mouseWheelButtonNumber) {
        if (settings_.visualizeClicks && buttonNumber_ >= 0) {
            out.ringColor = buttonNumber_ == 1 ? settings_.leftColor : settings_.rightColor;
            out.ringsFilled = settings_.filled;
            int j = 0;
            // Rings grow at k times the pace of the slowest and vanish on reaching full size. With
            // strength 2, size 20 and f = 0.25, k = 2 gives radius 10, alpha 0.5 and width 0, and
            // k = 1 gives radius 5, alpha 0.75 and width 1. From f = 0.5 on, the first is left
            // out.
            for (int k = settings_.strength; k >= 1; --k, ++j) {
                const double a = k * f;
                const double alpha = 1 - a;
                if (alpha > 0) out.rings.push_back({a * settings_.size, alpha, static_cast<double>(j)});
            }
        }
        if (settings_.visualizeLabels) {
            switch (buttonNumber_) {
            case 1:
                out.label = MouseClickLabel::Left;
                break;
            case 2:
                out.label = MouseClickLabel::Right;
                break;
            case 3:
                out.label = MouseClickLabel::Middle;
                break;
            default:
                break;
            }
            if (out.label != MouseClickLabel::None) {
                out.labelAlpha = 1 - dA_;
                out.labelAnchor = Point{p.x + 15, p.y};
                // The fade advances per redraw, not by time, and after the alpha was taken: the
                // first redraw in the second half still shows 1, the next 0.9.
                if (f >= 0.5) dA_ = std::min(1.0f, dA_ + 0.1f);
            }
        }
    }
    if (settings_.visualizeCount && clickCount_ >= 2) {
        out.count = clickCount_;
        out.countAlpha = 1 - dA_;
        out.countAnchor = Point{p.x - settings_.size, p.y};
    }
    // The arrow shows during the first tenth, 0.1 seconds of a one second click. Vertical movement
    // wins when both axes moved.
    if (settings_.visualizeWheel && f < 0.1) {
        if (wheelY_ > 0) {
            out.arrowImage = "arrow-up";
            out.arrowOrigin = Point{p.x - 16, p.y + 12};
        } else if (wheelY_ < 0) {
            out.arrowImage = "arrow-down";
            out.arrowOrigin = Point{p.x - 16, p.y - 48};
        } else if (wheelX_ > 0) {
            out.arrowImage = "arrow-left";
            out.arrowOrigin = Point{p.x - 40, p.y - 16};
        } else if (wheelX_ < 0) {
            out.arrowImage = "arrow-right";
            out.arrowOrigin = Point{p.x + 16, p.y - 16};
        }
    }
    return out;
}

} // namespace vtl
