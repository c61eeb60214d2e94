#pragma once
// The effect grid's hover animation: which cell animates, how far its sweep has come (0 … 1 in
// steps of 0.05, one step per tick, up then down), and whether the tick timer should run. The
// view owns the timer and applies the changes each call reports; progress and direction carry
// over from cell to cell. Plain value, main thread.

#include <cstddef>

namespace vtl {

class MatrixHoverAnimation {
public:
    static constexpr int stepsPerSweep = 20;

    // What the view does after a call: reset the renderer that stopped animating, redraw cells.
    struct Change {
        long resetIndex = -1;
        long invalidateOld = -1;
        long invalidateNew = -1;
    };

    long currentlyAnimatingIndex() const { return index_; }
    float currentProgress() const { return float(step_) / stepsPerSweep; }
    bool isAnimatingUp() const { return up_; }
    bool timerRunning() const { return timerRunning_; }

    // The pointer is over the index (an index outside 0 … numberOfItems − 1 counts as none).
    Change startPreview(long index, std::size_t numberOfItems);
    // One tick: the cell to redraw, -1 when nothing animates.
    long animateOneStep();
    // The pointer left: the timer stops, the cell keeps its last frame.
    void stopAnimating() { timerRunning_ = false; }

private:
    long index_ = -1;
    // Whole steps, so a sweep is exactly 20 ticks whatever the rounding of 0.05.
    int step_ = 0;
    bool up_ = true;
    bool timerRunning_ = false;
};

} // namespace vtl
