/*
 * Turns a container's objects and chapter marks into rows sorted by time, and leads from picked
 * rows back to the model. Rows hold their object weakly, so each way back first locks the pointer
 * and leaves out what is gone. Deleting a mark runs through an edit transaction on the document's
 * container.
 */
#include "mainwindow/OverviewRows.h"

#include "document/CompositionDocument.h"
#include "drawing/StringAdditions.h"
#include "editing/EditTransaction.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionChapterMark.h"
#include "model/ShownName.h"
#include "platform/foundation/Localization.h"

#include <algorithm>

namespace vtl {

namespace {

// A lookup that gives the key itself back counts as having no text, so the row gets an empty kind
// instead of showing the raw "Class_" key.
std::string kindOfObject(const CompositionBaseObject& object) {
    const std::string key = "Class_" + object.className();
    std::string kind = localizedString(key);
    return kind == key ? std::string() : kind;
}

} // namespace

std::vector<ObjectsOverviewRow> objectsOverviewRows(const CompositionObjectsContainer& container) {
    std::vector<ObjectsOverviewRow> rows;
    rows.reserve(container.allObjects().size());
    for (const auto& object : container.allObjects()) {
        if (!object) continue;
        const double start = object->snapStartTime();
        rows.push_back(ObjectsOverviewRow{object, shownName(object->name()), start,
                                          hoursMinutesSecondsFramesFromTime(start), kindOfObject(*object)});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
    return rows;
}

std::vector<ChapterMarkRow> chapterMarkRows(const CompositionObjectsContainer& container) {
    std::vector<ChapterMarkRow> rows;
    for (const auto& mark : container.chapterMarks()) {
        if (!mark) continue;
        rows.push_back(ChapterMarkRow{mark, mark->name(), mark->time(),
                                      hoursMinutesSecondsFramesFromTime(mark->time())});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return rows;
}

ObjectList objectsOfRows(const std::vector<const ObjectsOverviewRow*>& rows) {
    ObjectList objects;
    for (const ObjectsOverviewRow* row : rows)
        if (auto object = row ? row->object.lock() : nullptr) objects.push_back(std::move(object));
    return objects;
}

bool deleteChapterMark(CompositionDocument& document, const ChapterMarkRow& row) {
    const std::shared_ptr<CompositionChapterMark> mark = row.mark.lock();
    CompositionObjectsContainer& container = *document.objectsContainer();
    const auto& marks = container.chapterMarks();
    // A mark can still be alive through another owner after leaving the container, so a successful
    // lock is not enough; membership is checked too, before a transaction is opened.
    if (!mark || std::find(marks.begin(), marks.end(), mark) == marks.end()) return false;
    EditTransaction edit(container, "Delete Chapter Mark");
    edit.step([&] {
        container.removeChapterMark(mark);
        return Status{};
    });
    // The step reports success in any case; the caller's answer comes from the commit.
    return edit.commit().ok();
}

} // namespace vtl
