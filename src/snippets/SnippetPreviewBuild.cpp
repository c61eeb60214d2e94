/*
 * Runs a protected snippet's builder into a container made for this call, so that the result can
 * be drawn apart from the document. A processor bound to that container and a build context go to
 * dispatchSnippet, and a failure of either step is passed on to the caller.
 */
#include "snippets/SnippetPreviewBuild.h"

#include "document/CompositionDocument.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"
#include "snippets/VTLSnippetsProcessor.h"

namespace vtl {

Result<std::shared_ptr<CompositionObjectsContainer>>
buildSnippetPreview(CompositionDocument& document, const SnippetItem& item,
                    const SnippetBuilderRegistry& builders) {
    if (!item.isProtected()) return fail("Only built-in snippets have a built preview.");
    const CompositionObjectsContainer& source = *document.objectsContainer();
    auto preview = makeModelObject<CompositionObjectsContainer>();
    preview->setIsOffscreen(true);
    preview->setCanvasSize(source.canvasSize());
    preview->setBackgroundColor1(source.backgroundColor1());
    preview->setBackgroundColor2(source.backgroundColor2());
    preview->setBackgroundKind(source.backgroundKind());
    VTLSnippetsProcessor processor;
    processor.setObjectsContainer(preview);
    Result<SnippetBuildContext> context =
        SnippetBuildContext::make(document, item, SnippetInsertMode::Overlay, 0, 0);
    if (!context) return context.asFailure();
    // Has to be set before the dispatch, which is handed this context.
    context.value().forPreview = true;
    if (Status built = dispatchSnippet(item, context.value(), processor, builders, nullptr); !built)
        return fail(built.error());
    // A builder may succeed without adding an object; treating that as a failure means no caller
    // receives an empty container.
    if (preview->allObjects().empty())
        return fail("The snippet " + item.identifier() + " made nothing to show.");
    return preview;
}

} // namespace vtl
