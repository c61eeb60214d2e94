#pragma once
// The chapter flags of the time ruler as plain data: where each flag goes and how wide its label
// may be, what a double click on the ruler, a rename and a delete do to the composition, and the
// playhead handle's action menu. Nothing here touches widgets.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "timeline/ClipActionMenu.h"

#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionChapterMark;
class CompositionDocument;
class CompositionObjectsContainer;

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
