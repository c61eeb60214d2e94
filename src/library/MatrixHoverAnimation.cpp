/*
 * Moves one step counter up and down between 0 and stepsPerSweep for whichever cell is hovered;
 * changing cells leaves the counter alone.
 */
#include "library/MatrixHoverAnimation.h"

namespace vtl {

MatrixHoverAnimation::Change MatrixHoverAnimation::startPreview(long index, std::size_t numberOfItems) {
    if (index < 0 || std::size_t(index) >= numberOfItems) index = -1;
    Change change;
    if (index == index_) {
        // Back over the cell it left: the sweep goes on where it stopped.
        timerRunning_ = index_ >= 0;
        return change;
    }
    change.resetIndex = index_;
    change.invalidateOld = index_;
    index_ = index;
    change.invalidateNew = index_;
    timerRunning_ = index_ >= 0;
    return change;
}

long MatrixHoverAnimation::animateOneStep() {
    if (index_ < 0) return -1;
    if (up_) {
        // The tick that reaches 20 also turns the direction, so the next one gives 19.
        if (++step_ >= stepsPerSweep) {
            step_ = stepsPerSweep;
            up_ = false;
        }
    } else if (--step_ <= 0) {
        step_ = 0;
        up_ = true;
    }
    return index_;
}

} // namespace vtl
