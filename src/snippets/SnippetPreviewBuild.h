#pragma once
// How the browser gets a built-in snippet to show: the builder runs with the preview processor at
// insert time 0 into a fresh off-screen container of the document's canvas size and background.
// The document is read for its build context and never written. Main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Result.h"

#include <memory>

namespace vtl {

class CompositionDocument;
class SnippetBuilderRegistry;
class SnippetItem;

Result<std::shared_ptr<CompositionObjectsContainer>>
buildSnippetPreview(CompositionDocument& document, const SnippetItem& item,
                    const SnippetBuilderRegistry& builders);

} // namespace vtl
