#pragma once
// How the snippet browser gets its live previews without holding up the window. A built-in
// snippet's builder runs on the main thread, one snippet per turn of the event loop, against a
// build context taken from the document at that moment, into a container of its own that nothing
// edits afterwards. Its still (the frame at 2 s) and the frames under the pointer are then drawn
// from that container on one worker, with the image generator into plain bitmaps; of the hover
// frames asked for, only the newest is drawn. Results come back to the main thread, where a closed
// pipeline drops them. While open it keeps what it makes in the document's preview cache, and
// takes from there what an earlier opening left. Owned by the browser; main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

class CompositionDocument;
class DispatchQueue;
class SnippetBuilderRegistry;
class SnippetItem;

class SnippetPreviewPipeline {
public:
    static constexpr double stillTimeSeconds = 2.0;

    enum class State { None, Building, Built, Failed };

    SnippetPreviewPipeline(CompositionDocument& document, const SnippetBuilderRegistry& builders);
    // Closes it and waits for the picture being drawn, if any.
    ~SnippetPreviewPipeline();
    SnippetPreviewPipeline(const SnippetPreviewPipeline&) = delete;
    SnippetPreviewPipeline& operator=(const SnippetPreviewPipeline&) = delete;

    // The size of the pictures (the item's content), set before the first request.
    void setPictureSize(Size size);
    Size pictureSize() const { return pictureSize_; }
    // Told on the main thread when a snippet's still (or its failure) is there.
    void setStillReadyHandler(std::function<void(const std::string& identifier)> handler) {
        stillReady_ = std::move(handler);
    }
    // Told on the main thread of the newest hover frame.
    void setHoverFrameHandler(
        std::function<void(const std::string& identifier, double time, const BitmapImage& frame)> handler) {
        hoverFrame_ = std::move(handler);
    }

    // Asks for a built-in snippet's preview, once: taken from the cache, or built on a later turn.
    void requestPreview(const std::shared_ptr<SnippetItem>& item);
    State state(const std::string& identifier) const;
    // The still, drawn at the picture size and fitted into it; null until there.
    const BitmapImage* still(const std::string& identifier) const;
    // The end of the snippet's main object, the span a scrub covers; none before it is built.
    std::optional<double> maximumTime(const std::string& identifier) const;
    std::shared_ptr<CompositionObjectsContainer> container(const std::string& identifier) const;

    // The frame at the time of a built snippet; an earlier request not yet drawn is skipped.
    void requestHoverFrame(const std::string& identifier, double time);
    // No hover frame asked for so far is reported.
    void cancelHoverFrames();

    // Stops caching and reporting; what is under way finishes and is dropped.
    void close();
    bool isClosed() const { return closed_; }

    // Builds waiting for their turn, and stills or frames waiting for the worker.
    std::size_t pendingBuilds() const { return pending_.size(); }
    std::size_t picturesInFlight() const { return picturesInFlight_; }

    // The one worker of every browser's pictures.
    static const std::shared_ptr<DispatchQueue>& pictureQueue();

private:
    struct Entry {
        State state = State::None;
        std::shared_ptr<CompositionObjectsContainer> container;
        BitmapImage still;
        double maximumTime = 0;
    };
    struct Shared;
    struct Painter;

    void scheduleBuild();
    void buildNext();
    void drawStill(const std::string& identifier);
    void stillDrawn(const std::string& identifier, const BitmapImage& still);

    CompositionDocument& document_;
    const SnippetBuilderRegistry& builders_;
    Size pictureSize_{230, 130};
    std::map<std::string, Entry> entries_;
    std::deque<std::shared_ptr<SnippetItem>> pending_;
    bool buildScheduled_ = false;
    bool closed_ = false;
    std::size_t picturesInFlight_ = 0;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Painter> painter_;
    std::function<void(const std::string&)> stillReady_;
    std::function<void(const std::string&, double, const BitmapImage&)> hoverFrame_;
};

} // namespace vtl
