#pragma once
// The timeline's scroll view: shows the sequencer scene from its top-left corner with scroll bars,
// glides to rectangles over one second, and turns Ctrl+wheel and pinches into zoom steps. While
// the composition plays the user's wheel and scroll bars do nothing. Owned by the sequencer pane.

#include "platform/foundation/Geometry.h"
#include "timeline/ScrollGlide.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QTimer>
#include <functional>

namespace vtl {

class AnimatedScrollView : public QGraphicsView {
    Q_OBJECT
public:
    struct Handlers {
        // A pinch or Ctrl+wheel: the magnification (positive zooms in).
        std::function<void(double magnification)> magnify;
        // The visible area moved or changed size.
        std::function<void()> scrolled;
        std::function<void()> resized;
        // The view lost the mouse in the middle of a press (focus gone, hidden).
        std::function<void()> mouseLost;
    };

    explicit AnimatedScrollView(QGraphicsScene* scene, QWidget* parent = nullptr);
    ~AnimatedScrollView() override;

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // The visible part of the scene, in timeline coordinates.
    Rect visibleRect() const;
    // Moves the visible origin; nothing in the scene hears of it as a move of the pointer.
    void scrollTo(Point point);
    // Glides to bring the rectangle into view; an empty one is refused.
    void glideToRect(const Rect& rect);
    bool isGliding() const { return glide_.isRunning(); }
    void stopGlide();
    void setUserScrollingLocked(bool locked);
    bool isUserScrollingLocked() const { return locked_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void glideStep();
    void layOutIfBarsChange();

    Handlers handlers_;
    QElapsedTimer clock_;
    ScrollGlide glide_;
    QTimer glideTimer_;
    bool locked_ = false;
};

} // namespace vtl
