#pragma once
// One snippet in the browser's grid: a rounded backdrop with the snippet's picture (a custom
// snippet's stored preview, or a built-in's still and, under the pointer, its live frames) and
// its title above, a spinner until a built-in's still arrives, and for custom snippets an action
// image beside the title that opens its menu. A disabled item draws at half opacity, never
// plays, and ignores clicks. Lays out from the grid geometry; owned by its section's widget.

#include "platform/foundation/Geometry.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace vtl {

class SnippetGridItemView;
class SnippetItem;
class SpinningProgressIndicator;

// Who plays a built-in's preview under the pointer (the browser). Not owned.
class SnippetPreviewRenderer {
public:
    virtual void mouseEnteredPreview(SnippetGridItemView& view) = 0;
    virtual void mouseExitedPreview(SnippetGridItemView& view) = 0;
    // 0 at the picture's left edge, 1 at its right.
    virtual void previewPointerMoved(SnippetGridItemView& view, double relativePosition) = 0;
    // The picture is about to be drawn without a still: time to ask for one.
    virtual void previewNeeded(SnippetGridItemView& view) = 0;

protected:
    ~SnippetPreviewRenderer() = default;
};

class SnippetGridItemView : public QWidget {
public:
    explicit SnippetGridItemView(QWidget* parent = nullptr);
    ~SnippetGridItemView() override;

    void setItem(std::shared_ptr<SnippetItem> item) { item_ = std::move(item); }
    const std::shared_ptr<SnippetItem>& item() const { return item_; }
    void setTitle(const std::string& title);
    const QString& title() const { return title_; }
    // A custom snippet's stored picture.
    void setImage(QImage image);
    // A built-in snippet plays through the renderer; it spins until its still is set.
    void setLivePreview(SnippetPreviewRenderer* renderer);
    bool hasLivePreview() const { return renderer_ != nullptr; }
    // The still (drawn while the pointer is away, or for a disabled item) and the live frame, each
    // already fitted to the picture's proportions; an empty still stops the spinner too.
    void setStill(QImage still);
    void setLiveFrame(QImage frame);
    const QImage& still() const { return still_; }
    bool isSpinning() const;
    // The frame the pointer asked for last (seconds); the still's time when it is away.
    void setAnimationTime(double seconds) { animationTime_ = seconds; }
    double animationTime() const { return animationTime_; }
    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const { return menu_; }
    void setSnippetEnabled(bool enabled);
    bool isSnippetEnabled() const { return enabled_; }
    void setClickHandler(std::function<void(SnippetGridItemView&)> clicked) { clicked_ = std::move(clicked); }
    bool mouseIsInside() const { return mouseInside_; }
    bool previewIsPlaying() const { return previewInside_; }
    // Whether a paint now draws the live frame rather than the still.
    bool drawsLive() const;

    // In the widget's own (y down) pixels.
    QRect contentRect() const;
    QRect titleRect() const;
    QRect actionImageRect() const;

    static constexpr int actionImageSide = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The item's rects in its own y-up coordinates.
    Rect contentRectUp() const;
    Rect titleRectUp() const;
    QRect toWidget(const Rect& rect) const;
    void pointerAt(QPointF position);
    void leavePreview();
    void placeSpinner();
    void drawPicture(QPainter& painter, const QImage& picture, const QRect& into) const;

    std::shared_ptr<SnippetItem> item_;
    QString title_;
    QImage image_;
    QImage still_;
    QImage liveFrame_;
    SnippetPreviewRenderer* renderer_ = nullptr;
    QPointer<QMenu> menu_;
    SpinningProgressIndicator* spinner_ = nullptr;
    std::function<void(SnippetGridItemView&)> clicked_;
    double animationTime_ = 2.0;
    bool enabled_ = true;
    bool mouseInside_ = false;
    bool previewInside_ = false;
    bool pressedOnMenu_ = false;
    bool previewAsked_ = false;
};

} // namespace vtl
