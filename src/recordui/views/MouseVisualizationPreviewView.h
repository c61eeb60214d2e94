#pragma once
// The looping preview of a click style in the mouse preset editor: a rounded grey well in which one
// click's rings grow and fade over the style's duration, followed by a second of pause, with the
// button label when asked for. The animation runs on a timer of 25 ticks a second only while the
// view is shown. Setters take effect at the next tick. Main thread only.

#include "platform/foundation/KeyedArchiveValue.h"
#include "platform/ui/View.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>

namespace vtl {

class MouseVisualizationPreviewView final : public View {
public:
    explicit MouseVisualizationPreviewView(QWidget* parent = nullptr);

    void setStrength(std::int32_t strength) { strength_ = strength; }
    void setColor(const ArchivedColor& color) { color_ = color; }
    void setFilled(bool filled) { filled_ = filled; }
    void setSize(float size) { size_ = size; }
    void setDuration(double seconds) { duration_ = seconds; }
    void setShowButtonNames(bool show) { showButtonNames_ = show; }
    void setFont(const ArchivedFont& font) { font_ = font; }
    void setShowClickCount(bool show) { showClickCount_ = show; }

    // Starts the loop (nothing when it runs); the view also starts on being shown.
    void startPreviewing();
    bool isPreviewing() const { return timer_.isActive(); }
    // The click's progress: 0 during the pause.
    float fraction() const { return fraction_; }
    // One tick of the loop at `elapsed` seconds since its start (tests drive it directly).
    void advanceAnimationTo(double elapsed);

    void drawRect(GraphicsContext& context, const Rect& dirtyRect) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void advanceAnimation();

    QTimer timer_;
    QElapsedTimer clock_;
    std::int32_t strength_ = 3;
    ArchivedColor color_{0, 0, 1, 1, ArchivedColor::deviceRgb};
    bool filled_ = false;
    float size_ = 20.0f;
    double duration_ = 1.0;
    float fraction_ = 0;
    bool showButtonNames_ = false;
    ArchivedFont font_{"Helvetica", 12};
    bool showClickCount_ = false;
};

} // namespace vtl
