#pragma once
// The strip above the timeline: time labels and ticks, the playhead handle with which the user
// scrubs, and the playhead line across the timeline. It reaches 34 px further left than the
// timeline's visible area. Owned by the sequencer pane; the line is a child of the scroll view's
// viewport, which the pane keeps alive as long as the ruler.

#include "timeline/PlayheadHandleThrottle.h"
#include "timeline/PlayheadScrub.h"
#include "timeline/views/VTLTimeIndicationView.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace vtl {

class VTLTimeIndicatorView;

inline constexpr int kTimeRulerHeight = 40;

class VTLTimeRulerView : public QWidget {
    Q_OBJECT
public:
    // What the ruler changes in its window.
    struct Actions {
        std::function<bool()> isPlaying;
        std::function<void()> stopPlay;
        std::function<void()> startPlay;
        std::function<void()> hideAllMenus;
        std::function<void(double seconds)> setCurrentTime;
        std::function<void(double deltaSeconds)> addTimeIntervalToCurrentTime;
        // A click on the handle without a drag.
        std::function<void()> showActionMenu;
    };

    VTLTimeRulerView(QWidget* parent, Actions actions);
    ~VTLTimeRulerView() override;

    // The line goes into that widget (the timeline's viewport), as high as it.
    void setLineParent(QWidget* viewport);
    void setPixelsPerSecond(double pixelsPerSecond);
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    // Stored never below 0. While playing only every second call moves the handle.
    void setCurrentTime(double seconds);
    double currentTime() const { return currentTime_; }
    // The timeline scrolled or its viewport changed size.
    void setVisibleX(double visibleX);
    double timeAtX(double rulerX) const;

    VTLTimeIndicatorView* handle() const { return handle_; }
    VTLTimeIndicationView* line() const { return line_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void positionTimeIndicator();
    void positionHandle();
    void moveLineToX(double rulerX);
    bool playing() const { return actions_.isPlaying && actions_.isPlaying(); }
    void scrubPressed(double grabOffsetX);
    void scrubDragged(double rulerX);
    void scrubReleased();
    void drawScale(QPainter& painter) const;

    Actions actions_;
    // The scale as last drawn: the playhead handle moves over it many times a second while playing.
    QPixmap scale_;
    bool scaleIsCurrent_ = false;
    VTLTimeIndicatorView* handle_ = nullptr;
    QPointer<VTLTimeIndicationView> line_;
    double pixelsPerSecond_ = 60;
    double currentTime_ = 0;
    double visibleX_ = 0;
    PlayheadHandleThrottle throttle_;
    PlayheadScrub scrub_;
};

} // namespace vtl
