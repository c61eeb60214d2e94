/*
 * Places chapter flags on the ruler, follows a press, drag or double click there, and applies the
 * resulting changes to the composition. The geometry and menu builders depend on their arguments
 * alone, while ChaptermarkDrag and RulerClick carry state from the press to the release. Changes
 * to marks go through an EditTransaction: a step makes the change, then commit reports whether it
 * succeeded. The playhead menu works in three stages: the document's abilities are read, turned
 * into items, and the chosen action is handed back to the document.
 */
#include "timeline/ChapterFlags.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Log.h"
#include "timeline/ChaptermarkDrag.h"
#include "timeline/RulerClick.h"

#include <algorithm>

namespace vtl {

namespace chapterflags {

double flagX(double timeSeconds, double pixelsPerSecond, double visibleX, double extraWidthBeforeZero) {
    // Single precision, as the flags are placed on whole points and must not jitter while scrolling.
    return static_cast<float>(timeSeconds * pixelsPerSecond - visibleX + extraWidthBeforeZero);
}

// Each flag is compared with its right neighbour alone, so the order by time matters: an earlier
// mark placed next would give a negative distance and squeeze the label to the minimum. The last
// flag keeps its full width.
std::vector<Rect> flagRects(const std::vector<FlagInput>& sortedMarks, double pixelsPerSecond,
                            double visibleX, double extraWidthBeforeZero) {
    std::vector<Rect> rects;
    rects.reserve(sortedMarks.size());
    for (std::size_t i = 0; i < sortedMarks.size(); ++i) {
        const double x = flagX(sortedMarks[i].timeSeconds, pixelsPerSecond, visibleX, extraWidthBeforeZero);
        double width = sortedMarks[i].labelSize.width + flagExtraWidth;
        const double height = sortedMarks[i].labelSize.height + flagExtraHeight;
        if (i + 1 < sortedMarks.size()) {
            const double nextX =
                flagX(sortedMarks[i + 1].timeSeconds, pixelsPerSecond, visibleX, extraWidthBeforeZero);
            // With flags at 100 and 130 and a label 40 wide, the box is 46 and would reach 146, so
            // it is cut to 130 - 100 - 6 = 24.
            if (nextX < x + width) width = nextX - x - flagGap;
        }
        // Two marks at the same time give 0 - 6 = -6 above, which is raised to 6 here. Flags less
        // than 12 points apart therefore do not keep the full gap.
        width = std::max(width, flagMinimumWidth);
        rects.push_back(Rect{x, 0, width, height}.integral());
    }
    return rects;
}

} // namespace chapterflags

ChaptermarkDrag::ChaptermarkDrag(CompositionObjectsContainer& container,
                                 std::shared_ptr<CompositionChapterMark> mark, const GestureEvent& press,
                                 TimeAtX timeAtX)
    : container_(container)
    , mark_(std::move(mark))
    , timeAtX_(std::move(timeAtX))
    , grabX_(press.location.x) {}

// Destruction in the middle of a drag still commits the open step; after an ordinary release edit_
// is empty and this does nothing.
ChaptermarkDrag::~ChaptermarkDrag() {
    released();
}

// The event is in ruler coordinates and grabX_ in the flag's own, so their difference is the
// flag's left edge: grabbed 4 points in, with the pointer at 104, the mark takes the time at 100.
void ChaptermarkDrag::dragged(const GestureEvent& event) {
    if (!mark_ || !timeAtX_) return;
    if (!edit_) {
        if (recorded_) return; // released already
        edit_ = std::make_unique<EditTransaction>(container_, "Move Chapter Mark");
        // Stays set after the release, so an empty edit_ together with recorded_ means that the
        // drag is over.
        recorded_ = true;
    }
    // A flag pulled left of the start stays at the start.
    const double time = std::max(0.0, timeAtX_(event.location.x - grabX_));
    edit_->step([&] {
        mark_->setTime(time);
        return Status{};
    });
}

// The commit has to come before the reset that destroys the transaction. mark_ is dropped as well,
// so mark() is null after a finished drag, but it stays set when the press was never followed by
// one.
void ChaptermarkDrag::released() {
    if (!edit_) return;
    logIfFailed(edit_->commit(), "The chapter mark was not moved");
    edit_.reset();
    mark_.reset();
}

bool RulerClick::pressed(double rulerX, bool playing) {
    lastPressX_ = rulerX;
    active_ = true;
    wasPlaying_ = playing;
    return playing;
}

// Answers once for each press: clearing active_ makes a second release, or one without a press,
// give nullopt. A double click reports false for the playing state even if playback ran at the
// press; other click counts pass on what pressed() stored.
std::optional<RulerClick::Ending> RulerClick::released(int clickCount) {
    if (!active_) return std::nullopt;
    active_ = false;
    if (clickCount == 2) return Ending{false, true};
    return Ending{wasPlaying_, false};
}

namespace {

// Compares pointers, not names or times, so another mark with equal values does not count. A null
// mark is not held.
bool holdsMark(const CompositionObjectsContainer& container,
               const std::shared_ptr<CompositionChapterMark>& mark) {
    const auto& marks = container.chapterMarks();
    return mark && std::find(marks.begin(), marks.end(), mark) != marks.end();
}

} // namespace

Status renameChapterMark(CompositionObjectsContainer& container,
                         const std::shared_ptr<CompositionChapterMark>& mark, const std::string& name) {
    if (!holdsMark(container, mark)) return fail("The chapter mark has been removed.");
    // Checked after membership, so a removed mark is reported even when the name is unchanged.
    // Returning here avoids an undo step that would change nothing.
    if (name == mark->name()) return {};
    EditTransaction edit(container, "Rename");
    edit.step([&] {
        mark->setName(name);
        return Status{};
    });
    return edit.commit();
}

Status deleteChapterMarkFromRuler(CompositionObjectsContainer& container,
                                  const std::shared_ptr<CompositionChapterMark>& mark) {
    if (!holdsMark(container, mark)) return fail("The chapter mark has been removed.");
    EditTransaction edit(container, "Delete Chapter Mark");
    edit.step([&] {
        container.removeChapterMark(mark);
        return Status{};
    });
    return edit.commit();
}

std::shared_ptr<CompositionChapterMark> createChapterMarkFromRuler(CompositionObjectsContainer& container,
                                                                   double timeSeconds) {
    EditTransaction edit(container, "Add Chapter Mark");
    std::shared_ptr<CompositionChapterMark> mark;
    edit.step([&]() -> Status {
        mark = container.createChapterMarkAtTime(std::max(0.0, timeSeconds));
        if (!mark) return fail("The chapter mark could not be made.");
        return {};
    });
    // A failed commit gives nullptr even if the step had already set mark, so the caller does not
    // go on with a mark whose edit failed.
    if (!edit.commit()) return nullptr;
    return mark;
}

// The order of the pushes is the order in the menu. canSplit controls two separate entries: with
// that ability alone the result is Cut followed by InsertStillImage.
std::vector<ClipActionMenuItem> rulerActionMenuItems(const RulerActionAbilities& abilities) {
    std::vector<ClipActionMenuItem> items;
    if (abilities.canSplit) items.push_back({ClipAction::Cut, "_ActionMenu_Cut", "cutTool"});
    if (abilities.canAddAnimationMarks)
        items.push_back(
            {ClipAction::AddAnimationMarker, "_ActionMenu_AddAnimationMarker", "addAnimationMarker"});
    if (abilities.canSplit)
        items.push_back({ClipAction::InsertStillImage, "_ActionMenu_InsertStillImage", "insertStill"});
    if (abilities.canAddMutePhase)
        items.push_back({ClipAction::AddMutePhase, "_ActionMenu_AddMutePhase", "mute"});
    if (abilities.canAddSmartZoomPhase)
        items.push_back({ClipAction::AddSmartZoom, "_ActionMenu_AddSmartZoom", "smartZoom"});
    return items;
}

// The values are matched to the struct's fields by position. All four are bool, so a changed order
// would still compile and enable the wrong items.
RulerActionAbilities rulerActionAbilities(const CompositionDocument& document) {
    return {document.canSplit(), document.canAddAnimationMarks(), document.canAddMutePhase(),
            document.canAddSmartZoomPhase()};
}

// There is no default case, so a new ClipAction value does nothing here until it gets its own
// case.
void performRulerAction(CompositionDocument& document, ClipAction action) {
    switch (action) {
    case ClipAction::Cut:
        document.split();
        return;
    case ClipAction::AddAnimationMarker:
        document.addAnimationMarks();
        return;
    case ClipAction::InsertStillImage:
        document.insertStillImage();
        return;
    case ClipAction::AddMutePhase:
        document.addMutePhase();
        return;
    case ClipAction::AddSmartZoom:
        document.addSmartZoomPhase();
        return;
    }
}

std::vector<ChaptermarkMenuItem> chaptermarkMenuItems(bool canRename) {
    return {{ChaptermarkMenuAction::Rename, "Chaptermark_ContextualMenu_Rename", canRename},
            {ChaptermarkMenuAction::Delete, "Chaptermark_ContextualMenu_Delete", true}};
}

} // namespace vtl
