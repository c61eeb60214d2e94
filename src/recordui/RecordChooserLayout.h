#pragma once
// The geometry of the screen and mobile-device choosers and of the camera preview: where each
// chooser button goes, which screen it records, how wide the popover is, and where a picture is
// drawn inside a view. Plain functions, any thread.

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vtl {

// The whole picture scaled to fit the view and centred (letterbox or pillarbox); empty for an
// empty picture or view.
Rect cameraPreviewPictureRect(Size picture, Size view);

struct ScreenChooserButton {
    Rect frame;              // in the content view, y upwards
    int screenNumber;        // the screen's place in the system's list, counted from 1
    std::size_t screenIndex; // into the list given
};

struct ScreenChooserLayout {
    Size contentSize;
    Rect titleFrame;
    std::vector<ScreenChooserButton> buttons; // left to right as the screens are arranged
};

// `screenFrames` in the system's order.
ScreenChooserLayout layoutScreenChooser(const std::vector<Rect>& screenFrames);

struct DeviceChooserLayout {
    Size contentSize;
    Rect titleFrame;
    Rect hintFrame;
    std::vector<Rect> buttons;
};

DeviceChooserLayout layoutDeviceChooser(std::size_t deviceCount);

// Inside a screen button of that size (flipped, y downwards): the miniature's area, the title's
// line and the size's line.
Rect screenButtonImageArea(Size button);
Rect screenButtonTitleRect(Size button);
Rect screenButtonSizeRect(Size button);
// The upper part of a device button, where its picture goes.
Rect deviceButtonPreviewRect(Size button);

// What opened the screen chooser, for the usage counters.
enum class ScreenChooserSource { RecordWindow = 1, MenuItem = 2, HotKey = 3 };
// "Record_FullScreen_" and the source's name; empty for an unknown source.
std::string screenChooserStatisticKey(int source);
inline constexpr const char* deviceChooserStatisticKey = "Record_iOS_RecordWindow";

} // namespace vtl
