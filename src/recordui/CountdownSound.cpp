#include "recordui/CountdownSound.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"

#include <string>
#include <system_error>

namespace vtl {

std::filesystem::path countdownSoundPath(std::int64_t soundNumber) {
    if (soundNumber <= 0) return {};
    auto path =
        resourcesDirectory() / "sounds" / ("CountdownSingleShort" + std::to_string(soundNumber) + ".m4a");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        logMessage("The countdown sound " + path.string() + " is missing; the countdown is silent.");
        return {};
    }
    return path;
}

} // namespace vtl
