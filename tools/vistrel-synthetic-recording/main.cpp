// vistrel-synthetic-recording FOLDER [--seconds S] [--fps N] [--size WxH] [--quality Q]
// Writes a recording package from a synthetic screen through the real encode pipeline, so the
// package files can be examined or fed to the reader.

#include "recorder/format/RecordingFormat.h"
#include "recorder/synthetic/SyntheticRecording.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

// Turns the command line into one settings object, checks the target folder, hands both to
// writeSyntheticRecording and prints the totals it returns with the time taken. Each option's
// branch tests its value as part of its condition, so a missing or bad value falls down the chain
// to usage(). Argument errors return 2 before the disk is touched; a refused folder or a failed
// write returns 1.
constexpr const char* usageText =
    "usage: vistrel-synthetic-recording FOLDER [--seconds S] [--fps N] [--size WxH] [--quality Q]\n"
    "       [--moved-blocks] [--frame-number] [--threads N]\n"
    "  FOLDER   the package folder to create (its parent must exist)\n"
    "  S        recorded seconds (default 10)\n"
    "  N        frames per second, 2 or more (default 30)\n"
    "  WxH      picture size in pixels (default 1920x1080)\n"
    "  Q        record quality: 1 best, 2 normal, 3 smallest (default 2)\n"
    "  --frame-number  a block at the top-left codes each frame's number\n";

int usage() {
    std::fputs(usageText, stderr);
    return 2;
}

// Succeeds only if at least one character was read and none is left: "30" passes, "30fps" and ""
// don't. It lets "nan" and "inf" through, and the callers' range tests stop both, since every
// comparison with NaN is false and infinity exceeds each upper limit.
bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && end != text;
}

} // namespace

// Running out of memory on a large input is reported as any other failure is, never an abort.
int main(int argc, char** argv) try {
    vtl::SyntheticRecordingSettings settings;
    // Set explicitly, so that moved blocks appear only with --moved-blocks, whatever the settings'
    // own default is.
    settings.screen.movedBlocks = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(usageText, stdout);
            return 0;
        }
        // The value is looked at through i + 1 and skipped with ++i only once it has been
        // accepted.
        const bool hasValue = i + 1 < argc;
        double number = 0;
        if (arg == "--seconds" && hasValue && parseNumber(argv[i + 1], number) && number > 0 &&
            number < 86400) {
            settings.seconds = number;
            ++i;
        } else if (arg == "--fps" && hasValue && parseNumber(argv[i + 1], number) && number >= 2 &&
                   number <= 240) {
            // The fraction is cut off after the range test, so 29.97 is accepted and becomes 29.
            // The lower limit is a whole number, so the cut can't take the rate below 2.
            settings.framesPerSecond = static_cast<std::uint32_t>(number);
            ++i;
        } else if (arg == "--quality" && hasValue && parseNumber(argv[i + 1], number) && number >= 1 &&
                   number <= 3) {
            // Cut to a whole number in the same way: 2.9 selects quality 2. The range test keeps
            // the cast within 1 to 3.
            settings.recordQuality = static_cast<vtl::RecordQuality>(static_cast<int>(number));
            ++i;
        } else if (arg == "--threads" && hasValue && parseNumber(argv[i + 1], number) && number >= 1 &&
                   number <= 64) {
            settings.encodeThreads = static_cast<unsigned>(number);
            ++i;
        } else if (arg == "--size" && hasValue) {
            // The trailing %c is there to catch leftovers: "1280x720" fills two fields and passes,
            // "1280x720p" fills three and "1280" only one, so both are refused. Sides must lie
            // between 16 and 16384.
            unsigned w = 0, h = 0;
            char extra = 0;
            if (std::sscanf(argv[i + 1], "%ux%u%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 16384 ||
                h > 16384)
                return usage();
            settings.screen.width = w;
            settings.screen.height = h;
            ++i;
        } else if (arg == "--moved-blocks") {
            settings.screen.movedBlocks = true;
        } else if (arg == "--frame-number") {
            settings.screen.frameNumberBlock = true;
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            // Only the first plain argument is taken as the folder; a second one finds it filled
            // and ends in usage().
            folder = arg;
        } else if (arg.rfind("--", 0) == 0 && arg != "--seconds" && arg != "--fps" && arg != "--quality" &&
                   arg != "--threads" && arg != "--size") {
            // Options that take a value are excluded above, because they get here only with a
            // missing or bad value and aren't unknown.
            std::fprintf(stderr, "vistrel-synthetic-recording: unknown option %s\n", arg.c_str());
            return usage();
        } else {
            return usage();
        }
    }
    if (folder.empty()) return usage();
    // Writing into a folder that holds other things would mix a package into them.
    std::error_code error;
    // A folder that doesn't exist yet, an empty one, or one that already holds the meta file
    // passes. If the contents can't be listed, is_empty reports false, so the folder counts as
    // filled and needs the meta file to pass.
    if (std::filesystem::is_directory(folder, error) && !std::filesystem::is_empty(folder, error) &&
        !std::filesystem::is_regular_file(std::filesystem::path(folder) / vtl::metaFileName, error)) {
        std::fprintf(stderr,
                     "vistrel-synthetic-recording: %s holds other files and is not a recording package.\n",
                     folder.c_str());
        return 1;
    }

    // A steady clock keeps the measured time right even if the system time is changed during the
    // run.
    const auto start = std::chrono::steady_clock::now();
    const auto result = vtl::writeSyntheticRecording(folder, settings);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "vistrel-synthetic-recording: %s\n", result.error().c_str());
        return 1;
    }
    std::printf("%s: %llu frames (%llu key frames), %llu thumbnails, %.3f s, %llu bytes, written in %.2f s\n",
                folder.c_str(), static_cast<unsigned long long>(result->framesWritten),
                static_cast<unsigned long long>(result->keyFrames),
                static_cast<unsigned long long>(result->thumbnails), result->durationSeconds,
                static_cast<unsigned long long>(result->bytesWritten), elapsed);
    return 0;
} catch (const std::bad_alloc&) {
    // This handler belongs to main's function try block, where the locals of the body are already
    // destroyed, so the message uses only fixed text.
    std::fprintf(stderr, "vistrel-synthetic-recording: there is not enough memory for this input.\n");
    return 1;
}
