#pragma once
// The rows of the objects overview and the chapter-mark overview: copies taken when the popover
// opens (or after an undo), holding the objects weakly since undo may delete them meanwhile, and
// sorted by time value. Qt-free.

#include "model/CompositionObjectsContainer.h"

#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionChapterMark;
class CompositionDocument;

struct ObjectsOverviewRow {
    std::weak_ptr<CompositionBaseObject> object;
    std::string name;
    double startTime = 0;
    // "00:01:02.50"
    std::string startTimeText;
    // The localized kind of the object ("Class_<class name>"), empty when there is none.
    std::string kind;
};

struct ChapterMarkRow {
    std::weak_ptr<CompositionChapterMark> mark;
    std::string name;
    double time = 0;
    std::string timeText;
};

// One row per object, by start time; objects starting together keep the container's order.
std::vector<ObjectsOverviewRow> objectsOverviewRows(const CompositionObjectsContainer& container);
std::vector<ChapterMarkRow> chapterMarkRows(const CompositionObjectsContainer& container);

// The objects of the picked rows that still exist.
ObjectList objectsOfRows(const std::vector<const ObjectsOverviewRow*>& rows);

// Removes the mark as one undo step; false when it is gone already or the composition cannot
// change now.
bool deleteChapterMark(CompositionDocument& document, const ChapterMarkRow& row);

} // namespace vtl
