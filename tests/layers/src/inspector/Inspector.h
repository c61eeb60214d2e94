#pragma once
#include "timeline/ClipMoves.h"

// Planted: widgets in a library that is no view.
#include <QtWidgets/QWidget>
