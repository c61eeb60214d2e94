#pragma once
// Puts a custom snippet's stored objects into the document; the context carries the insert mode and
// transition time. Implemented by the custom snippet inserter; the dispatch borrows it, main thread
// only.

#include "platform/foundation/Result.h"
#include "snippets/SnippetBuildContext.h"

namespace vtl {

class SnippetItem;

class CustomSnippetInsertion {
public:
    virtual ~CustomSnippetInsertion() = default;
    virtual Status insertCustomSnippet(const SnippetItem& item, const SnippetBuildContext& context) = 0;
};

} // namespace vtl
