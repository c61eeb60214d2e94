/*
 * Lays out a row of buttons and steps the frame index of a hover animation. Widths from
 * requiredWidth, asked for at the height buttonHeight gives, travel in ButtonBarEntry values to
 * alignedFrames, and flyInStartFrame turns a resulting frame into a displaced starting one. These
 * functions keep no state. ImageSequencePlayer does: the begin methods set a direction and say
 * whether a timer is needed, and tick moves the index until it would leave the range.
 */
#include "recordui/ButtonBarLayout.h"

#include <algorithm>
#include <cmath>

namespace vtl {
namespace button_bar_layout {

double buttonHeight(double barHeight, std::int64_t ySpacing) {
    return barHeight - 2.0 * static_cast<double>(ySpacing);
}

std::int64_t requiredWidth(std::optional<Size> iconSize, std::optional<double> singleLineLabelWidth,
                           double height) {
    // The negated comparisons also turn away NaN sizes. Without an icon the label is not looked
    // at.
    if (!iconSize || !(iconSize->width > 0) || !(iconSize->height > 0)) return 0;
    const double boxHeight = std::max(0.0, height - 16);
    // A 200 × 100 icon at height 66 has a box 50 high, so the scale is 0.5 and the width 100; a
    // label 120.7 wide raises it to 120, and 128 is returned.
    const double scale = std::min({1.0, 1000.0 / iconSize->width, boxHeight / iconSize->height});
    auto width = std::max<std::int64_t>(0, static_cast<std::int64_t>(iconSize->width * scale));
    if (singleLineLabelWidth && std::isfinite(*singleLineLabelWidth))
        width = std::max(width, static_cast<std::int64_t>(*singleLineLabelWidth));
    return width + 8;
}

std::vector<Rect> alignedFrames(Size barBounds, const std::vector<ButtonBarEntry>& buttons,
                                std::int64_t xSpacing, std::int64_t ySpacing) {
    const double height = buttonHeight(barBounds.height, ySpacing);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].hidden) continue;
        total += static_cast<std::int64_t>(buttons[i].requiredWidth);
        if (i + 1 < buttons.size()) total += xSpacing;
    }
    // A hidden last button: the visible last one still adds its spacing (the row shifts left).
    auto x = static_cast<std::int64_t>(barBounds.width * 0.5 - static_cast<double>(total / 2));
    std::vector<Rect> frames;
    frames.reserve(buttons.size());
    for (const ButtonBarEntry& button : buttons) {
        const auto width = static_cast<std::int64_t>(button.requiredWidth);
        frames.push_back(Rect(static_cast<double>(x), static_cast<double>(ySpacing),
                              static_cast<double>(width), std::floor(height))
                             .integral());
        // A hidden button gets its frame at the current x without advancing it, so frames and
        // buttons keep matching indices.
        if (!button.hidden) x += width + xSpacing;
    }
    return frames;
}

Rect flyInStartFrame(const Rect& frame, Size barBounds, double barMinY) {
    const Point p{barBounds.width * 0.5, barMinY};
    const double x = frame.minX() + 0.75 * (frame.minX() + frame.width() / 2 - p.x);
    const double y = frame.minY() + 0.25 * (frame.minY() + frame.height() / 2 - p.y);
    return Rect(x, y, frame.width(), frame.height());
}

} // namespace button_bar_layout

void ImageSequencePlayer::setFrameCount(std::int64_t count) {
    count_ = std::max<std::int64_t>(0, count);
    index_ = std::clamp<std::int64_t>(index_, 0, std::max<std::int64_t>(0, count_ - 1));
}

bool ImageSequencePlayer::begin(bool increasing) {
    if (count_ == 0) return false;
    increasing_ = increasing;
    // Turning round in mid-run changes only the direction; the timer already running carries on.
    const bool start = !running_;
    running_ = true;
    return start;
}

bool ImageSequencePlayer::beginIncreasing() {
    return begin(true);
}

bool ImageSequencePlayer::beginDecreasing() {
    return begin(false);
}

bool ImageSequencePlayer::tick() {
    if (!running_) return false;
    index_ += increasing_ ? 1 : -1;
    if (index_ >= 0 && index_ < count_) return true;
    // The step past an end is undone: with 5 frames, index 4 goes to 5, returns to 4 and the run
    // stops.
    index_ = std::clamp<std::int64_t>(index_, 0, std::max<std::int64_t>(0, count_ - 1));
    running_ = false;
    return false;
}

} // namespace vtl
