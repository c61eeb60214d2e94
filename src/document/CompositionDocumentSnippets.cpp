// The document's entry to custom snippet generation: the clip menu hands it the chosen objects, and
// the snippets subsystem, installed by the program, takes them from here.

#include "document/CompositionDocument.h"
#include "model/CompositionBaseObject.h"

namespace vtl {

namespace {

CompositionDocument::SnippetGenerationHandler& snippetGenerationHandler() {
    static CompositionDocument::SnippetGenerationHandler handler;
    return handler;
}

} // namespace

void CompositionDocument::setSnippetGenerationHandler(SnippetGenerationHandler handler) {
    snippetGenerationHandler() = std::move(handler);
}

bool CompositionDocument::canGenerateSnippetFromObjects(const ObjectList& objects) const {
    if (!snippetGenerationHandler() || tornDown_) return false;
    // A transition alone carries nothing; it travels only with its two clips.
    for (const auto& object : objects)
        if (object && !object->isTransition()) return true;
    return false;
}

void CompositionDocument::generateSnippetFromObjects(const ObjectList& objects) {
    if (!canGenerateSnippetFromObjects(objects)) return;
    // A copy: the handler keeps the objects while its sheet is open.
    snippetGenerationHandler()(*this, ObjectList(objects));
}

} // namespace vtl
