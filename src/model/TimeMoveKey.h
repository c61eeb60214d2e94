#pragma once
// The key of the setters that move an object in time (setStartTime, setEndTime,
// setStartTimeEndTime, moveSnapStartTimeTo, setSnapStartTime, moveSnapStartTimeByTimeValue, and
// moveClipEdge and ClipTrim, which trim a clip's edge) and of the moves of several objects
// (splitObjects, splitObjectsWithDependentClips, moveAllObjectsBeginningAfter): taken as their
// first parameter, so a call without a key does not compile. A key is good for the call it is
// handed to: it is passed by reference and can be neither copied nor moved, so no override of a
// setter can keep the one it is handed to move objects later. Made only by:
//  - the timeline's model (TimelineModel), whose requests keep dependent clips with their owner
//    and check where the clips land, and the trim it hands out for one edit (ClipTrim), which
//    makes one for each step of the edit;
//  - the objects' own moves that no caller asks for with a key, through
//    CompositionBaseObject::ownTimeMoveKey, in these kinds only (scripts/check-movers.sh holds the
//    list): CompositionTrackObject (a media clip anchored to a neighbour moves with its window into
//    its media), CompositionGeneratedSpeechTrackObject (its end follows its longest speech) and
//    CompositionBaseObject (undo puts a clip's snapped start back);
//  - the tests' key maker (test::TimeMoveKeyMaker), defined only in the tests' support library,
//    which nothing but tests and benchmarks links; they take the key from vtl::test::timeMoveKey()
//    (tests/support/TimeMoveKeyForTests.h).
// The objects' archive decoding sets the times directly and needs none.

namespace vtl {

class TimeMoveKey;
class TimelineModel;
class ClipTrim;
class CompositionBaseObject;

namespace test {

// Defined here so that no source can define it again; its one function is defined in
// tests/support/TimeMoveKeyMaker.cpp, and scripts/check-movers.sh reports any other source that
// names it.
class TimeMoveKeyMaker {
public:
    static TimeMoveKey make();
};

} // namespace test

class TimeMoveKey {
private:
    // Not defaulted: a defaulted constructor would let `TimeMoveKey{}` in anywhere.
    TimeMoveKey() {}

public:
    TimeMoveKey(const TimeMoveKey&) = delete;
    TimeMoveKey& operator=(const TimeMoveKey&) = delete;

private:
    friend class TimelineModel;
    friend class ClipTrim;
    friend class CompositionBaseObject;
    friend class test::TimeMoveKeyMaker;
};

} // namespace vtl
