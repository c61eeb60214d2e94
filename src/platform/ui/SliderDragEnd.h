#pragma once
// A slider whose drag loses its grab, its window or the focus, or that is hidden or disabled in
// the middle of a drag, gets no release from Qt: this ends the drag there (sliderReleased is sent),
// so whoever bracketed the drag (one undo step from press to release) closes the bracket.

class QSlider;

namespace vtl {

// Installs the watcher; it lives as long as the slider.
void endSliderDragOnGrabLoss(QSlider* slider);

} // namespace vtl
