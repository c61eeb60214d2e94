#include "app/RecordingOpeningNotice.h"

#include "tracks/CompositionVistrelTrack.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>

namespace vtl {

std::optional<DocumentAlert> missingScreenAlert(const ObjectList& opened, const std::string& packagePath) {
    const bool hasScreen = std::any_of(opened.begin(), opened.end(), [](const auto& object) {
        return dynamic_cast<const CompositionVistrelTrack*>(object.get()) != nullptr;
    });
    if (hasScreen) return std::nullopt;
    // The reader knows why (no screen data, a damaged header...).
    VistrelRecording probe(packagePath);
    const std::string why = probe.open() ? std::string() : probe.openError();
    DocumentAlert alert;
    alert.messageKey = missingScreenTitleKey;
    alert.informativeKey = missingScreenMessageKey;
    alert.buttonKeys = {"OK"};
    alert.details = packagePath + (why.empty() ? std::string() : "\n" + why);
    return alert;
}

} // namespace vtl
