#pragma once
// The composition window's own pictures: the toolbar images ("Toolbar_Snippets", …) and the resize
// sheet's arrows ("ArrowUp", "ArrowDiagonal" and their turns), drawn at twice their shown size.

#include "mainwindow/CanvasResizeRules.h"
#include "platform/graphics/Image.h"

#include <QIcon>
#include <QImage>

namespace vtl {

// An empty picture for a name it does not know.
QImage toolbarPicture(const char* name);
QIcon toolbarIcon(const char* name);
ImageRef toolbarImageRef(const char* name);
// "ArrowUp" or "ArrowDiagonal" (pointing up and right) turned counter-clockwise by the degrees.
QImage rotatedArrowPicture(const char* name, int degrees);
// The picture for a grid cell; null for None.
QImage resizeArrowPicture(ResizeArrow arrow);

} // namespace vtl
