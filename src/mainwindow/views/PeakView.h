#pragma once
// The voice-over sheet's level meter: a bar from -60 dB to 0 dB lit green to red up to the level,
// shaded up to the hold level with a white marker there, under a scale every 10 dB. The levels
// may come from any thread: they are stored in two atomics and a repaint is asked for. Owned by
// the sheet's widget tree.

#include <QWidget>
#include <atomic>
#include <cmath>

namespace vtl {

class PeakView : public QWidget {
public:
    explicit PeakView(QWidget* parent = nullptr);

    // Decibels; any thread. Values off the scale or not numbers are clamped when drawn.
    void setCurrentValueHoldValue(double currentDecibels, double holdDecibels);
    double currentLevel() const { return current_.load(std::memory_order_relaxed); }
    double holdLevel() const { return hold_.load(std::memory_order_relaxed); }

    // Below the bar: the scale's labels.
    static constexpr int labelBandHeight = 12;

    QSize sizeHint() const override { return {260, 30 + labelBandHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::atomic<double> current_{-INFINITY};
    std::atomic<double> hold_{-INFINITY};
    std::atomic<bool> repaintAsked_{false};
};

} // namespace vtl
