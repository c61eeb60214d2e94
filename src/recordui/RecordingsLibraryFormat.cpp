/*
 * Formats recording facts for display and checks the names of recordings. The functions share no
 * state and call one another nowhere; a caller pairs recordingNameProblem with
 * recordingNameProblemText to turn a refused name into a message. Odd numbers are caught before
 * they are cast to integers, so a NaN gives a plain fallback text or count.
 */
#include "recordui/RecordingsLibraryFormat.h"

#include "platform/foundation/Localization.h"
#include "recorder/format/RecordingFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace vtl {

// 3725.9 seconds becomes 3725 and reads "01:02:05". The two digits are a minimum width, so 100
// hours reads "100:00:00".
std::string recordingDisplayDuration(double seconds) {
    const std::uint64_t whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>((whole / 60) % 60),
                  static_cast<unsigned long long>(whole % 60));
    return text;
}

std::string recordingDisplaySize(Size size) {
    const auto truncated = [](double value) {
        // The bound keeps the cast within range; a side that is not finite or reaches a thousand
        // million shows as 0.
        return std::isfinite(value) && std::fabs(value) < 1e9 ? static_cast<long long>(value) : 0LL;
    };
    return std::to_string(truncated(size.width)) + " x " + std::to_string(truncated(size.height));
}

std::string recordingDisplayByteCount(std::int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // The value starts in KB, so unit 0 already means one division by 1000. KB is shown without
    // decimals and larger units with one: 12,345 bytes reads "12 KB" and 1,234,567 reads "1.2 MB".
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // Rounds first so 999,999 bytes reads "1 MB", not "1000 KB".
    while (unit < 5 && (unit == 0 ? std::round(value) : std::round(value * 10) / 10) >= 1000) {
        // The loop tests the value as it will be printed: 999,499 bytes stays "999 KB", while
        // 999,500 rounds to 1000 and moves on to "1.0 MB". The limit of 5 keeps the index inside
        // the units table.
        value /= 1000.0;
        ++unit;
    }
    char text[64];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

int recordingPreviewImageCount(Size size) {
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return 3;
    // A 1920 x 1080 picture gives 0.5625 × 4 = 2.25, so 3 images; a square one gives 4, and 1080 x
    // 1920 gives 8.
    const float ratio = static_cast<float>(size.height / size.width);
    const float scaled = std::ceil(ratio * 4.0f);
    // Written as a negated comparison so that an infinite ratio also ends here, before the cast to
    // int.
    if (!(scaled < 10.0f)) return 10;
    const int count = static_cast<int>(scaled);
    return count <= 0 ? 3 : count;
}

bool hasRecordingPackageExtension(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    const std::string wanted = "." + std::string(packageExtension);
    // Equal lengths let the loop index both strings by one counter. The cast to unsigned char is
    // needed because std::tolower is undefined for negative char values.
    if (extension.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(extension[i])) !=
            std::tolower(static_cast<unsigned char>(wanted[i])))
            return false;
    return true;
}

RecordingNameProblem recordingNameProblem(const std::string& name, const std::string& extension) {
    // The empty test must come first, because front() needs at least one character.
    if (name.empty()) return RecordingNameProblem::Empty;
    if (name.find('.') != std::string::npos || name.find('/') != std::string::npos || name.front() == '~')
        return RecordingNameProblem::IllegalCharacters;
    for (const unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return RecordingNameProblem::IllegalCharacters;
    // The file system's limit on one name.
    if (name.size() + extension.size() > 255) return RecordingNameProblem::TooLong;
    return RecordingNameProblem::None;
}

std::string recordingNameProblemText(RecordingNameProblem problem) {
    switch (problem) {
    case RecordingNameProblem::None:
        return {};
    case RecordingNameProblem::Empty:
        return localizedString("_RenameRecordingRecordWindowPopoverController_RenameFailedEmpty");
    case RecordingNameProblem::IllegalCharacters:
        return localizedString("_RenameRecordingRecordWindowPopoverController_RenameFailedIllegalCharacters");
    case RecordingNameProblem::TooLong:
        return localizedString("_RenameRecordingRecordWindowPopoverController_RenameFailedTooLong");
    }
    return {};
}

std::string fillLocalizedFormat(const std::string& format, std::initializer_list<std::string> values) {
    std::string out = format;
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t at = out.find("%@", from);
        if (at == std::string::npos) break;
        out.replace(at, 2, value);
        // The search resumes after the inserted text, so a "%@" inside a value is left as it is:
        // "%@ of %@" with "a%@" and "b" gives "a%@ of b". Surplus values are ignored and unfilled
        // placeholders stay.
        from = at + value.size();
    }
    return out;
}

} // namespace vtl
