/*
 * Turns a tick sound's number into its file in the sounds resources, and reads the same folder to
 * list the numbers on offer. Both directions rely on one naming pattern, so a change to the prefix
 * or extension has to be made in both functions.
 */
#include "recordui/CountdownSound.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"

#include <algorithm>
#include <string>
#include <string_view>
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

std::vector<std::int64_t> shippedCountdownSounds() {
    constexpr std::string_view prefix = "CountdownSingleShort";
    std::vector<std::int64_t> numbers;
    std::error_code error;
    // A folder that cannot be opened sets the error and yields an empty list; a failed step ends
    // the loop with the numbers found so far.
    for (std::filesystem::directory_iterator it(resourcesDirectory() / "sounds", error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().stem().string();
        if (it->path().extension() != ".m4a" || name.size() <= prefix.size() || name.rfind(prefix, 0) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        // Refusing a leading zero keeps each number convertible back to the same file name: "007"
        // would become 7. Three digits at most also keep stoll within range.
        if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits.front() == '0')
            continue;
        std::error_code fileError;
        if (it->is_regular_file(fileError)) numbers.push_back(std::stoll(digits));
    }
    // Directory iteration has no guaranteed order.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace vtl
