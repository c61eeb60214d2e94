#pragma once
// What a double click in a library popover adds to the composition at the editing time: pictures
// as image objects, a movie or recording package as its objects (the user is asked before the
// canvas grows). Each addition is one undo step. Free functions; main thread.

#include "model/CompositionObjectsContainer.h"

#include <string>
#include <vector>

namespace vtl {

class CompositionDocument;

// The image objects made, selected; empty when none of the files is a picture that loads.
ObjectList addLibraryPictures(CompositionDocument& document, const std::vector<std::string>& paths,
                              double time);
// The objects made; empty when the file could not be added (a broken recording, a refused canvas).
ObjectList addLibraryMovie(CompositionDocument& document, const std::string& path, double time);

} // namespace vtl
