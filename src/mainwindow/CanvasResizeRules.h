#pragma once
// The canvas resize sheet's rules: which arrows the anchor grid shows, how a new size keeps the
// canvas's ratio, which sides are accepted, where the objects go (moved by the anchor, or scaled),
// and the resize itself as one undo step. Qt-free.

#include "model/CanvasLimits.h"
#include "platform/foundation/Geometry.h"

#include <array>
#include <optional>

namespace vtl {

class CompositionDocument;
class CompositionObjectsContainer;

namespace canvasresize {
inline constexpr int minimumSide = 100;
// The renderer's largest frame side: a bigger canvas would fail every frame.
inline constexpr int maximumSide = int(maximumCanvasSidePixels);
} // namespace canvasresize

enum class ResizeArrow { None, Up, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight };
// [row][column], rows top to bottom, columns left to right.
using ResizeArrowGrid = std::array<std::array<ResizeArrow, 3>, 3>;

// Arrows around the anchor cell: pointing away from it along a side that grows, towards it along
// one that shrinks or stays.
ResizeArrowGrid resizeArrows(int anchorRow, int anchorColumn, Size originalSize, double newWidth,
                             double newHeight);

// The other side, truncated, for the canvas's current ratio.
int heightKeepingRatio(int width, Size canvasSize);
int widthKeepingRatio(int height, Size canvasSize);

bool canvasSideAccepted(long long side);
// Both sides accepted, and the whole no larger than the renderer draws.
bool canvasSizeAccepted(long long width, long long height);

// How far objects move for the anchor (the canvas's y axis points up).
Point resizeOffset(int anchorRow, int anchorColumn, Size oldSize, Size newSize);
// The smaller of the two side ratios.
float resizeScale(Size oldSize, Size newSize);

// The largest width and the largest height over the rectangular objects, each on its own; none
// without such an object.
std::optional<Size> largestObjectSize(const CompositionObjectsContainer& container);

enum class ObjectsOnResize { Move, Scale };

struct CanvasResizeRequest {
    int width = 0;
    int height = 0;
    int anchorRow = 1;
    int anchorColumn = 1;
    ObjectsOnResize objects = ObjectsOnResize::Move;
};

// Sets the canvas size and moves or scales every object, as one undo step. False, and nothing
// changes, when a side is refused or the composition cannot change now.
bool applyCanvasResize(CompositionDocument& document, const CanvasResizeRequest& request);

} // namespace vtl
