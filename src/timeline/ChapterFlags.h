#pragma once
// The chapter flags of the time ruler as plain data: where each flag goes and how wide its label
// may be, what a press, drag and release on a flag or on the ruler do to the composition, and the
// playhead handle's action menu. The ruler view owns one of each gesture while it runs; nothing
// here touches widgets.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "timeline/ClipActionMenu.h"
#include "timeline/GestureEvent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionChapterMark;
class CompositionDocument;
class CompositionObjectsContainer;
class EditTransaction;

namespace chapterflags {

// A flag's label box is the label's size plus this; the gap keeps a cut label off the next flag.
inline constexpr double flagExtraWidth = 6;
inline constexpr double flagExtraHeight = 9;
inline constexpr double flagGap = 6;
inline constexpr double flagMinimumWidth = 6;

struct FlagInput {
    double timeSeconds = 0;
    Size labelSize;
};

// The flag's left edge (its point) on the ruler for a mark at that time.
double flagX(double timeSeconds, double pixelsPerSecond, double visibleX, double extraWidthBeforeZero);

// The flags of marks sorted by time, in ruler coordinates: a label that would reach the next
// flag is cut to end flagGap before it, never narrower than flagMinimumWidth; integral.
std::vector<Rect> flagRects(const std::vector<FlagInput>& sortedMarks, double pixelsPerSecond,
                            double visibleX, double extraWidthBeforeZero);

} // namespace chapterflags

// One drag of a chapter flag. The press records where the flag was grabbed and changes nothing;
// the first drag opens one undo step that lasts to the release. Events of the drag and release
// carry the pointer in the ruler's coordinates.
class ChaptermarkDrag {
public:
    using TimeAtX = std::function<double(double rulerX)>;
    // press: in the flag's coordinates.
    ChaptermarkDrag(CompositionObjectsContainer& container, std::shared_ptr<CompositionChapterMark> mark,
                    const GestureEvent& press, TimeAtX timeAtX);
    ~ChaptermarkDrag();
    ChaptermarkDrag(const ChaptermarkDrag&) = delete;
    ChaptermarkDrag& operator=(const ChaptermarkDrag&) = delete;

    // Moves the mark so that its point keeps the offset at which it was grabbed. A time left of 0
    // is refused by the mark, which stays where it last was.
    void dragged(const GestureEvent& event);
    // Ends the undo step, if one was opened. A lost grab ends the drag the same way.
    void released();
    bool hasRecorded() const { return recorded_; }
    const std::shared_ptr<CompositionChapterMark>& mark() const { return mark_; }

private:
    CompositionObjectsContainer& container_;
    std::shared_ptr<CompositionChapterMark> mark_;
    TimeAtX timeAtX_;
    double grabX_ = 0;
    std::unique_ptr<EditTransaction> edit_;
    bool recorded_ = false;
};

// A click or double click on the ruler itself: the press stops playback and the release resumes
// it, unless the release ends a double click, which makes a chapter mark instead. Because the
// first click of a double click moves the playhead handle under the pointer, the second press
// lands on the handle; right after a ruler press it counts as the ruler's.
class RulerClick {
public:
    // Answers whether playback must stop.
    bool pressed(double rulerX, bool playing);
    void handlePressed() { lastPressX_.reset(); }
    bool handlePressIsRulerDoubleClick(int clickCount) const {
        return clickCount == 2 && lastPressX_.has_value();
    }
    bool isActive() const { return active_; }

    struct Ending {
        bool restartPlayback = false;
        bool makeChapterMark = false;
    };
    // Nothing when no press is pending (a second release, or one after a lost grab).
    std::optional<Ending> released(int clickCount);

private:
    std::optional<double> lastPressX_;
    bool active_ = false;
    bool wasPlaying_ = false;
};

// A double click on the ruler: a new mark at that time, which posts the chapter-marks
// notification. Answers the new mark (nothing while the composition is exported).
std::shared_ptr<CompositionChapterMark> createChapterMarkFromRuler(CompositionObjectsContainer& container,
                                                                   double timeSeconds);

// A flag's rename, as one undo step; fails, changing nothing, when the mark has left the
// composition or the composition cannot change now. The same name changes nothing.
Status renameChapterMark(CompositionObjectsContainer& container,
                         const std::shared_ptr<CompositionChapterMark>& mark, const std::string& name);
// A flag's delete, as one undo step; the same failures.
Status deleteChapterMarkFromRuler(CompositionObjectsContainer& container,
                                  const std::shared_ptr<CompositionChapterMark>& mark);

// The playhead handle's action menu: the clips' actions, on the whole selection.

struct RulerActionAbilities {
    bool canSplit = false;
    bool canAddAnimationMarks = false;
    bool canAddMutePhase = false;
    bool canAddSmartZoomPhase = false;
};

inline constexpr const char* rulerActionMenuTitleKey = "_ActionMenu_AllSelectedObjects";

// Empty when nothing can be done: then no menu shows.
std::vector<ClipActionMenuItem> rulerActionMenuItems(const RulerActionAbilities& abilities);
RulerActionAbilities rulerActionAbilities(const CompositionDocument& document);
void performRulerAction(CompositionDocument& document, ClipAction action);

// A chapter flag's contextual menu.
enum class ChaptermarkMenuAction { Rename, Delete };
struct ChaptermarkMenuItem {
    ChaptermarkMenuAction action;
    std::string titleKey;
    bool enabled = true;
};
// Rename stays disabled while no rename popover can be made.
std::vector<ChaptermarkMenuItem> chaptermarkMenuItems(bool canRename);

} // namespace vtl
