#pragma once
// The drag contents of the media libraries: the composition canvas reads the paths as a binary
// property list under "dragType_Image" or "dragType_Movie"; other programs read the file URLs.
// The caller owns the returned data (a QDrag takes it over).

#include "library/LibraryDragTypes.h"

#include <QMimeData>
#include <string>
#include <vector>

namespace vtl {

// Null when there is no path to drag.
QMimeData* makeLibraryDragData(LibraryDragKind kind, const std::vector<std::string>& paths);

} // namespace vtl
