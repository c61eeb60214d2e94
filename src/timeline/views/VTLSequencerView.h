#pragma once
// The timeline's document: a scene in timeline space (x = t · pixelsPerSecond, y grows down the
// track rows) holding one item per clip, the separation lines between track rows, the rubber band
// of an area selection and the drop-time indicator. Mouse presses on empty space start area
// selections through the sequencer view controller; files dragged in are added at the drop time.
// Owned by the sequencer pane.

#include "platform/foundation/Geometry.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipDescriptionView.h"

#include <QGraphicsScene>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QGraphicsRectItem;
class QMimeData;

namespace vtl {

class CompositionBaseObject;
class VTLClipBaseView;
class VTLSnapIndicatorView;
class VTLSequencerViewController;

class VTLSequencerView : public QGraphicsScene {
    Q_OBJECT
public:
    // What a file drag asks of the window.
    struct DropHandlers {
        // Whether the document would add at least one of these files.
        std::function<bool(const std::vector<std::string>& paths)> wouldAddAny;
        // Adds them at the drop x; true when something was added.
        std::function<bool(const std::vector<std::string>& paths, double x)> perform;
        std::function<bool()> isPlaying;
        std::function<void()> stopPlay;
    };

    explicit VTLSequencerView(QObject* parent = nullptr);
    ~VTLSequencerView() override;

    void setSequencerViewController(VTLSequencerViewController* controller) { controller_ = controller; }
    void setDropHandlers(DropHandlers handlers) { dropHandlers_ = std::move(handlers); }

    // A new clip enters the scene with the next pass that finds it uncovered (or when asked for
    // through clipItem): a document of thousands of clips over each other puts only those that
    // show into the scene.
    void addClip(const std::shared_ptr<CompositionBaseObject>& object);
    void removeClip(const CompositionBaseObject& object);
    // The object's clip, placed at its frame first if its move was waiting out of sight, and in
    // the scene if it shows there.
    VTLClipBaseView* clipItem(const CompositionBaseObject& object);
    // The same without placing it: for changes that may leave it waiting.
    VTLClipBaseView* clipItemAsIs(const CompositionBaseObject& object) const;
    // Every clip's content drawn afresh; clips out of sight when they land.
    void redisplayAllClips();
    // What new clips ask of the window.
    void setClipViewContext(ClipViewContext context) { clipViewContext_ = std::move(context); }
    // The clips near the part of the timeline that can be seen are told of it (labels and buttons
    // stay in it), in proportion to them, not to every clip.
    void setVisibleRect(const Rect& visible, LabelRepaint repaint = LabelRepaint::AsMoved);
    const Rect& visibleRect() const { return visible_; }
    // Clips told of the visible part since the scene was made (tests).
    std::size_t clipsToldOfVisibleRect() const { return clipsToldOfVisibleRect_; }
    void setClipsPlaying(bool playing);
    // Any object's change may change which trim handles are enabled: one recheck of every clip with
    // parts (the handles are parts) per pass of the main loop, however many changes arrive.
    void recheckTrimmabilitySoon();
    // A clip whose whole frame lies under one clip stacked above it on its row can be neither seen
    // nor reached: it stays out of the scene (kept, and still answering every request) until it is
    // uncovered, so thousands of clips over each other cost what one costs to draw and index.
    // Clips being dragged lie above the rest and cover only each other. Rechecked once per pass of
    // the main loop after clips come, go, move or change stacking; one pass costs in proportion
    // to the clips, however many enter or leave the scene, and a pass after clips only came looks
    // at them and the shown clips they reach.
    void recheckCoveredClipsSoon();
    // The clip moved or changed stacking: a clip not yet judged is judged as it then lies.
    void clipCoverageMayHaveChanged(const VTLClipBaseView& item);
    bool coveredClipsRecheckIsPending() const { return coverRecheck_.isActive(); }
    void hideCoveredClips();
    // Out of the scene: covered, or new and not yet found uncovered.
    bool isCovered(const VTLClipBaseView& item) const { return item.scene() != this; }
    // A clip came into view without its parts: they are made in the same pass, after it.
    void clipWantsParts(VTLClipBaseView& item);
    // Told when a clip has made its parts, so the window marks what it marks on every clip.
    void setPartsMadeHandler(std::function<void(VTLClipBaseView&)> handler) {
        partsMadeHandler_ = std::move(handler);
    }
    void clipMadeParts(VTLClipBaseView& item);
    // Beyond this many clips with parts, the parts of those far out of view (or covered) are let
    // go of after each pass, the longest made first, so what the timeline keeps does not grow with
    // the clips it has shown.
    static constexpr std::size_t keptPartsBudget = 256;
    std::size_t clipsWithParts() const { return withParts_.size(); }
    // Every clip item, covered ones too, in no particular order.
    std::vector<VTLClipBaseView*> clipItems() const;
    bool trimmabilityRecheckIsPending() const { return trimRecheck_.isActive(); }
    int trimmabilityRechecks() const { return trimRechecks_; }
    // Clips those rechecks went through, since the scene was made (tests).
    std::size_t clipsRecheckedForTrimmability() const { return clipsRecheckedForTrimmability_; }
    std::size_t clipItemCount() const { return clips_.size(); }

    // One 1-pixel line under each track row (the row bottoms), as wide as the timeline.
    void setSeparationLines(const std::vector<double>& ys);
    void setTimelineSize(Size size);

    void startDragSelection(const Rect& rect);
    void moveDragSelection(const Rect& rect);
    void endDragSelection();
    QGraphicsRectItem* rubberBand() const { return rubberBand_; }

    // A mouse grab lost in the middle of an area selection ends it.
    void endMouseInteraction();

    // The local files a drag carries, in order.
    static std::vector<std::string> localFilePaths(const QMimeData& mime);
    // The line at the time a drop would land, while a file drag is over the timeline.
    void showDropTimeIndicatorAtX(double x);
    void hideDropTimeIndicator();
    bool dropTimeIndicatorShown() const;
    double dropTimeIndicatorX() const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    struct Clip;
    void coverPassSoon();
    // placed_ judged against each other: who leaves the scene and who enters it.
    void judgePlaced(std::vector<Clip*>& entering, std::vector<Clip*>& leaving);
    void indexShown(Clip& clip, const Rect& frame);
    void unindexShown(Clip& clip);
    void takeOutOfScene(const std::vector<Clip*>& leaving);
    void dropFarParts();

    VTLSequencerViewController* controller_ = nullptr;
    DropHandlers dropHandlers_;
    struct Clip {
        // Owned by the scene while in it, else here.
        VTLClipBaseView* item = nullptr;
        // The order clips were added in: among clips of one stacking level the later lies above.
        std::uint64_t added = 0;
        // Come since the last pass.
        bool unjudged = true;
        bool inScene = false;
        // In shownRows_ with this frame.
        bool indexed = false;
        Rect indexedFrame;
    };
    std::map<const CompositionBaseObject*, Clip> clips_;
    std::uint64_t nextAddedOrder_ = 0;
    // What a pass judges each clip by, kept for the next pass.
    struct Placed {
        Clip* clip;
        Rect frame;
        double z;
        std::uint64_t added;
    };
    std::vector<Placed> placed_;
    // Since the last pass only clips came (those below, not yet judged): the next pass judges them
    // against the shown clips they reach instead of judging every clip again.
    bool recheckAll_ = true;
    std::vector<Clip*> unjudged_;
    // The shown clips with a frame, by row (its top and height) and start; the longest of a row
    // bounds how far before a span a shown clip reaching into it can start.
    struct ShownRow {
        std::multimap<double, Clip*> byStart;
        double longest = 0;
    };
    std::map<std::pair<double, double>, ShownRow> shownRows_;
    QTimer coverRecheck_;
    std::set<VTLClipBaseView*> partsWanted_;
    // The clips with parts, those that made them longest ago first, and when each made them.
    std::set<std::pair<std::uint64_t, VTLClipBaseView*>> withParts_;
    std::map<const VTLClipBaseView*, std::uint64_t> partsMade_;
    std::uint64_t nextPartsMade_ = 0;
    std::function<void(VTLClipBaseView&)> partsMadeHandler_;
    ClipViewContext clipViewContext_;
    Rect visible_;
    std::size_t clipsToldOfVisibleRect_ = 0;
    bool playing_ = false;
    QTimer trimRecheck_;
    int trimRechecks_ = 0;
    std::size_t clipsRecheckedForTrimmability_ = 0;
    std::vector<QGraphicsRectItem*> lines_;
    QGraphicsRectItem* rubberBand_ = nullptr;
    VTLSnapIndicatorView* dropIndicator_ = nullptr;
    Size timelineSize_;
    // The scene's own rectangle, grown in steps: each change of it rebuilds the scene's index.
    Size indexedSize_;
    bool mouseInSelection_ = false;
    bool currentDragIsValidFileDrag_ = false;
    bool itemDrag_ = false;
};

} // namespace vtl
