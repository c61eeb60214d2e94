/*
 * Exercises what the container offers beyond holding objects: mask and anchor relations, shadow
 * and background invalidation, project copies of presets, and the shared queues that extract
 * waveforms and thumbnails. The test tracks answer the container's questions from plain fields, so
 * a test changes a field and then tells the container or the queues about it. The queues are one
 * shared instance, so each queue test registers its document, takes it off again before the
 * document goes, and depends on the tests before it leaving no audio track queued.
 */
#include "model/AudioCapability.h"
#include "model/CompositionExtractionQueues.h"
#include "model/CompositionObjectsContainer.h"
#include "model/MediaTrackCapability.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/ModelFixture.h"
#include "support/TimeMoveKeyForTests.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vtl {
namespace {

// An object that may serve as a mask and may anchor to others, like a track object.
class ServiceObject : public CompositionRectangularObject, public MediaTrackCapability {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    MediaTrackCapability* mediaTrackCapability() override { return this; }
    bool canBeUsedAsMask() const override { return true; }
    // Once the anchor is gone the lock yields null, and the object then counts as anchored to
    // nothing.
    std::shared_ptr<CompositionBaseObject> beforeAnchoredObject() const override { return before.lock(); }
    bool usesGlobalShadow() const override { return shadowed; }
    void invalidateCachedImage() override { ++cacheInvalidations; }
    // Setting this tells nobody. The container keeps its anchor answers, so a test has to call
    // anchorsChanged() afterwards.
    std::weak_ptr<CompositionBaseObject> before;
    bool shadowed = false;
    int cacheInvalidations = 0;
};

// A preset whose anonymity can be switched on from outside. makeEmpty() returns the same class, so
// a project copy can be cast back to TestPreset to do that.
class TestPreset : public BaseVisualization {
public:
    TestPreset(std::string uid, std::string name) {
        this->uid = std::move(uid);
        setName(std::move(name));
    }
    bool anonymous() const override { return anonymous_; }
    void setAnonymous(bool anonymous) { anonymous_ = anonymous; }

protected:
    std::shared_ptr<BaseVisualization> makeEmpty() const override {
        return makeModelObject<TestPreset>("", "");
    }

private:
    bool anonymous_ = false;
};

// A text object drawing with a preset.
class TextObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    std::shared_ptr<BaseVisualization> textVisualization() const override { return preset; }
    std::shared_ptr<BaseVisualization> preset;
};

// A media track that extracts in the background; the test finishes its work by hand.
class ExtractingTrack : public CompositionRectangularObject,
                        public MediaTrackCapability,
                        public AudioCapability {
public:
    // The log is borrowed and shared between tracks, so it has to outlive them; the test declares
    // it first for that reason.
    ExtractingTrack(CompositionObjectsContainer* container, std::vector<std::string>* log, std::string name)
        : CompositionRectangularObject(container)
        , log_(log)
        , name_(std::move(name)) {}
    MediaTrackCapability* mediaTrackCapability() override { return this; }
    AudioCapability* audioCapability() override { return this; }
    bool waveformExtractionDone() const override { return waveformDone; }
    // Starting work only writes a log line. The done flag stays down until the test raises it, so
    // the test decides when a job ends.
    void extractWaveFormAndNotify() override { log_->push_back("waveform " + name_); }
    bool previewThumbnailsGenerated() const override { return thumbnailsDone; }
    void generateThumbnails() override { log_->push_back("thumbnails " + name_); }
    bool waveformDone = false;
    bool thumbnailsDone = false;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

class ServicesDocument : public CompositionDocument {
public:
    void updateSequencer() override {
        // Reading the queues here would block if a caller waited for the main thread holding their lock.
        (void)CompositionExtractionQueues::shared().audioTracks();
        ++sequencerUpdates;
    }
    void hideCopyMediaProgress() override { ++hiddenProgress; }
    void prepareToShowAudioExtractionProgress() override { ++preparedProgress; }
    std::atomic<int> sequencerUpdates{0};
    int hiddenProgress = 0;
    int preparedProgress = 0;
};

class ContainerServices : public test::ModelFixture {
protected:
    // The times are set before the object joins the container, and each call adds an undo step of
    // its own that a test has to count.
    std::shared_ptr<ServiceObject> add(double start, double end) {
        auto object = makeModelObject<ServiceObject>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        container()->addObject(object);
        return object;
    }
};

TEST_F(ContainerServices, MaskRulesAndRelations) {
    auto mask = add(0, 5), masked = add(0, 5), anchor = add(0, 5), anchored = add(0, 5);
    // Here anchored hangs on anchor. The two expectations about masking with or on anchor refuse
    // the object that something hangs on.
    anchored->before = anchor;
    container()->anchorsChanged();
    EXPECT_TRUE(container()->canUseObjectAsMaskForObject(*mask, *masked));
    EXPECT_FALSE(container()->canUseObjectAsMaskForObject(*mask, *mask)) << "not itself";
    EXPECT_FALSE(container()->canUseObjectAsMaskForObject(*anchor, *masked))
        << "an anchored object cannot mask";
    EXPECT_FALSE(container()->canUseObjectAsMaskForObject(*mask, *anchor)) << "nor be masked";
    EXPECT_EQ(container()->objectTrackIsAnchoredToBefore(*anchor), anchored);
    // The question is whether another track is anchored to this object, not whether this object is
    // anchored to another.
    EXPECT_TRUE(container()->objectIsAnchoredObject(*anchor));

    settle();
    container()->establishMaskRelation(mask, masked);
    // Closes the mask relation's undo step, so that the object added below lands in a separate
    // one.
    endPass();
    EXPECT_EQ(masked->maskObject(), mask);
    EXPECT_EQ(mask->maskForObject(), masked);
    // The add() inside the expectation makes a further object and a further undo step, which is
    // why two undos are needed before the relation is gone.
    EXPECT_FALSE(container()->canUseObjectAsMaskForObject(*mask, *add(6, 7))) << "a mask masks one object";
    endPass();
    undoManager().undo(); // the added object
    undoManager().undo();
    EXPECT_FALSE(masked->hasMask());
    EXPECT_FALSE(mask->isAMask());
    // A single redo brings back the relation alone; the object added after it stays out.
    undoManager().redo();
    EXPECT_EQ(masked->maskObject(), mask);
}

TEST_F(ContainerServices, AnchorAnswersFollowTheObjectsAndTheirAnchors) {
    auto anchor = add(0, 5), first = add(6, 8), second = add(9, 10);
    // Asks afresh at each call, so every expectation sees what the container answers at that
    // moment.
    const auto anchoredBy = [&] { return container()->objectTrackIsAnchoredToBefore(*anchor); };
    EXPECT_EQ(anchoredBy(), nullptr);
    // Asked once, the answers are kept until a track says its anchors changed.
    first->before = anchor;
    container()->anchorsChanged();
    EXPECT_EQ(anchoredBy(), first);
    second->before = anchor;
    container()->anchorsChanged();
    EXPECT_EQ(anchoredBy(), second) << "the last track in the objects' order";
    // No anchorsChanged() follows: removing a track has to refresh the kept answers by itself, and
    // first takes over from second.
    container()->removeObject(second.get());
    EXPECT_EQ(anchoredBy(), first) << "a track that left anchors nothing";
    EXPECT_TRUE(container()->objectIsAnchoredObject(*anchor));
    EXPECT_FALSE(container()->objectIsAnchoredObject(*first));
    // Clearing an anchor is a change of the track's own field, so unlike a removal it has to be
    // announced.
    first->before.reset();
    container()->anchorsChanged();
    EXPECT_FALSE(container()->objectIsAnchoredObject(*anchor));
    EXPECT_EQ(container()->objectTrackIsAnchoredToAfter(*anchor), nullptr);
}

TEST_F(ContainerServices, GlobalShadowAndBackground) {
    auto shadowed = add(0, 1), plain = add(2, 3);
    shadowed->shadowed = true;
    // A new opacity alters only images drawn with the global shadow, so the plain object keeps its
    // cached image.
    container()->setGlobalShadowOpacity(0.3f);
    EXPECT_EQ(shadowed->cacheInvalidations, 1);
    EXPECT_EQ(plain->cacheInvalidations, 0);

    const uint64_t generation = container()->backgroundGeneration();
    // The container already has a linear gradient at this point, so this sets the same kind again.
    container()->setBackgroundKind(BackgroundKind::LinearGradient);
    EXPECT_EQ(container()->backgroundGeneration(), generation) << "an unchanged kind rebuilds nothing";
    container()->setCanvasSize({0, 0});
    EXPECT_EQ(container()->backgroundGeneration(), generation) << "an empty canvas keeps the old background";
    // The kind does change here, but the canvas is still empty, so the rebuild waits.
    container()->setBackgroundKind(BackgroundKind::RadialGradient);
    EXPECT_EQ(container()->backgroundGeneration(), generation);
    container()->setCanvasSize({100, 100});
    // The first usable size triggers one rebuild, which covers both the new kind and the new size.
    EXPECT_EQ(container()->backgroundGeneration(), generation + 1);
}

TEST_F(ContainerServices, ProjectCopiesOfVisualizationPresets) {
    auto userPreset = std::make_shared<TestPreset>("U1", "Zoom");
    auto builtIn = std::make_shared<TestPreset>("B1", "Plain");
    // A preset marked this way is used directly; the container hands back the same object instead
    // of a copy.
    builtIn->vistrelOwn = true;
    auto copy = container()->projectTextVisualizationForVisualization(userPreset);
    ASSERT_NE(copy, userPreset);
    EXPECT_TRUE(copy->isProjectCopy);
    EXPECT_EQ(copy->originalVisualizationUID, "U1");
    // The copy gets a uid of its own and remembers the source in originalVisualizationUID, which
    // is what the lookup below searches by.
    EXPECT_NE(copy->uid, "U1");
    EXPECT_EQ(container()->projectTextVisualizationForVisualization(userPreset), copy)
        << "one copy per preset";
    // Asking with something that is already a project copy returns it, so copies are not copied
    // again.
    EXPECT_EQ(container()->projectTextVisualizationForVisualization(copy), copy);
    EXPECT_EQ(container()->projectTextVisualizationForVisualization(builtIn), builtIn);
    EXPECT_EQ(CompositionObjectsContainer::visualizationWithOriginalVisualizationUID(
                  "U1", container()->projectTextVisualizations()),
              copy);

    // The pointer held here does not count as use. When the visualizations are recached, a copy
    // stays if an object draws with it or if it is anonymous.
    auto unused =
        container()->projectTextVisualizationForVisualization(std::make_shared<TestPreset>("U2", "Alpha"));
    auto kept = std::make_shared<TestPreset>("U3", "Beta");
    auto anonymousCopy = container()->projectTextVisualizationForVisualization(kept);
    std::static_pointer_cast<TestPreset>(anonymousCopy)->setAnonymous(true);
    auto text = makeModelObject<TextObject>(container());
    text->preset = copy;
    container()->addObject(text);
    // Three copies go in: Zoom drawn by the text, Alpha unused, Beta anonymous. Alpha is dropped,
    // and Beta sorts ahead of Zoom although it was copied later.
    container()->recacheVisualizations();
    const auto& remaining = container()->projectTextVisualizations();
    ASSERT_EQ(remaining.size(), 2u) << "the unused copy goes, the anonymous one stays";
    EXPECT_EQ(remaining[0], anonymousCopy) << "sorted by name";
    EXPECT_EQ(remaining[1], copy);
}

TEST(ExtractionQueues, WaveformsRunBeforeThumbnailsOneAtATime) {
    ServicesDocument document;
    auto& queues = CompositionExtractionQueues::shared();
    queues.addOpenDocument(&document);
    std::vector<std::string> log;
    auto container = document.objectsContainer();
    auto audio = makeModelObject<ExtractingTrack>(container.get(), &log, "A");
    auto movie = makeModelObject<ExtractingTrack>(container.get(), &log, "M");
    // Leaves M as the one track with thumbnails outstanding, so the log can tell the two kinds of
    // work apart.
    audio->thumbnailsDone = true;
    queues.addAudioTrack(audio);
    queues.addAudioTrack(audio);
    queues.addVideoTrack(movie);
    EXPECT_EQ(queues.audioTracks().size(), 1u) << "queued once";

    // Null means that no track has finished; the call just sets the queues going, and A's waveform
    // comes first.
    container->waveformExtractionDone(nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"waveform A"});
    EXPECT_EQ(document.preparedProgress, 1);

    // The flag goes up before the report so that the queues find the track finished when they look
    // at it.
    audio->waveformDone = true;
    container->waveformExtractionDone(audio);
    EXPECT_EQ(log, (std::vector<std::string>{"waveform A", "thumbnails M"}));
    EXPECT_TRUE(queues.audioTracks().empty());
    // M is still waiting for its thumbnails, so the progress has to stay visible.
    EXPECT_EQ(document.hiddenProgress, 0);

    movie->thumbnailsDone = true;
    container->thumbnailGenerationDone(movie);
    EXPECT_TRUE(queues.videoTracks().empty());
    EXPECT_EQ(document.hiddenProgress, 1) << "both queues empty: the progress is hidden";
    // Three reports have been made by now, yet the sequencer was updated once in all.
    EXPECT_EQ(document.sequencerUpdates.load(), 1);

    // From an extraction thread the wait for the main thread happens outside the queue lock.
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        queues.thumbnailGenerationDone(nullptr);
        finished = true;
    });
    // The worker waits for the main thread, so the main loop has to run before the join; joining
    // first would leave the two waiting for each other.
    EXPECT_TRUE(runMainLoopUntil([&] { return finished.load(); }, 10));
    worker.join();
    EXPECT_EQ(document.sequencerUpdates.load(), 2);
    // The shared queues outlive this local document, so it is taken off their list before it is
    // destroyed.
    queues.removeOpenDocument(&document);
}

// A finished movie track that says when the queue lock is held while it is asked.
class SignallingTrack : public CompositionRectangularObject, public MediaTrackCapability {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    MediaTrackCapability* mediaTrackCapability() override { return this; }
    bool previewThumbnailsGenerated() const override {
        // Set on the worker's thread and read on the test's, hence atomic, and mutable because the
        // question is const.
        askedUnderLock = true;
        return true;
    }
    mutable std::atomic<bool> askedUnderLock{false};
};

class CountingDocument : public CompositionDocument {
public:
    // The counter belongs to the test rather than the document, so it can still be read once the
    // document is destroyed.
    explicit CountingDocument(std::atomic<int>* updates)
        : updates_(updates) {}
    void updateSequencer() override { ++*updates_; }

private:
    std::atomic<int>* updates_;
};

TEST(ExtractionQueues, DocumentClosedWhileTheMainThreadIsAwaitedIsNotReached) {
    auto& queues = CompositionExtractionQueues::shared();
    ASSERT_TRUE(queues.audioTracks().empty());
    std::atomic<int> updates{0};
    auto document = std::make_unique<CountingDocument>(&updates);
    queues.addOpenDocument(document.get());
    auto track = makeModelObject<SignallingTrack>(nullptr);
    queues.addVideoTrack(track);

    std::atomic<bool> finished{false};
    std::thread worker([&] {
        queues.thumbnailGenerationDone(nullptr);
        finished = true;
    });
    // The worker is inside the queue lock; the document closes before the main loop runs again.
    while (!track->askedUnderLock.load())
        std::this_thread::yield();
    // Nothing has run the main loop since the worker started, so its request to the main thread
    // cannot have been served yet. Taking the document off before destroying it leaves the queues
    // no pointer to a dead object.
    queues.removeOpenDocument(document.get());
    document.reset();
    EXPECT_TRUE(runMainLoopUntil([&] { return finished.load(); }, 10));
    worker.join();
    EXPECT_EQ(updates.load(), 0);
}

} // namespace
} // namespace vtl
