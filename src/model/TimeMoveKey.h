#pragma once
// The key of the setters that move an object in time (setStartTimeEndTime,
// moveSnapStartTimeByTimeValue) and of the container's moves of several objects (splitObjects,
// moveAllObjectsBeginningAfter): taken as their first parameter, so a mover that has no key does
// not compile. Only the timeline's model (TimelineModel), whose requests keep dependent clips with
// their owner and check for overlaps, and the objects themselves (their own setters that move both
// times, and subclasses through CompositionBaseObject::ownTimeMoveKey) make one; tests get one from
// vtl::test::timeMoveKey() (tests/support/TimeMoveKeyForTests.h), made by the tests' key maker
// (test::TimeMoveKeyMaker), defined only in the tests' support library, which nothing but tests and
// benchmarks links. The objects' archive decoding sets the times directly and needs none.

namespace vtl {

class TimeMoveKey;
class TimelineModel;
class CompositionBaseObject;

namespace test {

// Defined here so that no source can define it again; its one function is defined in
// tests/support/TimeMoveKeyMaker.cpp.
class TimeMoveKeyMaker {
public:
    static TimeMoveKey make();
};

} // namespace test

class TimeMoveKey {
private:
    // Not defaulted: a defaulted constructor would let `TimeMoveKey{}` in anywhere.
    TimeMoveKey() {}

    friend class TimelineModel;
    friend class CompositionBaseObject;
    friend class test::TimeMoveKeyMaker;
};

} // namespace vtl
