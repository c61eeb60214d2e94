#pragma once
// A snippet whose keyframes follow values the user sets (the zooms) hands the sheet a layouter:
// it lays the snippet out again on every change and, on OK, moves the result onto the document.
// The layouters themselves come with their builders. Owned by the configuration that names it.

#include "platform/foundation/Result.h"

#include <memory>

namespace vtl {

class CompositionDocument;
class CompositionObjectsContainer;

class SnippetLayouter {
public:
    virtual ~SnippetLayouter() = default;
    // The sheet's off-screen container, given once the sheet is configured.
    virtual void setContainer(const std::shared_ptr<CompositionObjectsContainer>& container) = 0;
    virtual void relayout() = 0;
    // OK: puts the laid-out snippet into the document (inside the sheet's edit transaction).
    virtual Status applyToDocument(CompositionDocument& document) = 0;
    // Cancel.
    virtual void cleanUp() = 0;
};

} // namespace vtl
