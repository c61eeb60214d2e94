#pragma once
// The column left of the timeline with one header per track row, scrolled with the timeline's
// rows: an eye and a lock that toggle the track's disabled and locked flags, and a handle; a press
// elsewhere drags the header to reorder the tracks, a right click offers to select the track's
// clips. It also places the border marks at the timeline's left edge. Owned by the sequencer pane.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/ScopedKeyObservation.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {

class CompositionObjectsContainer;
class TrackHeaderDrag;

inline constexpr int trackColumnWidth = 34;

// A shadow at the timeline's left edge beside a track whose clips are cut off there. Owned by its
// parent (the timeline's viewport).
class VTLTrackRulerBorderMarkView : public QWidget {
    Q_OBJECT
public:
    explicit VTLTrackRulerBorderMarkView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SequencerTrackColumn : public QWidget {
    Q_OBJECT
public:
    // What the headers change in their window.
    struct Actions {
        std::function<bool()> isPlaying;
        std::function<void()> stopPlay;
        std::function<void(int32_t trackNumber)> selectAllObjectsOnTrack;
        // The rows changed under a drag: the pane relays the timeline out.
        std::function<void()> tracksReordered;
    };

    explicit SequencerTrackColumn(QWidget* parent);
    ~SequencerTrackColumn() override;

    void setActions(Actions actions) { actions_ = std::move(actions); }
    // The headers' tracks; a drag in progress ends when the container changes.
    void setContainer(CompositionObjectsContainer* container);

    // The rows in timeline coordinates, track 0 first. Ignored while a header is dragged.
    void setRows(std::vector<Rect> rows);
    std::size_t rowCount() const { return rows_.size(); }
    void setVisibleY(double visibleY);
    // The timeline's one mapping from a timeline y to a track number.
    using RowMapping = std::function<int32_t(double timelineY)>;
    void setRowMapping(RowMapping mapping) { mapping_ = std::move(mapping); }
    // The track whose row holds a y of this column; 0 without a mapping.
    int32_t trackIndexAtY(double y) const;
    // The header under a y of this column; nothing below the last header.
    std::optional<int32_t> headerAtY(double y) const;
    bool isDraggingHeader() const { return drag_ != nullptr; }

    // Border marks live in the timeline's viewport, beside their track's row.
    void setBorderMarkParent(QWidget* viewport);
    void showBorderMark(int32_t trackNumber);
    void hideBorderMark(int32_t trackNumber);
    bool showsBorderMark(int32_t trackNumber) const { return borderMarks_.count(trackNumber) != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    Rect headerRect(std::size_t track) const;
    std::vector<Rect> columnRows() const;
    void endDrag();
    void placeBorderMarks();
    // An eye or lock changed by undo, redo or a menu shows at once.
    void observeTracks();

    Actions actions_;
    CompositionObjectsContainer* container_ = nullptr;
    std::vector<Rect> rows_;
    double visibleY_ = 0;
    RowMapping mapping_;
    std::unique_ptr<TrackHeaderDrag> drag_;
    ScopedNotificationObserver trackDeletion_;
    std::vector<ScopedKeyObservation> trackObservations_;
    QImage eyeOn_, eyeOff_, lockOn_, lockOff_, handle_;
    QPointer<QWidget> borderMarkParent_;
    std::map<int32_t, QPointer<VTLTrackRulerBorderMarkView>> borderMarks_;
};

} // namespace vtl
