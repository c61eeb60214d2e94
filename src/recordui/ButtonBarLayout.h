#pragma once
// The record window's button rows without widgets: the width a button asks for, where each button
// of a bar goes (centred, hidden ones parked without moving the row on), the fly-in start frames
// and the hover image sequence's play state. Pure values; the views in recordui/views apply them.

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vtl {

struct ButtonBarEntry {
    double requiredWidth = 0; // for the bar's button height
    bool hidden = false;
};

namespace button_bar_layout {

inline constexpr std::int64_t defaultSpacing = 8;

// The height every button gets in a bar of this height.
double buttonHeight(double barHeight, std::int64_t ySpacing);

// Width of an icon-and-label button: the icon fitted (never enlarged) into 1000 × (h − 16), or the
// single-line label's width when that is wider; plus 8. No icon: 0.
std::int64_t requiredWidth(std::optional<Size> iconSize, std::optional<double> singleLineLabelWidth,
                           double height);

// Frames of every button, hidden ones included, in the bar's coordinates.
std::vector<Rect> alignedFrames(Size barBounds, const std::vector<ButtonBarEntry>& buttons,
                                std::int64_t xSpacing, std::int64_t ySpacing);

// Where a button flies in from: pushed away from the bar's bottom centre.
Rect flyInStartFrame(const Rect& frame, Size barBounds, double barMinY);

} // namespace button_bar_layout

// The hover animation's frame index: forward while the pointer is inside, back when it leaves, one
// step per tick; stops at either end.
class ImageSequencePlayer {
public:
    static constexpr double tickSeconds = 0.025;

    explicit ImageSequencePlayer(std::int64_t frameCount = 0)
        : count_(frameCount) {}
    void setFrameCount(std::int64_t count);
    std::int64_t frameCount() const { return count_; }
    std::int64_t index() const { return index_; }
    bool isRunning() const { return running_; }
    bool isIncreasing() const { return increasing_; }

    // Both return whether a timer must be started (none was running).
    bool beginIncreasing();
    bool beginDecreasing();
    // One step; returns whether the timer keeps running. The frame to show is index().
    bool tick();

private:
    bool begin(bool increasing);

    std::int64_t count_ = 0;
    std::int64_t index_ = 0;
    bool increasing_ = true;
    bool running_ = false;
};

} // namespace vtl
