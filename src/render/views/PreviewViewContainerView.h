#pragma once
// The preview pane's view: holds the canvas view and places it, fitted into the pane or at a fixed
// zoom, centred when smaller than the pane and scrolled when larger, with a scroller (0…1000) along
// each axis only while the zoomed canvas exceeds the pane. The maths is PreviewContainerLayout's;
// this view applies it to its widgets. Owned by the preview pane until the window takes it.

#include "platform/foundation/Geometry.h"
#include "render/preview/PreviewContainerLayout.h"

#include <QPointer>
#include <QWidget>

class QScrollBar;

namespace vtl {

class PreviewView;

class PreviewViewContainerView : public QWidget {
public:
    // Takes the canvas view as its child.
    explicit PreviewViewContainerView(PreviewView* centerView, QWidget* parent = nullptr);
    ~PreviewViewContainerView() override;

    PreviewView* centerView() const;

    // 0 fits; otherwise one canvas pixel per device pixel at 1.0.
    void setZoomFactor(double unscaledZoomFactor);
    // Canvas units to view points; 0 fits.
    double zoomFactor() const { return layout_.zoomFactor(); }
    double unscaledZoomFactor() const { return layout_.unscaledZoomFactor(); }
    // The backing scale factor changed: the same unscaled zoom again.
    void backingScalingChanged();

    Point previewOffset() const { return layout_.previewOffset(); }
    // Stores only.
    void setPreviewOffset(Point offset) { layout_.setPreviewOffset(offset); }
    void setPreviewOffsetX(double x);
    void setPreviewOffsetY(double y);

    // Places the canvas view (and, with updateScrollers, adds or removes scrollers).
    void noteCenterViewBoundsChanged(bool updateScrollers);

    // Present only while needed.
    QScrollBar* horizontalScroller() const { return horizontalScroller_; }
    QScrollBar* verticalScroller() const { return verticalScroller_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A layout with scroller update settles in two passes: the second sees the scrollers the first
    // added.
    void layoutTwice();
    void syncScrollers();
    double scrollerThickness() const;
    double backingScaleFactor() const;
    // A y-up rectangle of this view as widget geometry.
    QRect widgetRect(const Rect& rect) const;

    QPointer<PreviewView> centerView_;
    PreviewContainerLayout layout_;
    QScrollBar* horizontalScroller_ = nullptr;
    QScrollBar* verticalScroller_ = nullptr;
    bool settingScrollers_ = false;
};

} // namespace vtl
