#pragma once
// The mouse preset editor shows a looping preview of the chosen click style. The preview is a view
// of the recording controls'; the program installs a factory for it here at start-up. Without one
// (tests of the editor alone) the editor shows no preview. Main thread only.

#include "platform/foundation/KeyedArchiveValue.h"

#include <QWidget>
#include <cstdint>
#include <functional>

namespace vtl {

struct MouseClickPreviewValues {
    std::int32_t strength = 3;
    ArchivedColor color;
    bool filled = false;
    float size = 20;
    double duration = 1;
    bool showButtonNames = false;
    ArchivedFont font;
    bool showClickCount = false;
};

struct MouseClickPreview {
    QWidget* widget = nullptr;
    std::function<void(const MouseClickPreviewValues&)> setValues;
};

using MouseClickPreviewFactory = std::function<MouseClickPreview(QWidget* parent)>;

void setMouseClickPreviewFactory(MouseClickPreviewFactory factory);
// A preview in the parent, or none without a factory.
MouseClickPreview makeMouseClickPreview(QWidget* parent);

} // namespace vtl
