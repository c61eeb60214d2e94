/*
 * Carries a snippet from an item in the browser to the controller that shows it.
 * addSnippetToDocument first freezes what the builder needs from the document into a
 * SnippetBuildContext, then dispatchSnippet picks a registered builder or the custom insertion by
 * the item's identifier. A built-in builder finishes through handSnippetToController. The
 * availability checks and the context share one video track search, so both judge a time in the
 * same way.
 */
#include "snippets/SnippetDispatch.h"

#include "document/CompositionDocument.h"
#include "model/CompositionBaseObject.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetGeneration.h"
#include "snippets/SnippetItem.h"
#include "tracks/CompositionQTTrack.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cmath>

namespace vtl {

namespace {

bool isSnippetVideoTrack(const CompositionBaseObject& object) {
    return dynamic_cast<const CompositionVistrelTrack*>(&object) ||
           dynamic_cast<const CompositionQTTrack*>(&object);
}

} // namespace

SnippetBuilderRegistry& SnippetBuilderRegistry::shared() {
    // The lambda runs once, on the first call, so the built-in builders are in place before a
    // caller sees the registry.
    static SnippetBuilderRegistry registry = [] {
        SnippetBuilderRegistry builders;
        registerBuiltInSnippetBuilders(builders);
        return builders;
    }();
    return registry;
}

std::shared_ptr<CompositionBaseObject> snippetVideoTrackAtTime(const CompositionDocument& document,
                                                               double timeSeconds) {
    // With a window the time plays no part: the selection decides, falling back to the first video
    // track.
    if (document.window()) return document.firstSelectedVideoTrackOrFirstVideoTrack();
    // Without a window the first match in the container's order wins. Both ends count, so a track
    // from 2 to 5 seconds matches at 2 and at 5.
    for (const auto& object : document.objectsContainer()->cachedOnlyObjects())
        if (object && isSnippetVideoTrack(*object) && object->snapStartTime() <= timeSeconds &&
            object->snapEndTime() >= timeSeconds)
            return object;
    return nullptr;
}

Result<SnippetBuildContext> SnippetBuildContext::make(CompositionDocument& document, const SnippetItem& item,
                                                      SnippetInsertMode mode, double transitionTimeSeconds,
                                                      double insertTimeSeconds) {
    // A NaN compares false with 0, so the sign test alone would let it through; isfinite has to be
    // asked as well.
    if (!std::isfinite(insertTimeSeconds) || insertTimeSeconds < 0)
        return fail("The insert time is not a time in the composition.");
    if (!std::isfinite(transitionTimeSeconds) || transitionTimeSeconds < 0)
        return fail("The transition time is not a duration.");
    const CompositionObjectsContainer& container = *document.objectsContainer();
    SnippetBuildContext context;
    // Only the address is kept, so the document must outlive the context.
    context.document = &document;
    context.canvasSize = container.canvasSize();
    context.backgroundColor1 = container.backgroundColor1();
    context.backgroundColor2 = container.backgroundColor2();
    context.backgroundKind = container.backgroundKind();
    context.displayName = item.name();
    context.insertMode = mode;
    context.transitionTimeSeconds = transitionTimeSeconds;
    context.insertTimeSeconds = insertTimeSeconds;
    // Finding no track is not a failure here: the context is still returned, with both track
    // fields left as they were constructed.
    if (snippetNeedsVideoTrack(item.identifier())) {
        if (auto track = snippetVideoTrackAtTime(document, insertTimeSeconds)) {
            // The builder gets the result of copy(), while videoTrackSource keeps hold of the
            // track found in the document.
            context.videoTrack = track->copy();
            context.videoTrackSource = track;
        }
    }
    return context;
}

Status dispatchSnippet(const SnippetItem& item, const SnippetBuildContext& context,
                       VTLSnippetGeneration& controller, const SnippetBuilderRegistry& builders,
                       CustomSnippetInsertion* customInsertion) {
    // No call means the identifier is not a built-in one, which makes the snippet a custom one.
    const std::optional<SnippetBuilderCall> call = builderCallForIdentifier(item.identifier());
    if (!call) {
        if (!customInsertion) return fail("Custom snippets cannot be inserted in this program yet.");
        return customInsertion->insertCustomSnippet(item, context);
    }
    // The pointer leads into the registry's own array, so it is used at once and not stored.
    const SnippetBuilderFunction* builder = builders.builderFor(call->builder);
    if (!builder)
        return fail("The snippet \"" + item.identifier() + "\" has no builder in this program yet.");
    (*builder)(*call, context, controller);
    // Builders return nothing, so success means that the builder ran, not that it reported a
    // result.
    return {};
}

Status addSnippetToDocument(CompositionDocument& document, const SnippetItem& item, SnippetInsertMode mode,
                            double transitionTimeSeconds, double insertTimeSeconds,
                            VTLSnippetGeneration& controller, const SnippetBuilderRegistry& builders,
                            CustomSnippetInsertion* customInsertion) {
    Result<SnippetBuildContext> context =
        SnippetBuildContext::make(document, item, mode, transitionTimeSeconds, insertTimeSeconds);
    // A refused time ends here, before any builder or the controller is reached.
    if (!context) return context.asFailure();
    return dispatchSnippet(item, context.value(), controller, builders, customInsertion);
}

bool canAddZoomAtTime(const CompositionDocument& document, double timeSeconds) {
    return snippetVideoTrackAtTime(document, timeSeconds) != nullptr;
}

// A custom identifier has no builder call and so skips the first test. For built-in ones a reason
// for being unavailable outweighs the video track test.
bool canAddSnippet(const SnippetItem& item, const CompositionDocument& document, double timeSeconds) {
    if (const auto call = builderCallForIdentifier(item.identifier());
        call && unavailableSnippetBuilderReason(call->builder))
        return false;
    if (snippetNeedsVideoTrack(item.identifier())) return canAddZoomAtTime(document, timeSeconds);
    return true;
}

void handSnippetToController(const SnippetBuildContext& context,
                             std::vector<SnippetConfiguration> configurations,
                             VTLSnippetGeneration& controller) {
    // The document goes in before the configurations, and the sheet opens last, once it has
    // something to show. A preview receiver that takes neither time nor sheet gets just the
    // document and the configurations.
    controller.setDocument(context.document);
    if (controller.takesInsertTime()) controller.setInsertTime(context.insertTimeSeconds);
    controller.configureWithDictionaries(std::move(configurations));
    if (controller.takesShowSheet()) controller.showSheet();
}

} // namespace vtl
