/*
 * Builds a text that a growing mask uncovers while a Quartz composition crosses the canvas, then
 * hands the three objects over as one configuration. The times all count from the context's insert
 * time, so text, mask and comet run on one clock without watching each other. The text is made
 * first because its measured size gives its rect, and the mask is then linked to it in both
 * directions. A comet that fails to load is reported in the log, and the rest is still delivered.
 */
#include "snippets/SnippetCometBuilder.h"

#include "document/CompositionDocument.h"
#include "editing/timeline/TimelineModel.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionQuartzObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetBuilderScheme.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetIdentifier.h"

namespace vtl {

namespace {

// The three lifetimes start together, so the text stands for two seconds after the comet has ended
// and for three after the mask has.
constexpr double cometTextSeconds = 6;
constexpr double cometMaskSeconds = 3;
constexpr double cometSweepSeconds = 4;

} // namespace

void buildCometSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                       VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    const double W = canvas.width;
    const double H = canvas.height;

    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = 0.2;
    options.textColor = colorForType(call.type);
    auto text = makeSnippetTextObject(t, t + cometTextSeconds, makeStandardTextStyle(canvas, options));
    const Size size = text->requiredSize();
    text->setRect(Rect{centredOrigin(canvas, size), size}, t);
    text->setAutoResizeMode(true);
    // Full opacity pinned at 5.5 confines the fade to the last half second; with the end value
    // alone it would begin at the previous keyframe.
    text->setOpacityForExactTime(1, t + 5.5);
    text->setOpacityForExactTime(0, t + cometTextSeconds);

    // The mask opens from the left edge behind the comet (its width passes through a small
    // negative value on the way, as the sweep was drawn).
    auto mask = makeModelObject<CompositionShapeObject>(static_cast<CompositionObjectsContainer*>(nullptr),
                                                        static_cast<std::int32_t>(ShapeKind::Rectangle));
    logIfFailed(TimelineModel::placeNew(*mask, t, t + cometMaskSeconds), "Snippet");
    mask->enableAnimations();
    mask->setRect(Rect{{0, 0}, {1, H}}, t);
    mask->setRect(Rect{{0, 0}, {-0.05 * W, H}}, t + 1);
    mask->setRect(Rect{{0, 0}, {W, H}}, t + 2.8);
    if (VisualCapability* maskVisual = mask->asVisual()) {
        text->asVisual()->setMaskObject(mask);
        maskVisual->setMaskForObject(text);
    }

    auto comet = makeModelObject<CompositionQuartzObject>(static_cast<CompositionObjectsContainer*>(nullptr));
    const std::filesystem::path file = SharedMediaManager::pathForBuiltinQuartzObjects() / "Comet1.qtz";
    SharedMediaManager& media =
        context.document ? context.document->sharedMediaManager() : SharedMediaManager::sharedInstance();
    // The save copies the file into the package with its sprite; a copy now would land in the package
    // the document was read from, and the comet would be drawn from there without its sprite.
    comet->setCompositionFromMediaEntry(media.entryForResourceWithFileSystemPath(
        file.string(), context.forPreview ? nullptr : context.document,
        SharedMediaManager::ResourceCopy::None));
    if (!comet->loadFailure().empty())
        logMessage("The comet snippet draws no comet: " + comet->loadFailure());
    comet->setNamesOfFilesThatNeedToBeCopiedToResources({"Particle1.png"});
    logIfFailed(TimelineModel::placeNew(*comet, t, t + cometSweepSeconds), "Snippet");
    comet->enableAnimations();
    // The comet's rect is as large as the canvas and starts and ends one full width outside it: on
    // a canvas 1000 wide its left edge goes from -1000 to 1000.
    comet->setRect(Rect{{-W, 0}, {W, H}}, t);
    comet->setRect(Rect{{W, 0}, {W, H}}, t + cometSweepSeconds);

    // The text is named as main object because without one the sheet would take the last of the
    // list, here the comet.
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, text, {text, mask, comet},
        {snippetTextAttribute(text),
         snippetStateAttribute(SnippetAttributeKind::Font, text->noneAnimationState())});
    handSnippetToController(context, {std::move(configuration)}, controller);
}

} // namespace vtl
