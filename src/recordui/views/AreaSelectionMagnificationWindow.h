#pragma once
// The floating window of the area selection's magnifier: a rounded dark panel beside the pointer
// holding the magnified picture and, under it, the area's numbers. Shown only while the user
// drags; never takes the focus. Owned by the area selection window; main thread.

#include "platform/foundation/Geometry.h"

#include <QWidget>

namespace vtl {

class AreaSelectionMagnificationView;

class AreaSelectionMagnificationWindow : public QWidget {
public:
    AreaSelectionMagnificationWindow(AreaSelectionMagnificationView* magnifier, QWidget* details);

    AreaSelectionMagnificationView* magnificationView() const { return magnifier_; }
    // Moves the window so that its lower-left corner is at `origin` (global points, y up) on a
    // screen of `primaryHeight` points.
    void setFrameOrigin(Point origin, double primaryHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AreaSelectionMagnificationView* magnifier_;
};

} // namespace vtl
