#include "editing/timeline/TimelineModel.h"
#include "model/CompositionBaseObject.h"
#include "model/MediaTrackCapability.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetBuilderScheme.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetGeneration.h"
#include "snippets/SnippetLayouterFocusZoom.h"
#include "snippets/SnippetLayouterZoom.h"

#include <algorithm>
#include <optional>

namespace vtl {

namespace {

constexpr double longestZoomSeconds = 4;

// What both zooms lay out on: the detached copy of the video track, from where and how long.
struct ZoomSource {
    std::shared_ptr<CompositionBaseObject> copy;
    double startSeconds = 0;
    double durationSeconds = 0;
};

// Offered only where a video track runs; without one there is nothing to zoom into.
std::optional<ZoomSource> zoomSource(const SnippetBuildContext& context,
                                     const VTLSnippetGeneration& controller) {
    if (!context.videoTrack) return std::nullopt;
    ZoomSource source;
    source.copy = context.videoTrack;
    source.copy->setObjectsContainer(nullptr);
    source.copy->setContainerTrack(nullptr);
    source.startSeconds = context.insertTimeSeconds;
    // Keyframes past the end of the recording would pile up on its last frame, so the zoom also
    // ends with the recording when it starts later than the recording does.
    const double remaining =
        source.copy->snapEndTime() - std::max(source.startSeconds, source.copy->snapStartTime());
    source.durationSeconds =
        std::max(0.0, std::min({source.copy->snapDuration(), remaining, longestZoomSeconds}));
    // The preview plays the recording from its beginning.
    if (controller.isForPreview()) {
        logIfFailed(TimelineModel::moveNewEdge(*source.copy, TrimEdge::Beginning, 0), "Snippet");
        if (MediaTrackCapability* media = source.copy->asMediaTrack()) media->setMovieStartTime(0);
        source.startSeconds = 0;
    }
    return source;
}

// An off-screen container of the canvas to lay out in; the builders never touch the document's.
std::shared_ptr<CompositionObjectsContainer> zoomLayoutContainer(Size canvas) {
    auto container = makeModelObject<CompositionObjectsContainer>();
    container->setIsOffscreen(true);
    container->setCanvasSize(canvas);
    return container;
}

// The sheet edits the rect and the duration through the layouter.
std::vector<SnippetAttribute> zoomAttributes(const std::shared_ptr<SnippetKeyedLayouter>& layouter,
                                             double durationSeconds) {
    SnippetAttribute frame;
    frame.kind = SnippetAttributeKind::Frame;
    frame.interfaceBindingName = SnippetKeyedLayouter::rectKey;
    frame.frameValue = layouter->rect();
    SnippetAttribute timing;
    timing.kind = SnippetAttributeKind::Timing;
    timing.interfaceBindingName = SnippetKeyedLayouter::timeKey;
    timing.durationSeconds = durationSeconds;
    timing.snippetLayouter = layouter;
    return {frame, timing};
}

} // namespace

void buildZoomSnippet(const SnippetBuilderCall&, const SnippetBuildContext& context,
                      VTLSnippetGeneration& controller) {
    const std::optional<ZoomSource> source = zoomSource(context, controller);
    if (!source) return;
    auto layouter = std::make_shared<SnippetLayouterZoom>();
    layouter->setTrack(source->copy);
    layouter->setContext(context.videoTrackSource);
    layouter->setStartTime(source->startSeconds);
    layouter->setDuration(source->durationSeconds);

    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, nullptr, {source->copy}, zoomAttributes(layouter, source->durationSeconds));
    // A single object still goes in "objects": the sheet leaves it out of the document.
    configuration.objects = {source->copy};
    handSnippetToController(context, {std::move(configuration)}, controller);
    // The preview's processor never runs a layouter: the zoom is laid out here, once.
    if (controller.isForPreview()) {
        layouter->setContainer(zoomLayoutContainer(context.canvasSize));
        layouter->relayoutSnippet();
    }
}

void buildZoomFocusSnippet(const SnippetBuilderCall&, const SnippetBuildContext& context,
                           VTLSnippetGeneration& controller) {
    const std::optional<ZoomSource> source = zoomSource(context, controller);
    if (!source) return;
    auto container = zoomLayoutContainer(context.canvasSize);
    container->addObject(source->copy);
    auto layouter = std::make_shared<SnippetLayouterFocusZoom>();
    layouter->setTrack(source->copy);
    layouter->setContext(context.videoTrackSource);
    layouter->setStartTime(source->startSeconds);
    layouter->setDuration(source->durationSeconds);
    layouter->setContainer(container);
    layouter->relayoutSnippet();

    SnippetConfiguration configuration;
    configuration.name = context.displayName;
    configuration.configurableAttributes = zoomAttributes(layouter, source->durationSeconds);
    configuration.objects = layouter->objects();
    configuration.objectsAreExclusive = true;
    configuration.objectsContainer = container;
    handSnippetToController(context, {std::move(configuration)}, controller);
}

} // namespace vtl
