#pragma once
// The canvas of the composition window's preview pane: shows the container at the playhead. Each
// frame is composited on the main thread by the container renderer into an image of the widget's
// device pixels and shown as is. While editing, a redraw composites at the editing state's time
// with the selected masks shown and the area outside the canvas veiled at three quarters; while
// playing, only the playback clock draws (`showPlaybackFrame`) and everything outside the canvas is
// hidden. Placed by the container view, which tells it the canvas's represented size, offsets and
// display scaling. Owned by the container view (a child widget); the host and the container are not
// owned.

#include "platform/foundation/Geometry.h"
#include "render/VTLObjectsContainerRenderer.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionObjectsContainer;
class PreviewPaneHost;

class PreviewView : public QWidget {
public:
    explicit PreviewView(PreviewPaneHost& host, QWidget* parent = nullptr);
    ~PreviewView() override;

    // The container shown (null: nothing but white). Makes a renderer of its own for it.
    void setObjectsContainer(const std::shared_ptr<CompositionObjectsContainer>& container);
    const std::shared_ptr<CompositionObjectsContainer>& objectsContainer() const { return container_; }

    // --- Placement, set by the container view; the setters only store.
    void setRepresentedBoundsSize(Size size) { representedBoundsSize_ = size; }
    Size representedBoundsSize() const { return representedBoundsSize_; }
    void setDisplayScaling(float x, float y);
    float displayScalingX() const { return displayScalingX_; }
    float displayScalingY() const { return displayScalingY_; }
    void setOffsetX(float x) { offsetX_ = x; }
    void setOffsetY(float y) { offsetY_ = y; }
    float displayOffsetX() const { return offsetX_; }
    float displayOffsetY() const { return offsetY_; }
    // The container's canvas size; zero without one.
    Size requiredSize() const;

    // --- Play state. While playing, redraws requested by the model show the last playback frame.
    void setPlaying(bool playing);
    bool isPlaying() const { return playing_; }
    // Composites the frame at the time for playback and shows it.
    void showPlaybackFrame(double seconds);
    // Composites one frame into the returned image (device pixels, premultiplied BGRA).
    const QImage& drawFrame(double seconds, bool forPlayback);
    // Called after every frame composited, playing or editing (the frame-rate count).
    void setFrameDrawnHandler(std::function<void()> handler) { frameDrawn_ = std::move(handler); }

    // --- Editing state of the canvas.
    // 0 objects, 1 an effect's centre, 2 an effect's mask.
    void setDisplayAndDragMode(int mode);
    int displayAndDragMode() const { return displayAndDragMode_; }
    void setCurrentlyEditingEffectName(const std::string& name) { editingEffectName_ = name; }
    const std::string& currentlyEditingEffectName() const { return editingEffectName_; }
    // A change of time or selection ends editing an effect's centre or mask.
    void resetEffectEditing();
    // Guide positions in canvas units: x positions in the horizontal list, y in the vertical one.
    const std::vector<double>& horizontalHelperLines() const { return horizontalHelperLines_; }
    const std::vector<double>& verticalHelperLines() const { return verticalHelperLines_; }
    void setHorizontalHelperLines(const std::vector<double>& lines);
    void setVerticalHelperLines(const std::vector<double>& lines);
    bool helperLinesShowing() const { return helperLinesShowing_; }
    void setHelperLinesShowing(bool showing);
    // What is drawn over the objects while editing (handles, guides, the rubber band), in the
    // renderer's canvas frame; none until on-canvas editing supplies it.
    void setEditingOverlay(AfterDrawingBlock overlay) { editingOverlay_ = std::move(overlay); }

    // Frames composited since the view was made.
    std::uint64_t framesDrawn() const { return framesDrawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // White over what lies outside the canvas: one strip along each margin, in device
    // pixels with y up.
    void drawVeil(QImage& image, double scale, bool forPlayback) const;

    PreviewPaneHost& host_;
    std::shared_ptr<CompositionObjectsContainer> container_;
    std::unique_ptr<VTLObjectsContainerRenderer> renderer_;
    QImage frame_;
    bool playing_ = false;
    bool hasPlaybackFrame_ = false;
    Size representedBoundsSize_;
    float displayScalingX_ = 1, displayScalingY_ = 1;
    float offsetX_ = 0, offsetY_ = 0;
    int displayAndDragMode_ = 0;
    std::string editingEffectName_;
    std::vector<double> horizontalHelperLines_, verticalHelperLines_;
    bool helperLinesShowing_ = true;
    AfterDrawingBlock editingOverlay_;
    std::function<void()> frameDrawn_;
    std::uint64_t framesDrawn_ = 0;
};

} // namespace vtl
