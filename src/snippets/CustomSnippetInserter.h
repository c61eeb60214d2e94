#pragma once
// Puts a custom snippet's stored objects into the document at the insert time: laid over the
// composition, or (insert mode) into it, the timeline split and opened to make room and the snippet
// starting the transition time earlier. The objects take the document's own entries for their
// snippet's media copies, generated speech is made again, and clips that now overlap get their
// transitions: all of it one undo step. Missing or damaged data, or a media copy that is not
// there, inserts nothing, beeps and tells the user which snippet it was. Made by the browser, the
// tools and the tests over the catalog; main thread only.

#include "model/CompositionObjectsContainer.h"
#include "snippets/SnippetDispatch.h"

#include <functional>

namespace vtl {

class SnippetManager;

class CustomSnippetInserter final : public CustomSnippetInsertion {
public:
    explicit CustomSnippetInserter(SnippetManager& catalog)
        : catalog_(catalog) {}

    // Told of the objects once a snippet is in (the browser closes then).
    void setInsertedHandler(std::function<void(const ObjectList& objects)> handler) {
        inserted_ = std::move(handler);
    }
    Status insertCustomSnippet(const SnippetItem& item, const SnippetBuildContext& context) override;
    // The clips the last insertion added (not their transitions).
    const ObjectList& insertedObjects() const { return insertedObjects_; }

private:
    SnippetManager& catalog_;
    std::function<void(const ObjectList&)> inserted_;
    ObjectList insertedObjects_;
};

} // namespace vtl
