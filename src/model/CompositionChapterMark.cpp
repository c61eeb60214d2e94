/*
 * Keeps a named time whose edits are stored through setObservedValue, with undo reached through
 * the document while it lives. Construction, editing and decoding all keep the time at zero or
 * above.
 */
#include "model/CompositionChapterMark.h"

#include "model/CompositionDocumentServices.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Localization.h"

namespace vtl {

namespace {

using Mark = CompositionChapterMark;

} // namespace

const ModelKeyTable<CompositionChapterMark>& CompositionChapterMark::keyValueTable() {
    static const auto table = ModelKeyTable<Mark>()
                                  .undoable("time", &Mark::time, &Mark::setTime)
                                  .undoable("name", &Mark::name, &Mark::setName);
    return table;
}

// Not a number fails the comparison as well, so it becomes 0 just like a negative time.
Mark::CompositionChapterMark(CompositionDocumentServices* document, double time)
    : document_(document)
    , name_(localizedString("New_ChapterMark", "Composition"))
    , time_(time >= 0 ? time : 0) {}

void Mark::setTime(double time) {
    // Not a number is refused too: the marks are sorted by time.
    if (!(time >= 0)) return;
    setObservedValue("time", time_, time);
}

void Mark::setName(const std::string& name) {
    setObservedValue("name", name_, name);
}

CompositionUndoManager* Mark::undoManager() const {
    // The reference tests false once the document has gone, so a mark that outlives it has no undo
    // manager.
    return document_ ? document_->undoManager() : nullptr;
}

void Mark::updateAfterUndo() {
    NotificationCenter::defaultCenter().post(chapterMarksChangedNotification, document_.get());
    CompositionUndoObject::updateAfterUndo();
}

void Mark::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeString("name", name_);
    coder.encodeFloat("time", static_cast<float>(time_));
}

void Mark::initWithCoder(KeyedUnarchiver& coder) {
    // Without a stored name the localized one from the constructor stays.
    if (std::optional<std::string> name = coder.decodeStringForKey("name")) name_ = *name;
    const double time = coder.decodeFloatForKey("time");
    // Archived data bypasses setTime, so the lower limit is applied again here.
    time_ = time >= 0 ? time : 0;
}

} // namespace vtl
