#pragma once
// The one way a snippet reaches the composition: a built-in identifier goes to its builder (from
// the registry the application fills), any other identifier to custom snippet insertion. Also which
// snippets can be added at a time. Free functions; main thread only.

#include "platform/foundation/Result.h"
#include "snippets/CustomSnippetInsertion.h"
#include "snippets/SnippetBuildContext.h"
#include "snippets/SnippetConfiguration.h"
#include "snippets/SnippetIdentifier.h"

#include <array>
#include <functional>
#include <vector>

namespace vtl {

class CompositionDocument;
class SnippetItem;
class VTLSnippetGeneration;

// Builds a built-in snippet's objects and hands them to the controller (setDocument first).
using SnippetBuilderFunction =
    std::function<void(const SnippetBuilderCall&, const SnippetBuildContext&, VTLSnippetGeneration&)>;

// The builders known to the program; one may be missing, and then its snippets cannot be built.
class SnippetBuilderRegistry {
public:
    // The program's builders, registered at start by the library that holds them.
    static SnippetBuilderRegistry& shared();

    void registerBuilder(SnippetBuilder builder, SnippetBuilderFunction function) {
        builders_[static_cast<std::size_t>(builder)] = std::move(function);
    }
    const SnippetBuilderFunction* builderFor(SnippetBuilder builder) const {
        const auto& function = builders_[static_cast<std::size_t>(builder)];
        return function ? &function : nullptr;
    }

private:
    std::array<SnippetBuilderFunction, snippetBuilderCount> builders_;
};

// Runs the item's builder with the controller, or (custom items) the custom insertion. Fails when
// the builder is not in the registry or custom insertion is not there, without touching anything.
Status dispatchSnippet(const SnippetItem& item, const SnippetBuildContext& context,
                       VTLSnippetGeneration& controller, const SnippetBuilderRegistry& builders,
                       CustomSnippetInsertion* customInsertion);

// The entry of the browser, the insert popover and the tools: takes the build context from the
// document (refusing times that are not finite) and dispatches.
Status addSnippetToDocument(CompositionDocument& document, const SnippetItem& item, SnippetInsertMode mode,
                            double transitionTimeSeconds, double insertTimeSeconds,
                            VTLSnippetGeneration& controller, const SnippetBuilderRegistry& builders,
                            CustomSnippetInsertion* customInsertion);

// The zoom and the zoom focus need a video track at the time; everything else can be added.
bool canAddSnippet(const SnippetItem& item, const CompositionDocument& document, double timeSeconds);
bool canAddZoomAtTime(const CompositionDocument& document, double timeSeconds);

// The builder's last steps, in order: the document, the insert time where taken, the
// configurations, the sheet where there is one.
void handSnippetToController(const SnippetBuildContext& context,
                             std::vector<SnippetConfiguration> configurations,
                             VTLSnippetGeneration& controller);

} // namespace vtl
