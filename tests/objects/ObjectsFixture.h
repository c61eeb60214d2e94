#pragma once
// Visual objects of a document's container for the objects tests: a plain rectangular object, one
// with a natural size (and the text-like variant that resizes its rectangle instead of scaling),
// a stand-in transition with settable times and a stand-in track that anchors neighbours.

#include "model/CompositionObjectsContainer.h"
#include "model/MediaTrackCapability.h"
#include "model/TransitionCapability.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionRectangularObject.h"
#include "support/TimeMoveKeyForTests.h"

#include <gtest/gtest.h>
#include <memory>

namespace vtl::test {

// Both answers are read from the fields at each call, so a test can change them after the object
// has been added.
class SizedObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    Size originalSize() const override { return natural; }
    bool wantsRectSetInsteadOfScaling() const override { return rectInsteadOfScaling; }
    Size natural{200, 100};
    bool rectInsteadOfScaling = false;
};

// Times as the transition object will report them; archived under a name of its own.
class StandInTransition : public CompositionRectangularObject, public TransitionCapability {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    // Has to match the name registered in the fixture's constructor, or an archived transition
    // would not be read back as this type.
    std::string className() const override { return "StandInTransition"; }
    TransitionCapability* transitionCapability() override { return this; }
    double transitionStartTime() const override { return start; }
    double transitionEndTime() const override { return end; }
    double transitionStartTimeInGlobalTime() const override { return globalStart; }
    double transitionEndTimeInGlobalTime() const override { return globalEnd; }
    double earliestGlobalEndTime() const override { return earliestEnd; }
    double latestGlobalStartTime() const override { return latestStart; }
    // Only counts the call; the times stay as the test set them.
    void setupTimes() override { ++setupCount; }
    double start = 0, end = 0, globalStart = 0, globalEnd = 0, earliestEnd = 0, latestStart = 0;
    int setupCount = 0;
};

// Keeps its neighbours as weak references: it does not own them, and an anchor whose object is
// gone reads as null.
class AnchoringTrack : public CompositionRectangularObject, public MediaTrackCapability {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    MediaTrackCapability* mediaTrackCapability() override { return this; }
    std::shared_ptr<CompositionBaseObject> beforeAnchoredObject() const override { return before.lock(); }
    std::shared_ptr<CompositionBaseObject> afterAnchoredObject() const override { return after.lock(); }
    void setBeforeAnchoredObject(const std::shared_ptr<CompositionBaseObject>& object) override {
        // The anchor is stored before the container is told, so a container that looks at once
        // finds the new neighbour. A track outside any container has no one to tell.
        before = object;
        if (CompositionObjectsContainer* container = compositionObjectsContainer())
            container->anchorsChanged();
    }
    void setAfterAnchoredObject(const std::shared_ptr<CompositionBaseObject>& object) override {
        after = object;
        if (CompositionObjectsContainer* container = compositionObjectsContainer())
            container->anchorsChanged();
    }
    std::weak_ptr<CompositionBaseObject> before, after;
};

class ObjectsFixture : public ModelFixture {
protected:
    ObjectsFixture() {
        // The factory makes the object without a container, as reading an archive creates it
        // before it is placed. Google Test builds a fixture for every test, so the same name is
        // registered again each time.
        ArchiveClassRegistry::shared().registerClass("StandInTransition", "CompositionRectangularObject", [] {
            return std::static_pointer_cast<Archivable>(makeModelObject<StandInTransition>(nullptr));
        });
    }

    // An object of the kind, in the container, from start to end.
    template <typename T = CompositionRectangularObject> std::shared_ptr<T> add(double start, double end) {
        auto object = makeModelObject<T>(container());
        // The times are set before the object joins the container, so it arrives there with its
        // final span.
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        container()->addObject(object);
        return object;
    }

    // Times are compared with a tolerance of 1e-9, as they may carry rounding. Null means that no
    // keyframe lies there or that it is not of the rectangular kind, so a caller that dereferences
    // the result must know it exists.
    std::shared_ptr<CompositionRectangularState> keyframeAt(CompositionBaseObject& object, double time) {
        for (const auto& state : object.states()) {
            if (std::abs(state->time() - time) < 1e-9)
                return std::dynamic_pointer_cast<CompositionRectangularState>(state);
        }
        return nullptr;
    }

    UndoRoundTrip roundTrip() { return UndoRoundTrip(undoManager(), document.objectsContainer()); }
};

} // namespace vtl::test
