/*
 * Adds library pictures or a movie to a document as one named edit. Both entry points pass their
 * adding call to addInOneStep, which runs it inside a transaction on the document's container and
 * answers the objects made. No container or a failed commit gives an empty list.
 */
#include "library/LibraryInsertion.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "platform/foundation/Log.h"

namespace vtl {

namespace {

ObjectList addInOneStep(CompositionDocument& document, const std::string& actionName,
                        const std::function<ObjectList()>& add) {
    const std::shared_ptr<CompositionObjectsContainer>& container = document.objectsContainer();
    if (!container) return {};
    ObjectList made;
    EditTransaction edit(*container, actionName);
    edit.step([&]() -> Status {
        // Kept outside the transaction so that the objects can be returned once the commit has
        // succeeded.
        made = add();
        return {};
    });
    if (Status committed = edit.commit(); !committed) {
        logMessage("The library could not add to the composition: " + committed.error());
        return {};
    }
    return made;
}

} // namespace

ObjectList addLibraryPictures(CompositionDocument& document, const std::vector<std::string>& paths,
                              double time) {
    // Returns before a transaction is opened, so an empty choice makes no edit.
    if (paths.empty()) return {};
    return addInOneStep(document, "Add Picture", [&] { return document.addImagesFromPaths(paths, time); });
}

ObjectList addLibraryMovie(CompositionDocument& document, const std::string& path, double time) {
    return addInOneStep(document, "Add Movie", [&] {
        // When the document answers no movie, the list is simply empty.
        return document.addMovieFromPath(path, time, EnlargeQuestion::Ask).value_or(ObjectList{});
    });
}

} // namespace vtl
