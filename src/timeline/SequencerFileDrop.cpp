/*
 * Turns a drop into a list of files, a time and one undoable edit. The checks that need no edit
 * come first, so a drop without usable files opens no transaction. The playhead moves last, once
 * the commit has succeeded.
 */
#include "timeline/SequencerFileDrop.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "editing/EditingState.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace vtl::filedrop {

std::vector<std::string> existingRegularFiles(const std::vector<std::string>& localPaths) {
    std::vector<std::string> kept;
    for (const std::string& path : localPaths) {
        if (path.empty() || std::find(kept.begin(), kept.end(), path) != kept.end()) continue;
        // With an error code a path that can't be queried is left out instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error) && !error) kept.push_back(path);
    }
    return kept;
}

double dropTimeForX(double x, double pixelsPerSecond) {
    // Written as a negation so that a NaN scale also gives 0. At 60 pixels per second, x = 150 is
    // 2.5 s.
    if (!(pixelsPerSecond > 0) || !std::isfinite(x)) return 0;
    return std::max(0.0, x / pixelsPerSecond);
}

bool perform(CompositionDocument& document, EditingState& editingState,
             const std::vector<std::string>& localPaths, double x, double pixelsPerSecond) {
    const std::vector<std::string> paths = existingRegularFiles(localPaths);
    if (paths.empty() || !document.wouldAddAtLeastOneFileFromFilesAtPaths(paths)) return false;
    const auto container = document.objectsContainer();
    if (!container) return false;
    const double seconds = dropTimeForX(x, pixelsPerSecond);
    EditTransaction edit(*container, "Add Files");
    ObjectList added;
    edit.step([&]() -> Status {
        added = document.addFilesFromPaths(paths, seconds);
        if (added.empty()) return fail("None of the dropped files could be added.");
        return {};
    });
    // An empty list means the document took nothing, so the edit is rolled back.
    if (added.empty()) {
        edit.rollback();
        return false;
    }
    if (!edit.commit()) return false;
    editingState.setCurrentTime(seconds);
    return true;
}

} // namespace vtl::filedrop
