#pragma once
// Files dropped on the timeline: which of the dragged paths count, the composition time under the
// drop point, and the drop itself (one undo step that adds the files there and moves the
// playhead). Plain functions; the timeline view calls them from its drag handlers.

#include <string>
#include <vector>

namespace vtl {

class CompositionDocument;
class EditingState;

namespace filedrop {

// The paths that name existing regular files, in order, each once; anything else (missing,
// folders, devices, empty text) is dropped.
std::vector<std::string> existingRegularFiles(const std::vector<std::string>& localPaths);
// Never before the start of the composition.
double dropTimeForX(double x, double pixelsPerSecond);

// Adds the files the document can take at the drop time, as one undo step, and moves the
// playhead there. False, with no undo step and the playhead left alone, when nothing was added.
bool perform(CompositionDocument& document, EditingState& editingState,
             const std::vector<std::string>& localPaths, double x, double pixelsPerSecond);

} // namespace filedrop

} // namespace vtl
