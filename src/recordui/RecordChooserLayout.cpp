/*
 * Works out where the buttons, titles and hint of the two choosers go, how the parts inside a
 * button are divided, and how a picture is fitted into a view. Both choosers place their buttons
 * in one row of 170-point steps with a 24-point margin at each end. The results depend on the
 * arguments alone, so the functions can be called in any order.
 */
#include "recordui/RecordChooserLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vtl {

namespace {
constexpr double chooserButtonWidth = 170;
constexpr double chooserButtonHeight = 150;
constexpr double chooserMargin = 24;
constexpr double deviceChooserMinimumWidth = 550;
constexpr double buttonTextHeight = 48;
} // namespace

// The smaller of the two scales wins, so neither side overflows the view. A 1600 x 900 picture in
// a 400 x 400 view takes 0.25 over 0.44, becomes 400 x 225 and starts at y = 87.5.
Rect cameraPreviewPictureRect(Size picture, Size view) {
    // Written as !(x > 0) so that NaN is turned away along with zero and negative sides, before
    // any division.
    if (!(picture.width > 0) || !(picture.height > 0) || !(view.width > 0) || !(view.height > 0)) return {};
    const double s = std::min(view.width / picture.width, view.height / picture.height);
    const double w = picture.width * s;
    const double h = picture.height * s;
    return Rect{(view.width - w) / 2, (view.height - h) / 2, w, h};
}

ScreenChooserLayout layoutScreenChooser(const std::vector<Rect>& screenFrames) {
    std::vector<std::size_t> order(screenFrames.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices and leaves the frames alone, because each button must still name its screen's
    // place in the given list. Frames at x = 1440 and x = 0 give the order 1, 0, so the left
    // button carries number 2. Screens with equal x keep the given order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return screenFrames[a].origin.x < screenFrames[b].origin.x;
    });
    ScreenChooserLayout layout;
    const double width = static_cast<double>(screenFrames.size()) * chooserButtonWidth + 2 * chooserMargin;
    layout.contentSize = Size{width, 210};
    layout.titleFrame = Rect{0, 160, width, 32};
    for (std::size_t i = 0; i < order.size(); ++i)
        layout.buttons.push_back({Rect{chooserMargin + chooserButtonWidth * static_cast<double>(i), 0,
                                       chooserButtonWidth, chooserButtonHeight},
                                  static_cast<int>(order[i]) + 1, order[i]});
    return layout;
}

DeviceChooserLayout layoutDeviceChooser(std::size_t deviceCount) {
    DeviceChooserLayout layout;
    const double buttonsWidth = static_cast<double>(deviceCount) * chooserButtonWidth + 2 * chooserMargin;
    const double width = std::max(buttonsWidth, deviceChooserMinimumWidth);
    // Centres the row when the minimum width applies, in whole points. One device needs 218 of 550
    // points, so the margin is 166 and the button starts at 190; three need 558 and the margin is
    // 0.
    const double margin = std::round((width - buttonsWidth) / 2);
    layout.contentSize = Size{width, 270};
    layout.titleFrame = Rect{0, 220, width, 32};
    layout.hintFrame = Rect{0, 0, width, 60};
    for (std::size_t i = 0; i < deviceCount; ++i)
        layout.buttons.push_back(Rect{chooserMargin + chooserButtonWidth * static_cast<double>(i) + margin,
                                      60, chooserButtonWidth, chooserButtonHeight});
    return layout;
}

Rect screenButtonImageArea(Size button) {
    // The clamp keeps a button lower than its text strip from giving a negative height.
    return Rect{0, 0, button.width, std::max(0.0, button.height - buttonTextHeight)}.insetBy(4, 4);
}

Rect screenButtonTitleRect(Size button) {
    return Rect{0, button.height - buttonTextHeight, button.width, 16};
}

Rect screenButtonSizeRect(Size button) {
    // Directly below the title's line: in a button 150 high the title starts at 102 and this at
    // 118, which leaves 16 points free at the bottom.
    return Rect{0, button.height - 32, button.width, 16};
}

Rect deviceButtonPreviewRect(Size button) {
    return Rect{0, 0, button.width, std::max(0.0, button.height - buttonTextHeight)};
}

std::string screenChooserStatisticKey(int source) {
    switch (source) {
    case static_cast<int>(ScreenChooserSource::RecordWindow):
        return "Record_FullScreen_RecordWindow";
    case static_cast<int>(ScreenChooserSource::MenuItem):
        return "Record_FullScreen_MenuItem";
    case static_cast<int>(ScreenChooserSource::HotKey):
        return "Record_FullScreen_HotKey";
    default:
        return {};
    }
}

} // namespace vtl
