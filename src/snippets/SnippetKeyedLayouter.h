#pragma once
// The base of the zoom snippets' layouters: a typed store of the values the sheet sets ("track",
// "startTime", "time", "rect", "spaceToUse") whose changes lay the snippet out again on a detached
// copy of the video track; only OK touches the document's track. Owned by the snippet's controller;
// main thread only.

#include "model/CompositionObjectsContainer.h"
#include "snippets/SnippetLayouter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;

class SnippetKeyedLayouter : public SnippetLayouter {
public:
    // The store's keys.
    static constexpr const char* trackKey = "track";
    static constexpr const char* startTimeKey = "startTime";
    static constexpr const char* timeKey = "time";
    static constexpr const char* rectKey = "rect";
    static constexpr const char* spaceToUseKey = "spaceToUse";

    // Takes the copy to lay out on; the start and the rect follow from it.
    virtual void setTrack(const std::shared_ptr<CompositionBaseObject>& track) = 0;
    const std::shared_ptr<CompositionBaseObject>& track() const { return track_; }
    void setStartTime(double seconds) { startTime_ = seconds, changed(startTimeKey); }
    double startTime() const { return startTime_; }
    void setDuration(double seconds) { duration_ = seconds, changed(timeKey); }
    double duration() const { return duration_; }
    void setRect(const Rect& rect) { rect_ = rect, changed(rectKey); }
    const Rect& rect() const { return rect_; }
    // The share of the canvas the zoom focus fills.
    void setSpaceToUse(double fraction) { spaceToUse_ = fraction, changed(spaceToUseKey); }
    double spaceToUse() const { return spaceToUse_; }
    // The document's track the snippet is for; only OK changes it.
    void setContext(std::weak_ptr<CompositionBaseObject> context) { context_ = std::move(context); }

    void setContainer(const std::shared_ptr<CompositionObjectsContainer>& container) override {
        container_ = container;
    }
    const std::shared_ptr<CompositionObjectsContainer>& objectsContainer() const { return container_; }
    void relayout() override { relayoutSnippet(); }
    Status applyToDocument(CompositionDocument& document) override;
    void cleanUp() override {}

    // The sheet starts and ends editing a key; animation is off while the keys that ask so are edited.
    virtual void willStartConfigurationForKey(const std::string& key);
    void doneConfiguringKey(const std::string& key);
    const std::optional<std::string>& currentlyConfiguringKey() const { return configuringKey_; }
    // What the sheet's preview leaves out while the key is edited.
    virtual ObjectList objectsNotToDrawWhileConfiguringKey(const std::string&) const { return {}; }

    virtual void relayoutSnippet() = 0;
    // The keyframes this layouter put on the copy; at most one set exists at a time.
    const std::vector<std::shared_ptr<CompositionBaseState>>& insertedStates() const { return inserted_; }

protected:
    // The keys whose changes lay the snippet out again at once.
    virtual std::vector<std::string> settableAttributes() const { return {}; }
    virtual std::vector<std::string> keysForWhichToDisableAnimation() const { return {}; }
    virtual void enableAnimations() {}
    virtual void disableAnimations() {}
    virtual void revertToOriginal();
    virtual Status applyStatesToObjectAndFinalize(CompositionBaseObject& object);
    void changed(const std::string& key);
    // The copy's rect at a composition time (none for an object that is not drawn).
    static Rect trackRectAt(const CompositionBaseObject& track, double time);
    // Takes the track without laying out: it animates, starts at 0 for its whole duration, and the
    // rect is the middle third of its picture at its start.
    void adoptTrack(const std::shared_ptr<CompositionBaseObject>& track);

    std::shared_ptr<CompositionBaseObject> track_;
    std::weak_ptr<CompositionBaseObject> context_;
    std::shared_ptr<CompositionObjectsContainer> container_;
    double startTime_ = 0;
    double duration_ = 0;
    Rect rect_;
    double spaceToUse_ = 0;
    bool ignoreObservations_ = false;
    bool animationsCurrentlyDisabled_ = false;
    std::optional<std::string> configuringKey_;
    std::vector<std::shared_ptr<CompositionBaseState>> inserted_;
};

} // namespace vtl
