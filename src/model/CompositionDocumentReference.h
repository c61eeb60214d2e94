#pragma once
// A reference to a document that does not own it and reads as none once the document has gone:
// what may outlive a document (its media entries, the media registry, a container or style that
// an export, the clipboard or an undo step still holds) keeps one of these, never a bare pointer.
// Main thread, like the documents.

#include "model/CompositionDocumentServices.h"

#include <memory>

namespace vtl {

class CompositionDocumentReference {
public:
    CompositionDocumentReference() = default;
    // Implicit: it stands where a pointer to the document stood.
    CompositionDocumentReference(CompositionDocumentServices* document)
        : document_(document)
        , life_(document ? document->life() : std::weak_ptr<const void>()) {}

    // The document while it lives, else null.
    CompositionDocumentServices* get() const { return life_.expired() ? nullptr : document_; }
    CompositionDocumentServices* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // It was given a document, which has gone since.
    bool hasGone() const { return document_ != nullptr && life_.expired(); }
    // Whether it names this live document (a gone one matches nothing, not even null).
    bool refersTo(const CompositionDocumentServices* document) const {
        return !hasGone() && get() == document;
    }

private:
    CompositionDocumentServices* document_ = nullptr;
    std::weak_ptr<const void> life_;
};

} // namespace vtl
