/*
 * Words the messages for a recording that opened without its screen recording and for one that did
 * not open at all. Both functions open the package with a fresh VistrelRecording to learn the
 * reader's reason, and both still give a message when that probe succeeds.
 */
#include "app/RecordingOpeningNotice.h"

#include "document/DocumentOpening.h"
#include "tracks/CompositionVistrelTrack.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vtl {

std::optional<DocumentAlert> missingScreenAlert(const ObjectList& opened, const std::string& packagePath) {
    // A movie of the library has no screen recording to miss.
    if (!isRecordingPackagePath(packagePath)) return std::nullopt;
    // An empty list counts as having no screen recording and goes on to the alert.
    const bool hasScreen = std::any_of(opened.begin(), opened.end(), [](const auto& object) {
        return dynamic_cast<const CompositionVistrelTrack*>(object.get()) != nullptr;
    });
    if (hasScreen) return std::nullopt;
    // The reader knows why (no screen data, a damaged header...).
    VistrelRecording probe(packagePath);
    // When the probe opens, the reason stays empty and the details hold the path alone, without a
    // line break after it.
    const std::string why = probe.open() ? std::string() : probe.openError();
    DocumentAlert alert;
    alert.messageKey = missingScreenTitleKey;
    alert.informativeKey = missingScreenMessageKey;
    alert.buttonKeys = {"OK"};
    alert.details = packagePath + (why.empty() ? std::string() : "\n" + why);
    return alert;
}

std::string recordingOpeningFailure(const std::string& packagePath) {
    std::filesystem::path named(packagePath);
    // A trailing separator would have the link followed.
    if (!named.has_filename()) named = named.parent_path();
    std::error_code error;
    // With an error code this does not throw; a path that cannot be examined is not taken for a
    // link, and the probe below supplies the reason.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(named, error)))
        return "The recording " + packagePath + " is a link, not a package.";
    VistrelRecording probe(packagePath);
    if (!probe.open()) {
        const std::string why = probe.openError();
        return "The recording " + packagePath + " cannot be read" + (why.empty() ? "." : ": " + why + ".");
    }
    return "The recording " + packagePath + " cannot be added to a composition.";
}

} // namespace vtl
