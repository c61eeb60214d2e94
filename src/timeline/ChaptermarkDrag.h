#pragma once
// One drag of a chapter flag on the time ruler, as plain logic: one undo step from the first drag
// to the release. Owned by the ruler's flag view while the gesture runs.

#include "timeline/GestureEvent.h"

#include <functional>
#include <memory>

namespace vtl {

class CompositionChapterMark;
class CompositionObjectsContainer;
class EditTransaction;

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

} // namespace vtl
