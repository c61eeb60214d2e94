#pragma once
// The mouse popover's preview: white, grey and black stripes into which the user clicks,
// right-clicks, middle-clicks or scrolls to see the click drawn exactly as configured. It redraws
// 30 times a second only while a click animates. Main thread.

#include "recordui/ArchivedStyleCodec.h"
#include "recordui/MouseClick.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

namespace vtl {

class UserDefaults;

class MouseClickPreviewView : public QWidget {
    Q_OBJECT
public:
    MouseClickPreviewView(UserDefaults& defaults, ArchivedStyleCodec codec, QWidget* parent = nullptr);

    // Replays a left click at the centre with the current settings (the controls call it).
    void updateClick();
    // A press of a button counted from 0 (left, right, middle, …) at a point of the view (y down).
    void startClick(std::int32_t frameworkButton, unsigned clickCount, QPointF where);
    void startWheel(QPointF delta, QPointF where);

    MouseClick* currentClick() const { return click_.get(); }
    bool isAnimating() const { return timer_.isActive(); }
    // The click's drawing at the given time since it started (tests draw chosen moments).
    void setFixedTimeForTesting(std::optional<double> seconds) { fixedTime_ = seconds; }
    MouseClickSettings currentSettings() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double now() const;
    void animate();
    void begin(std::unique_ptr<MouseClick> click);

    UserDefaults& defaults_;
    ArchivedStyleCodec codec_;
    std::unique_ptr<MouseClick> click_;
    QTimer timer_;
    QElapsedTimer clock_;
    std::optional<double> fixedTime_;
};

} // namespace vtl
