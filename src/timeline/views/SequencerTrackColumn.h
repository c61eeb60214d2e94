#pragma once
// The column left of the timeline with one blank header per track row, scrolled with the
// timeline's rows. Owned by the sequencer pane.

#include "platform/foundation/Geometry.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace vtl {

inline constexpr int kTrackColumnWidth = 34;

class SequencerTrackColumn : public QWidget {
    Q_OBJECT
public:
    explicit SequencerTrackColumn(QWidget* parent);

    // The rows in timeline coordinates, track 0 first.
    void setRows(std::vector<Rect> rows);
    std::size_t rowCount() const { return rows_.size(); }
    void setVisibleY(double visibleY);
    // The timeline's one mapping from a timeline y to a track number.
    using RowMapping = std::function<int32_t(double timelineY)>;
    void setRowMapping(RowMapping mapping) { mapping_ = std::move(mapping); }
    // The track whose row holds a y of this column; 0 without a mapping.
    int32_t trackIndexAtY(double y) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Rect> rows_;
    double visibleY_ = 0;
    RowMapping mapping_;
};

} // namespace vtl
