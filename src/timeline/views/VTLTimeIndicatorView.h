#pragma once
// The playhead handle on the time ruler: a 25-pixel red triangle pointing down to the ruler's
// bottom edge. It hands its mouse presses, drags and releases to the ruler. Owned by the ruler.

#include <QWidget>
#include <functional>

namespace vtl {

inline constexpr int timeIndicatorSize = 25;

class VTLTimeIndicatorView : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        // Where in the handle the mouse went down.
        std::function<void(double grabOffsetX)> pressed;
        // The mouse x in the ruler's coordinates.
        std::function<void(double rulerX)> dragged;
        std::function<void()> released;
    };

    VTLTimeIndicatorView(QWidget* ruler, Handlers handlers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Handlers handlers_;
    bool pressed_ = false;
};

} // namespace vtl
