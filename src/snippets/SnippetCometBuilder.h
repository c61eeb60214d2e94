#pragma once
// The comet snippet: a text revealed from the left by a mask while the built-in comet composition
// sweeps across the canvas. Builds the objects (none in a container yet) and hands them to the
// controller, as every snippet builder does.

#include "snippets/SnippetBuildContext.h"
#include "snippets/SnippetGeneration.h"

namespace vtl {

struct SnippetBuilderCall;

void buildCometSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                       VTLSnippetGeneration& controller);

} // namespace vtl
