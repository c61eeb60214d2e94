#pragma once
// The countdown number blurred at evenly spaced radii up to the largest, made on the worker pool
// ahead of the moment it is shown, so the blur between two numbers never waits on the main
// thread. Shared by the number view and the worker that fills it.

#include <QImage>
#include <vector>

namespace vtl {

class CountdownBlurLadder {
public:
    static constexpr double maximumRadius = 20;
    static constexpr int steps = 12;

    // The images of `sharp` blurred at maximumRadius · k / steps for k = 1 … steps, each cropped
    // to the sharp image's size. Pure: runs on any thread.
    static std::vector<QImage> blurredImages(const QImage& sharp);

    explicit CountdownBlurLadder(QImage sharp)
        : sharp_(std::move(sharp)) {}

    const QImage& sharp() const { return sharp_; }
    // Main thread: the image for the radius, the sharp one while the blurred ones are not made yet.
    const QImage& imageForRadius(double radius) const;
    bool ready() const { return ready_; }
    // Main thread, once, with the worker's images.
    void setBlurred(std::vector<QImage> images);

private:
    QImage sharp_;
    std::vector<QImage> blurred_;
    bool ready_ = false;
};

} // namespace vtl
