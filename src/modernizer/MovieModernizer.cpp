/*
 * Converts or copies a movie through a hidden work file next to the target, then renames that file
 * over the target. runMovieModernizer checks the command line and turns the outcome of
 * modernizeMovie into an exit status. The order of write, sync, rename and folder sync matters:
 * the target's name must not point to data that is not yet on disk.
 */
#include "modernizer/MovieModernizer.h"

#include "modernizer/LegacyCodecs.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/Log.h"
#include "platform/media/MovieTranscoder.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// A name in the target's folder, so the last step is a rename within one file system.
fs::path workFileBeside(const fs::path& target) {
    // The random tag keeps runs on the same target apart; "clip.mov" becomes
    // ".clip.mov.<digits>.modernizing".
    std::random_device random;
    const std::string tag = std::to_string(random()) + std::to_string(random());
    return target.parent_path() / ("." + target.filename().string() + "." + tag + ".modernizing");
}

bool namesSameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Also true for two different names of one existing file, such as a link. It fails when the
    // destination does not exist yet, and then the normalized paths are compared.
    if (fs::equivalent(a, b, error)) return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error) && !error;
}

Status writeWorkFile(const fs::path& source, const fs::path& work, bool convert) {
    if (convert) return MovieTranscoder::transcode(source.string(), work.string(), isLegacyTrack);
    std::error_code error;
    fs::copy_file(source, work, fs::copy_options::overwrite_existing, error);
    if (error) return fail("The movie " + source.string() + " cannot be copied: " + error.message() + ".");
    return {};
}

} // namespace

Status modernizeMovie(const std::string& source, const std::string& destination) {
    std::error_code error;
    if (!fs::is_regular_file(source, error)) return fail("The movie " + source + " does not exist.");
    const Result<bool> legacy = movieHasLegacyTracks(source);
    if (!legacy) return legacy.asFailure();
    const bool inPlace = namesSameFile(source, destination);
    // A modern movie needs nothing in place.
    if (inPlace && !*legacy) return {};

    fs::path target = fs::absolute(destination, error);
    if (error) return fail("The destination " + destination + " is not a usable path.");
    if (fs::is_directory(target, error)) return fail("The destination " + destination + " is a folder.");
    const fs::path work = workFileBeside(target);
    // Passes the failure through after removing the work file; an error of the removal is dropped
    // so that the first cause is reported. Every failure return from here to the rename must use
    // it, or the work file stays behind.
    auto discard = [&work](Status failure) {
        std::error_code ignored;
        fs::remove(work, ignored);
        return failure;
    };
    if (Status written = writeWorkFile(source, work, *legacy); !written) return discard(written);
    {
        // The content is synced before the rename, since a crash could otherwise leave the
        // target's name on an incomplete file.
        Result<FileHandle> file = FileHandle::open(work.string(), FileOpenMode::ReadWrite);
        if (!file) return discard(file.asFailure());
        if (Status synced = file->sync(); !synced) return discard(synced);
    }
    // In place the movie keeps who may read and write it.
    if (inPlace) fs::permissions(work, fs::status(source, error).permissions(), error);
    // Failing to carry the permissions over does not stop the run; from here only the rename's own
    // result counts.
    error.clear();
    fs::rename(work, target, error);
    if (error)
        return discard(
            fail("The movie " + target.string() + " cannot be replaced: " + error.message() + "."));
    // The target is already replaced at this point, so a failed folder sync is logged and not
    // returned as a failure.
    if (Status synced = FileHandle::syncDirectory(target.parent_path().string()); !synced)
        logMessage(synced.error());
    return {};
}

constexpr const char* movieModernizerUsage =
    "usage: vistrel-movie-modernizer SOURCE [DESTINATION]\n"
    "Converts a movie with legacy tracks into a modern one: to DESTINATION, or in place.\n"
    "Exit status: 0 converted, 1 the conversion failed, 2 no source or an unknown option.\n";

int runMovieModernizer(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        logMessage("wrong number of arguments!");
        return 2;
    }
    // Help is recognized only as the first argument; "a.mov --help" reaches the option check below
    // and ends with 2.
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        std::fputs(movieModernizerUsage, stdout);
        return 0;
    }
    // A movie whose name starts with "-" is named by a path ("./-name"); anything else is an option
    // this tool does not have, never a movie to convert.
    for (const std::string& argument : arguments) {
        // A lone "-" is not an option and passes as a file name.
        if (argument.size() > 1 && argument[0] == '-') {
            logMessage("unknown option " + argument + " (see --help).");
            return 2;
        }
    }
    const std::string& source = arguments[0];
    logMessage("Converting " + source);
    if (arguments.size() > 2)
        logMessage("Only the first argument is used; the other " + std::to_string(arguments.size() - 1) +
                   " are ignored.");
    // With three or more arguments the destination is ignored as well, so the source is converted
    // in place.
    const std::string& destination = arguments.size() == 2 ? arguments[1] : source;
    if (Status converted = modernizeMovie(source, destination); !converted) {
        logMessage("Modernization failed: " + converted.error());
        return 1;
    }
    return 0;
}

} // namespace vtl
