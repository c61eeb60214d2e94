#pragma once
// A clip's selection, snap and in-the-way marks, and which of them a change touches, as plain data.
// Owned by the clip's view.

namespace vtl {

// What a change of a mark asks of the body.
struct ClipMarkChange {
    bool selectionChanged = false;
    bool snapChanged = false;
    bool inTheWayChanged = false;
    bool any() const { return selectionChanged || snapChanged || inTheWayChanged; }
};

class ClipMarks {
public:
    bool isSelected() const { return selected_; }
    bool wouldSnapTo() const { return wouldSnapTo_; }
    bool isInTheWay() const { return inTheWay_; }

    // Only changes are reported.
    ClipMarkChange setSelected(bool selected);
    // The snap look never shows on a clip that is in the way.
    ClipMarkChange setWouldSnapTo(bool wouldSnapTo);
    // Marking a clip in the way first takes its snap look away.
    ClipMarkChange setInTheWay(bool inTheWay);

private:
    bool selected_ = false;
    bool wouldSnapTo_ = false;
    bool inTheWay_ = false;
};

} // namespace vtl
