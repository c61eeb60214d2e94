#pragma once
// The canvas of the composition window's preview pane: shows the container at the playhead. No
// frame is composited on the main thread: a frame is planned there (what the model shows at its
// time, `VTLObjectsContainerRenderer::planObjectsInTargetRect`) and drawn off it by a frame
// pipeline. While editing, a paint shows the newest frame drawn (moved and scaled to where the
// canvas is now) with the editing overlays and the veil over it, and when the composition, the time,
// the selection or the placement changed since that frame was asked for, it asks for the next one:
// one frame is drawn at a time, and what changes meanwhile is planned once that one is done, so
// a frame overtaken before it began is never drawn. Editing frames show the selected masks and the
// area outside the canvas veiled at three quarters. A playback frame goes from its own pipeline
// straight to the screen through an overlay presenter where the display allows, so that no frame
// waits on the window's repaint, or else to the main thread to be painted; while playing, only
// the playback clock draws (`showPlaybackFrame`) and everything outside the canvas is hidden. Placed by the
// container view, which tells it the canvas's represented size, offsets and display scaling. While editing,
// pointer, keys, wheel, gestures, the context menu and drops go to the canvas edit controller, and the
// handles, guides, helper lines and the rubber band are painted over the objects. Owned by the container view
// (a child widget); the host and the container are not owned.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/LetGoInTurns.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/OverlayFramePresenter.h"
#include "render/RenderLayerPictures.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "render/preview/CanvasEditController.h"
#include "render/preview/PlaybackFramePipeline.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

    // The composition may show differently (an object, the selection, the background changed): the
    // next paint asks for a new frame and shows the last one until it comes.
    void setNeedsDisplay();
    // The same after a change that may have put back values without any object reporting it (an
    // undo or redo, a change of the composition's own settings).
    void contentRestored();
    // Whether what is shown is the frame of the composition as it is now, none being on its way
    // (tests and benches wait for it before they look).
    bool showsCurrentFrame() const;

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
    // Composites one frame here and now into the returned image (device pixels, premultiplied
    // BGRA), as a paint shows it: for tests and benches; the view's own paints never do.
    const QImage& drawFrame(double seconds, bool forPlayback);
    // Called on the main thread after every frame that comes to be shown, while editing or
    // playing (the frame-rate count), and after each `drawFrame`.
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

    // What the editing frames keep of the objects under and over the selection (tests, benches).
    const RenderLayerPictures& stillLayerPictures() const { return *stillLayers_; }

    // Frames that came to be shown while editing or playing, and those of `drawFrame`, since the
    // view was made.
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Guide and helper lines painted since the view was made (tests).
    std::uint64_t guideLinesPainted() const { return guideLinesPainted_; }

    // What the canvas's renderer keeps of its objects' pictures: the kept layers hold what the
    // canvas shows, so the cache serves the objects being edited and the layers' re-cuts, and
    // keeping more would only cost memory never used again.
    static constexpr std::size_t imageCacheBudgetBytes = std::size_t(32) << 20;
    // How long one turn of the loop reads objects ahead of a frame's planning.
    static constexpr std::chrono::milliseconds readAheadTurn{25};
    // A turn that read this many objects ahead leaves the planning to the next: the two together
    // would hold the loop for as long as both take.
    static constexpr std::size_t readBeforePlanningInTurn = 256;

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
    // The handles, the rubber band, guides, helper lines and the drop highlight, painted in device
    // pixels (y down) over a picture `pixelHeight` pixels high; the device pixels they may have
    // touched, null when there was none to paint.
    QRect drawOverlays(QPainter& painter, double scale, double pixelHeight);
    // Returns the device area its dashes may touch.
    QRectF drawRubberBand(QPainter& painter, double scale, double imageHeight) const;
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
    // White over what lies outside the canvas: one strip along each margin, given in device
    // pixels with y up and painted in device pixels (y down) over a picture `pixelHeight` pixels
    // high. Any thread.
    static void drawVeil(QPainter& painter, const VeilPlace& place, bool forPlayback, double pixelHeight);
    static void drawVeil(QImage& image, const VeilPlace& place, bool forPlayback);

    // What an editing frame shows: once all of it is the same, the frame is too.
    struct StillKey {
        // Counts setNeedsDisplay.
        std::uint64_t content = 0;
        QSize pixelSize;
        double scale = 1;
        // Where the canvas goes in device pixels (y up); none without a container.
        Rect target;
        double time = 0;
        bool operator==(const StillKey&) const = default;
    };
    // An editing frame: asked for on the main thread, drawn on the pipeline's, shown by paints.
    struct StillFrame;
    StillKey stillKey() const;
    // Posts the asking for a frame unless the newest one asked for is of the composition as it is.
    void askForStillFrame();
    // Plans the frame and hands it to the pipeline, unless one is on its way (its arrival asks again).
    void requestStillFrame();
    void stillFrameArrived(const PlaybackFramePipeline::Frame& shown,
                           const std::shared_ptr<StillFrame>& frame);
    // The newest editing frame placed where the canvas is now, then the overlays (while editing)
    // and the veil.
    void paintStillFrame(QPainter& painter, bool forPlayback);
    // The last playback frame's image goes back to the spares.
    void releasePlaybackFrame();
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
    // The pictures a renderer kept for the container before, freed a turn after it went.
    LetGoInTurns leftPictures_{1};
    QImage frame_;
    OverlayFramePresenter presenter_;
    // Where no presenter serves, the last playback frame painted, and images to draw the next in.
    QImage playbackFrame_;
    Mutex spareImagesMutex_;
    std::vector<QImage> spareImages_ VTL_GUARDED_BY(spareImagesMutex_);
    // After the presenter and the images it draws into, so that it goes first.
    PlaybackFramePipeline pipeline_;
    // What the editing frames keep of the objects under and over the selection (one set per
    // container); drawn into on the still pipeline's thread.
    std::shared_ptr<RenderLayerPictures> stillLayers_ = std::make_shared<RenderLayerPictures>();
    // Draws the editing frames; its playback runs while the view is not playing.
    PlaybackFramePipeline stillPipeline_;
    bool playing_ = false;
    bool hasPlaybackFrame_ = false;
    // Once playback stopped, its last frame stays until the first editing frame comes.
    bool playbackFrameUntilStill_ = false;
    std::shared_ptr<StillFrame> stillFrame_;
    // The one being drawn.
    std::shared_ptr<StillFrame> frameInFlight_;
    std::optional<StillKey> requestedKey_;
    bool stillFrameInFlight_ = false;
    bool stillRequestPosted_ = false;
    std::uint64_t contentVersion_ = 0;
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
    std::function<void()> frameDrawn_;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t guideLinesPainted_ = 0;
};

} // namespace vtl
