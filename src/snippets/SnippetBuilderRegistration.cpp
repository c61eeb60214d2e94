#include "snippets/SnippetBuilders.h"

namespace vtl {

void registerBuiltInSnippetBuilders(SnippetBuilderRegistry& registry) {
    registry.registerBuilder(SnippetBuilder::Opening, buildOpeningSnippet);
    registry.registerBuilder(SnippetBuilder::Credits, buildCreditsSnippet);
    registry.registerBuilder(SnippetBuilder::Ticker, buildTickerSnippet);
    registry.registerBuilder(SnippetBuilder::DoubleTicker, buildDoubleTickerSnippet);
}

std::optional<std::string> unavailableSnippetBuilderReason(SnippetBuilder builder) {
    if (builder == SnippetBuilder::Comet)
        return "the comet needs Quartz composition objects, which this program cannot make yet.";
    return std::nullopt;
}

} // namespace vtl
