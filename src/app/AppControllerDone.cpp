/*
 * Takes a recording from its reported end to an open composition. The report puts the state back
 * to idle, feeds the statistics, moves the package from its temporary path to its final one and
 * opens whichever of the two holds it. A second way in opens the last recording named in the
 * stored settings, with its statistics read from a side file. Both ways share the statistics and
 * the opening step; the report also clears the movie names and completes a quit that was waiting
 * for it.
 */
#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "document/UsageStatistics.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "recorder/format/RecordingFormat.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

namespace {
std::string withPackageExtension(const std::string& base) {
    return base + "." + std::string(packageExtension);
}

// A small property-list file, refused when it is large or not a dictionary.
std::optional<PropertyList> readInfoDictionary(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // A file of exactly 1048576 bytes is still read, one byte more is refused, and so is a file
    // whose size cannot be had, such as a missing one.
    if (ec || size > 1 << 20) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const PlistBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<PropertyList> parsed = PropertyList::fromBytes(std::span<const std::uint8_t>(bytes));
    if (!parsed || !parsed.value().isDictionary()) return std::nullopt;
    return std::move(parsed.value());
}
} // namespace

void AppController::recordDoneWithInfo(const std::optional<PropertyList>& info) {
    // A second report of the same end.
    if (state_ == VistrelState::Idle) return;
    cancelTimer(lostRecorderTimer_);
    // The time limit of a waiting quit is lifted here; the short timer at the end takes over.
    cancelTimer(deferredQuitTimer_);
    setIdle(true);
    takeRecordingStats(info);
    // Taken from the settings that were sent, because the stored preference can have changed since
    // the start.
    const bool stealth = sentSettings_ && sentSettings_->restartGUIApp;
    const std::string finalPath = movieName_.empty() ? std::string() : withPackageExtension(movieName_);
    const std::string temporaryPath =
        temporaryMovieName_.empty() ? std::string() : withPackageExtension(temporaryMovieName_);
    std::string openPath = finalPath;
    std::error_code ec;
    if (!stealth && !temporaryPath.empty() && fs::exists(temporaryPath, ec)) {
        // A package already at the final path is not overwritten: the new one stays at its
        // temporary path and is opened from there, as it is when the rename fails.
        if (fs::exists(finalPath, ec)) {
            openPath = temporaryPath;
        } else {
            fs::rename(temporaryPath, finalPath, ec);
            if (ec) openPath = temporaryPath;
        }
        if (openPath == temporaryPath)
            s_.shell->showAlert(localized("Record_Error_Move_Title"), localized("Record_Error_Move_Message") +
                                                                          "\n" + temporaryPath + "\n" +
                                                                          finalPath);
    }
    if (!openPath.empty()) {
        if (fs::is_directory(openPath, ec)) {
            // The callback holds its own copy of the path, since the names are cleared before it
            // runs.
            s_.timers->after(0.1, [this, openPath] { createCompositionFromMovieAtPath(openPath); });
        } else if (info) {
            s_.shell->showAlert(localized("Record_Error_Missing_Title"), openPath);
        }
    }
    movieName_.clear();
    temporaryMovieName_.clear();
    quitOKEvenThoughRecording_ = false;
    // Due later than the 0.1 s opening above, so the composition gets its turn before the quit.
    if (deferredTermination_) s_.timers->after(0.5, [this] { terminateNow(); });
}

void AppController::createCompositionFromMovieAtPath(const std::string& path) {
    if (Status opened = s_.documents->openRecordingAsComposition(path); !opened)
        s_.shell->showAlert(localized("Record_Error_Open_Title"), opened.error());
}

void AppController::takeRecordingStats(const std::optional<PropertyList>& info) {
    if (!s_.statistics) return;
    if (s_.defaults->boolForKey(app_defaults::iSightCapture))
        s_.statistics->count("Recording_Finished_iSightEnabled");
    if (!info) return;
    const PropertyList* duration = info->get("RecordingDuration");
    const PropertyList* type = info->get("RecordingType");
    const PropertyList* size = info->get("RecordingSize");
    // Either all three values are usable or neither the size nor the duration is recorded.
    if (!duration || !type || !size || !duration->numberValue() || !type->integerValue() ||
        !size->stringValue() || size->stringValue()->empty())
        return;
    s_.statistics->count("Recording_Finished_" + *size->stringValue());
    static const char* const names[] = {"Fullscreen", "SingleWindow", "FixedArea"};
    const std::int64_t kind = *type->integerValue();
    // Kinds 0 to 2 index the table; any other number, such as 3 or -1, is filed under iOS and
    // never reaches the array.
    const std::string name = kind >= 0 && kind <= 2 ? names[kind] : "iOS";
    s_.statistics->average("Recording_Finished_Duration_" + name, *duration->numberValue());
}

void AppController::openLastRecording() {
    const std::optional<std::string> last = s_.defaults->stringForKey(app_defaults::lastRecordingName);
    if (!last || last->empty()) return;
    // The name comes from a stored setting and the request from the bus: only a package that
    // exists in the library is opened.
    std::error_code ec;
    const fs::path package(*last);
    const fs::path library = fs::weakly_canonical(storePath(), ec);
    // Resolving both folders lets a library reached through a symbolic link or ".." compare equal.
    // The parent must be the library itself, so a package one folder deeper is refused.
    const fs::path parent = fs::weakly_canonical(package.parent_path(), ec);
    if (package.extension() != "." + std::string(packageExtension) || parent != library ||
        !fs::is_directory(package, ec)) {
        logMessage("The last recording is not a package in the library: " + *last);
        return;
    }
    // The side file is taken before the composition opens, so whoever sees it open sees it gone.
    const fs::path infoFile = package.parent_path() / std::string(stealthRecordingInfoFileName);
    if (std::optional<PropertyList> info = readInfoDictionary(infoFile)) takeRecordingStats(info);
    // Removed even when it could not be read, so a later call does not count the same recording
    // again.
    fs::remove(infoFile, ec);
    createCompositionFromMovieAtPath(package.string());
}

} // namespace vtl
