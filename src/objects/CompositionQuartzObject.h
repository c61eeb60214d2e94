#pragma once
// A rectangular object whose picture a composition draws frame by frame, spanning the canvas. The
// composition comes from a media entry's file; its input values live in the object's
// QuartzRenderer and travel in the document's archive. Held by std::shared_ptr like every timeline
// object (the container owns it); owns its renderer, shares the entry with the media managers.
//
// A file that does not load leaves the object without a renderer: it draws nothing but keeps its
// entry and its stored values, so saving the document loses nothing.
//
// Threads: setters run on the main thread. createImageAtTime runs on any render thread: it takes
// the renderer under a lock and renders into pixels of its own.

#include "objects/CompositionRectangularObject.h"
#include "objects/QuartzRenderer.h"
#include "platform/foundation/KeyedArchiveRegistry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

// Posted with the object when its rect changes: the inspector attaches to the renderer again.
inline constexpr const char* quartzObjectRendererWasReplacedNotification =
    "VistrelQuartzObjectRendererWasReplacedNotification";
inline constexpr const char* quartzCompositionPanel = "QuartzCompositionPropertiesView.nib";

class CompositionQuartzObject : public ModelKeyCoding<CompositionQuartzObject, CompositionRectangularObject> {
public:
    explicit CompositionQuartzObject(CompositionObjectsContainer* container);
    CompositionQuartzObject(CompositionObjectsContainer* container,
                            std::shared_ptr<CompositionBaseState> baseState);
    ~CompositionQuartzObject() override;

    void didConstruct() override;
    std::string className() const override { return "CompositionQuartzObject"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;
    static void registerClasses(ArchiveClassRegistry& registry = ArchiveClassRegistry::shared());

    // --- The composition and its entry
    // Gives up the current entry, loads the new one's composition and fills the canvas with it.
    void setCompositionFromMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry);
    void setupWithMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry);
    void setMediaEntryAndSettings(const std::shared_ptr<CompositionMediaEntry>& entry,
                                  const PropertyList& settings);
    // Another entry for the same object (pasted, or inserted from a snippet): its use is counted, its
    // composition loaded keeping the object's rect and input values, and the files the composition
    // lists are named for the save, which finds them beside the file the entry was made from.
    void setMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) override;
    // A new renderer for the composition; initial (a new object) spans the canvas.
    enum class Initial { Yes, No };
    void setComposition(quartz::CompositionRef composition, Initial initial);
    std::string mediaPathForSerialization() const;

    // Null without a loaded composition.
    std::shared_ptr<QuartzRenderer> quartzRenderer() const;
    // The input store the parameter view edits; null without a loaded composition.
    quartz::InputStore* renderer() const;
    // Why the composition cannot be played; empty while it plays.
    std::string loadFailure() const { return loadFailure_; }
    // The input values as they would be archived now.
    PropertyList compositionSettings() const;

    bool respectQuartzTransparency() const { return respectQuartzTransparency_; }
    void setRespectQuartzTransparency(bool respect);

    std::vector<std::string> namesOfFilesThatNeedToBeCopiedToResources() const;
    void setNamesOfFilesThatNeedToBeCopiedToResources(std::vector<std::string> names);
    // The files the save copies into the package: each name listed above or in the composition file
    // that is one plain component, looked up beside the composition file (names listed above also
    // beside the file it was imported from; the file's own only where they are). Other names are
    // left out (logged).
    std::vector<std::filesystem::path> resourceFilesToCopy() const;
    // One plain path component: no folder, not "." or "..", no NUL, at most 255 bytes.
    static bool isPlainResourceName(const std::string& name);

    // --- What the kind answers
    Size originalSize() const override;
    void setRect(const Rect& rect, double compositionTime) override;
    bool createsNewShadowImageEveryTime() const override { return true; }
    // Its span is its length: a move in time is never a stretch.
    bool alsoWantsEndSetWhenMovingInTime() const override { return true; }
    bool loadResources() override;
    void prepareForDeletion() override;
    void awakeAfterUndelete() override;

    // --- Drawing (render thread)
    CIImage createImageAtTime(const ObjectImageRequest& request) override;

    static const ModelKeyTable<CompositionQuartzObject>& keyValueTable();

protected:
    std::shared_ptr<CompositionBaseObject>
    makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const override;
    void copyValuesInto(CompositionBaseObject& target) const override;

private:
    // Loads the entry's composition; sets loadFailure_ when it does not load.
    quartz::CompositionRef loadComposition();

    mutable Mutex rendererMutex_;
    std::shared_ptr<QuartzRenderer> renderer_ VTL_GUARDED_BY(rendererMutex_);
    bool respectQuartzTransparency_ = false;
    // Values read from an archive until the composition is loaded, and kept while it cannot be.
    std::optional<PropertyList> temporarySettings_;
    mutable Mutex namesMutex_;
    std::vector<std::string> namesOfFilesThatNeedToBeCopiedToResources_ VTL_GUARDED_BY(namesMutex_);
    std::string loadFailure_;
};

} // namespace vtl
