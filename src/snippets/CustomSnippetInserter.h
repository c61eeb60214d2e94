#pragma once
// Puts a custom snippet's stored objects into the document at the insert time: laid over the
// composition, or (insert mode) into it, the timeline split and opened to make room and the snippet
// starting the transition time earlier. The objects take the document's own entries for their
// snippet's media copies, generated speech is made again, and clips that now overlap get their
// transitions: all of it one undo step. Missing or damaged data, or a media copy that is not
// there, inserts nothing, beeps and tells the user which snippet it was. Media files come into
// the document first, beside the main thread where the document has a window (see
// CompositionDocument::runBesideMainThread): the insertion then ends once they are in, after
// insertCustomSnippet has returned. Made by the browser, the tools and the tests over the catalog;
// main thread only.

#include "model/CompositionObjectsContainer.h"
#include "snippets/SnippetDispatch.h"

#include <functional>
#include <memory>
#include <optional>

namespace vtl {

class SnippetManager;

class CustomSnippetInserter final : public CustomSnippetInsertion {
public:
    explicit CustomSnippetInserter(SnippetManager& catalog)
        : catalog_(catalog) {}

    // Told of the objects once a snippet is in (the browser closes then).
    void setInsertedHandler(std::function<void(const ObjectList& objects)> handler) {
        state_->handler = std::move(handler);
    }
    // Fails for a snippet that cannot be inserted. With the copying beside the main thread the
    // insertion ends after this returns; its failures then go to the log and the user.
    Status insertCustomSnippet(const SnippetItem& item, const SnippetBuildContext& context) override;
    // The clips the last insertion added (not their transitions), once it has ended.
    const ObjectList& insertedObjects() const { return state_->objects; }
    // How the last insertion ended; none while it runs (or before one got past its checks).
    const std::optional<Status>& lastInsertion() const { return state_->ended; }

    // What an insertion that ends later reports to, shared with it: the inserter may go first.
    struct Inserted {
        std::function<void(const ObjectList&)> handler;
        ObjectList objects;
        // How the last insertion ended; none while it runs.
        std::optional<Status> ended;
    };

private:
    SnippetManager& catalog_;
    std::shared_ptr<Inserted> state_ = std::make_shared<Inserted>();
};

} // namespace vtl
