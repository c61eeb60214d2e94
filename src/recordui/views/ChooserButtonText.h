#pragma once
// The lines under a chooser button's picture (the screen and iOS-device choosers): centred,
// shortened in the middle, black over a faint white emboss one pixel lower. Main thread.

#include "platform/foundation/Geometry.h"

#include <QFont>
#include <QString>

class QPainter;

namespace vtl {

void drawChooserButtonLine(QPainter& painter, const Rect& box, const QString& text, const QFont& font,
                           double opacity);

} // namespace vtl
