#pragma once
// The countdown number drawn sharp and blurred at evenly spaced radii up to the largest, made on
// the worker pool ahead of the moment it is shown, so neither the first number nor the blur
// between two numbers waits on the main thread. Shared by the number view and the worker that
// fills it.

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

    // Waits for its images, which are made for a number square of that size.
    explicit CountdownBlurLadder(QSize size)
        : size_(size) {}

    QSize size() const { return size_; }
    // Whether the blurred images are made (the sharp one comes first).
    bool ready() const { return ready_; }
    // Main thread: the image for the radius: a blurred one once they are made, else the sharp
    // one, which is null until the worker has drawn it.
    const QImage& imageForRadius(double radius) const;
    // Main thread, once each, with the worker's images.
    void setSharp(QImage sharp);
    void setBlurred(std::vector<QImage> blurred);

private:
    QSize size_;
    QImage sharp_;
    std::vector<QImage> blurred_;
    bool ready_ = false;
};

} // namespace vtl
