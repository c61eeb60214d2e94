#pragma once
// The canvas of the composition window's preview pane: shows the container at the playhead. Each
// editing frame is composited on the main thread by the container renderer into an image of the
// widget's device pixels and shown as is. A playback frame is planned on the main thread (what the
// model shows at its time) and drawn off it by the playback frame pipeline, then goes straight to
// the screen through an overlay presenter where the display allows, so that no frame waits on the
// window's repaint, or else to the main thread to be painted. While editing, a redraw
// composites at the editing state's time with the selected masks shown and the area outside the canvas veiled
// at three quarters; while playing, only the playback clock draws (`showPlaybackFrame`) and everything
// outside the canvas is hidden. Placed by the container view, which tells it the canvas's represented size,
// offsets and display scaling. While editing, pointer, keys, wheel, gestures, the context menu and drops go
// to the canvas edit controller, and the handles, guides, helper lines and the rubber band are painted over
// the objects. Owned by the container view (a child widget); the host and the container are not owned.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/OverlayFramePresenter.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "render/preview/CanvasEditController.h"
#include "render/preview/PlaybackFramePipeline.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMimeData;
class QPlainTextEdit;
class QTimer;

namespace vtl {

class CompositionObjectsContainer;
class CompositionBaseState;
class CompositionTextObject;
class PreviewPaneHost;

// The drag types the canvas takes, besides files (text/uri-list).
inline constexpr const char* previewDragTypeMovie = "dragType_Movie";
inline constexpr const char* previewDragTypeImage = "dragType_Image";
inline constexpr const char* previewDragTypeVideoEffect = "com.morlune.vistrel.VideoEffect";
inline constexpr const char* previewDragTypeAnimationGroup = "dragType_AnimationGroup";

class PreviewView : public QWidget {
public:
    explicit PreviewView(PreviewPaneHost& host, QWidget* parent = nullptr);
    ~PreviewView() override;

    // The container shown (null: nothing but white). Makes a renderer of its own for it.
    void setObjectsContainer(const std::shared_ptr<CompositionObjectsContainer>& container);
    const std::shared_ptr<CompositionObjectsContainer>& objectsContainer() const { return container_; }

    // --- Placement, set by the container view; the setters only store.
    void setRepresentedBoundsSize(Size size);
    Size representedBoundsSize() const { return representedBoundsSize_; }
    void setDisplayScaling(float x, float y);
    float displayScalingX() const { return displayScalingX_; }
    float displayScalingY() const { return displayScalingY_; }
    void setOffsetX(float x);
    void setOffsetY(float y);
    float displayOffsetX() const { return offsetX_; }
    float displayOffsetY() const { return offsetY_; }
    // The container's canvas size; zero without one.
    Size requiredSize() const;

    // --- Play state. While playing, redraws requested by the model show the last playback frame.
    void setPlaying(bool playing);
    bool isPlaying() const { return playing_; }
    // Plans the frame at the time for playback and hands it to the pipeline, which draws it and
    // shows it `showInSeconds` from now (or once drawn, when later) unless a newer frame or a stop
    // comes first.
    void showPlaybackFrame(double seconds, double showInSeconds = 0);
    // Waits until the playback frames handed over are drawn and shown or dropped (tests, benches).
    void waitForPlaybackFrames() { pipeline_.waitUntilIdle(); }
    // Playback frames shown and dropped, and the longest time between two shown, in the current
    // or last playback.
    PlaybackFramePipeline::Counts playbackFrameCounts() const { return pipeline_.counts(); }
    // Composites one frame into the returned image (device pixels, premultiplied BGRA).
    const QImage& drawFrame(double seconds, bool forPlayback);
    // Called on the main thread after every frame composited while editing or shown while playing
    // (the frame-rate count).
    void setFrameDrawnHandler(std::function<void()> handler) { frameDrawn_ = std::move(handler); }

    // --- Editing state of the canvas.
    // 0 objects, 1 an effect's centre, 2 an effect's mask.
    void setDisplayAndDragMode(int mode);
    int displayAndDragMode() const { return int(editor_.displayAndDragMode()); }
    void setCurrentlyEditingEffectName(const std::string& name) {
        editor_.setCurrentlyEditingEffectName(name);
    }
    const std::string& currentlyEditingEffectName() const { return editor_.currentlyEditingEffectName(); }
    // A change of time or selection ends editing an effect's centre or mask.
    void resetEffectEditing();
    // The selection changed (not while playing): new records and snapping candidates, a redraw.
    void selectedObjectsChanged();
    // Guide positions in canvas units: x positions in the horizontal list, y in the vertical one.
    std::vector<double> horizontalHelperLines() const { return editor_.horizontalHelperLinePositions(); }
    std::vector<double> verticalHelperLines() const { return editor_.verticalHelperLinePositions(); }
    void setHorizontalHelperLines(const std::vector<double>& lines);
    void setVerticalHelperLines(const std::vector<double>& lines);
    bool helperLinesShowing() const { return helperLinesShowing_; }
    void setHelperLinesShowing(bool showing);
    // What else is drawn over the objects while editing, in the renderer's canvas frame.
    void setEditingOverlay(AfterDrawingBlock overlay) { editingOverlay_ = std::move(overlay); }

    CanvasEditController& editController() { return editor_; }
    const CanvasEditController& editController() const { return editor_; }

    // --- Context menu. Remove and Copy run document commands: the window says whether each can
    // run now and runs it; without that they show disabled.
    void setDocumentCommands(std::function<bool(CanvasDocumentCommand)> validator,
                             std::function<void(CanvasDocumentCommand)> runner);
    // The menu for the current time; null when no object is present.
    std::unique_ptr<QMenu> menuForCurrentTime();

    // --- Text edited in place, in a field over the object. Ends on Return, loss of focus,
    // playback, undo or redo, the object's deletion or the view going away.
    void startEditingTextOfTextObject(const std::shared_ptr<CompositionTextObject>& object);
    bool stopEditingTextOfTextObject();
    QPlainTextEdit* renamingTextView() const;

    // --- Overlay pictures
    // Drops the handle pictures so that the next editing frame makes them at the current ratio.
    void redoHandleImages();
    const QImage& normalHandleImage();
    const QImage& filterHandleImage();
    // The object a dropped effect or animation group would go to; none outside a drag.
    const CompositionBaseObject* dragDropTargetHighlightObject() const { return dropHighlight_.lock().get(); }
    // 0 ≤ p < 1: phase of the rubber band's marching dashes.
    double dragSelectionProgress() const { return dragSelectionProgress_; }

    // Frames composited while editing or shown while playing since the view was made.
    std::uint64_t framesDrawn() const { return framesDrawn_; }

    // Largest drop payload read (a property list of paths, an effect or an animation group).
    static constexpr std::size_t maximumDropPayloadBytes = 4 * 1024 * 1024;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What a drag carries, read once per drag and checked.
    struct DropPayload {
        enum class Kind { None, Files, Movie, Images, Effect, AnimationGroup };
        Kind kind = Kind::None;
        std::vector<std::string> paths;
        PlistDictionary dictionary;
        std::string effectName;
    };
    DropPayload readDropPayload(const QMimeData& data) const;
    void drawFrameInto(QImage& image, double seconds, bool forPlayback);
    void syncPlacement();
    Point viewPointFromWidget(QPointF position) const;
    void drawOverlays(QImage& image, double scale);
    void drawRubberBand(QPainter& painter, double scale, double imageHeight) const;
    void makeHandleImages();
    void endDropHighlight();
    void setDropHighlight(const std::shared_ptr<CompositionBaseObject>& object);
    // The drag is refused over the object; warns once per object.
    void warnEffectRefused(const std::shared_ptr<CompositionRectangularObject>& object,
                           const std::string& effectName);
    void renameDone();

    // Where the canvas lies in the view, as the veil needs it.
    struct VeilPlace {
        double offsetX = 0, offsetY = 0, shownWidth = 0, shownHeight = 0, viewHeight = 0, scale = 1;
    };
    VeilPlace veilPlace(double scale) const;
    // White over what lies outside the canvas: one strip along each margin, in device
    // pixels with y up. Any thread.
    static void drawVeil(QImage& image, const VeilPlace& place, bool forPlayback);
    // What a playback frame needs, taken on the main thread and read-only afterwards.
    struct PlaybackFrame;
    // The playback frame of the fallback path reached the main thread.
    void playbackFrameArrived(const PlaybackFramePipeline::Frame& frame, QImage image);
    void playbackFrameShown();
    QImage takeSpareImage(QSize size) VTL_EXCLUDES(spareImagesMutex_);
    QSize framePixelSize() const;
    // Has the pipeline make the images playback frames of the view's size are drawn into.
    void prepareFrameImages();
    // Where the canvas is drawn in the view's device pixels; needs a container.
    Rect canvasTargetRect(float scale) const;

    PreviewPaneHost& host_;
    std::shared_ptr<CompositionObjectsContainer> container_;
    std::unique_ptr<VTLObjectsContainerRenderer> renderer_;
    QImage frame_;
    OverlayFramePresenter presenter_;
    // Where no presenter serves, the last playback frame painted, and images to draw the next in.
    QImage playbackFrame_;
    Mutex spareImagesMutex_;
    std::vector<QImage> spareImages_ VTL_GUARDED_BY(spareImagesMutex_);
    // After the presenter and the images it draws into, so that it goes first.
    PlaybackFramePipeline pipeline_;
    bool playing_ = false;
    bool hasPlaybackFrame_ = false;
    // Whether the container's first frame has been shown or asked for (after a paint of the empty
    // canvas).
    bool firstFrameShown_ = false;
    Size representedBoundsSize_;
    float displayScalingX_ = 1, displayScalingY_ = 1;
    float offsetX_ = 0, offsetY_ = 0;
    bool helperLinesShowing_ = true;
    CanvasEditController editor_;
    std::function<void(CanvasDocumentCommand)> commandRunner_;
    QImage normalHandleImage_, filterHandleImage_, rotateHandleImage_;
    QTimer* dragSelectionTimer_ = nullptr;
    double dragSelectionProgress_ = 0;
    QTimer* highlightTimer_ = nullptr;
    QTimer* prepareFramesTimer_ = nullptr;
    QSize preparedSize_;
    double highlightPhase_ = 0;
    std::weak_ptr<CompositionBaseObject> dropHighlight_;
    std::weak_ptr<CompositionBaseObject> lastWarnedFilterNotApplicableObject_;
    std::shared_ptr<CompositionBaseState> previousEffectContainedState_;
    DropPayload currentDrag_;
    bool currentDragIsValidFileDrag_ = false;
    QPointer<QPlainTextEdit> renamingTextView_;
    std::shared_ptr<CompositionTextObject> currentlyRenamingTextObject_;
    std::vector<ScopedNotificationObserver> renameObservers_;
    AfterDrawingBlock editingOverlay_;
    std::function<void()> frameDrawn_;
    std::uint64_t framesDrawn_ = 0;
};

} // namespace vtl
