#include "model/CompositionBaseObject.h"
#include "snippets/SnippetBuilderScheme.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetGeneration.h"
#include "snippets/SnippetLayouterZoom.h"

#include <algorithm>

namespace vtl {

namespace {
constexpr double longestZoomSeconds = 4;
} // namespace

void buildZoomSnippet(const SnippetBuilderCall&, const SnippetBuildContext& context,
                      VTLSnippetGeneration& controller) {
    // Offered only where a video track runs; without one there is nothing to zoom into.
    if (!context.videoTrack) return;
    const auto& copy = context.videoTrack;
    copy->setObjectsContainer(nullptr);
    copy->setContainerTrack(nullptr);
    const double duration = std::min(copy->snapDuration(), longestZoomSeconds);
    if (controller.isForPreview()) copy->setStartTime(0);

    auto layouter = std::make_shared<SnippetLayouterZoom>();
    layouter->setTrack(copy);
    layouter->setContext(context.videoTrackSource);
    layouter->setStartTime(controller.isForPreview() ? 0 : context.insertTimeSeconds);
    layouter->setDuration(duration);

    SnippetAttribute frame;
    frame.kind = SnippetAttributeKind::Frame;
    frame.interfaceBindingName = SnippetKeyedLayouter::rectKey;
    frame.frameValue = layouter->rect();
    SnippetAttribute timing;
    timing.kind = SnippetAttributeKind::Timing;
    timing.interfaceBindingName = SnippetKeyedLayouter::timeKey;
    timing.durationSeconds = duration;
    timing.snippetLayouter = layouter;
    SnippetConfiguration configuration = makeSnippetConfiguration(context, nullptr, {copy}, {frame, timing});
    // A single object still goes in "objects": the sheet leaves it out of the document.
    configuration.objects = {copy};
    handSnippetToController(context, {std::move(configuration)}, controller);
}

} // namespace vtl
