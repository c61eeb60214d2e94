#pragma once
// What the user is told when a recording opens as a new composition without its screen
// picture: the package's side files (sound, camera, device) still open, and the alert says what
// is missing and why; and why one that does not open at all did not. Plain functions; the
// composition's window or the application shows the alert.

#include "document/CompositionDocumentWindow.h"
#include "model/CompositionObjectsContainer.h"

#include <optional>
#include <string>

namespace vtl {

inline constexpr const char* missingScreenTitleKey = "Record_Error_NoScreen_Title";
inline constexpr const char* missingScreenMessageKey = "Record_Error_NoScreen_Message";

// Nothing when the opened objects include the screen recording, or when what opened is a movie
// rather than a recording package; else the alert, its details naming the package and the
// reader's reason.
std::optional<DocumentAlert> missingScreenAlert(const ObjectList& opened, const std::string& packagePath);

// Why the recording could not be opened as a composition, one sentence for the alert: a link in
// place of a package, or the reader's reason; plainly that it could not, when neither says more.
std::string recordingOpeningFailure(const std::string& packagePath);

} // namespace vtl
