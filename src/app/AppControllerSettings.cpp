/*
 * Turns the user's defaults, the chosen screen and the current state into what the recorder needs:
 * a package name and a filled RecordingSettings. Once the recorder has announced itself,
 * nameRecordingPackage must run before recordingSettings, because the settings copy the path it
 * chose. Naming also clears out the folder for recordings in progress, moving leftovers into the
 * library before a number is picked. Values read from the defaults are mostly range-checked or
 * given a fallback here, so an odd preference does not stop a recording.
 */
#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "recorder/format/RecordingFormat.h"

#include <cmath>
#include <ctime>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

namespace {
std::string packageFileName(const std::string& baseName, std::size_t counter) {
    return baseName + " " + std::to_string(counter) + "." + std::string(packageExtension);
}

// "<name> N.vistrelRecord" for the first N from (entries not starting with ".") + 1 that is free.
fs::path nextFreePackagePath(const fs::path& library, const std::string& baseName) {
    // The count is only a first guess that saves probing from 1. With three visible entries the
    // search starts at 4, and if "name 4" is taken, it goes on to 5.
    std::size_t visible = 0;
    std::error_code ec;
    for (fs::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec))
        if (!it->path().filename().string().starts_with(".")) ++visible;
    for (std::size_t n = visible + 1;; ++n) {
        fs::path candidate = library / packageFileName(baseName, n);
        // The status of the link itself is read, so a dangling symbolic link still counts as a
        // taken name.
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

// A leftover that holds recorded frames is worth keeping.
bool holdsFrames(const fs::path& package) {
    // file_size reports a failure as the largest possible value, which would pass the test for
    // more than 0. The final look at ec is what turns such a failure into "no frames".
    std::error_code ec;
    const fs::path frames = package / "vtldata";
    return fs::is_regular_file(frames, ec) && fs::file_size(frames, ec) > 0 && !ec;
}

bool flag(const UserDefaults& d, const char* key) {
    return d.boolForKey(key);
}
} // namespace

// Sets temporaryMovieName_ and movieName_ to the same numbered name in two folders, the one for
// recordings in progress and the library, both without the extension. Only the library is searched
// for a free number.
void AppController::nameRecordingPackage() {
    const fs::path library = storePath();
    const fs::path current = currentRecordingsFolder();
    std::error_code ec;
    fs::create_directories(current, ec);
    const std::string baseName = localized("_new_recording_name");
    // A crash leaves packages here: those with frames join the library, empty ones go.
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
        // Each leftover has its own error code. Sharing ec would let one failed move or removal
        // end the whole loop.
        std::error_code itemError;
        if (holdsFrames(it->path())) {
            fs::rename(it->path(), nextFreePackagePath(library, baseName), itemError);
            if (!itemError) continue;
            logMessage("A leftover recording cannot be moved into the library: " + it->path().string());
            // A package with frames that cannot be moved stays where it is, so the removal below
            // must not be reached for it.
            continue;
        }
        fs::remove_all(it->path(), itemError);
    }
    // Chosen after the leftovers have moved, since each of them may have taken a number in the
    // library.
    const fs::path chosen = nextFreePackagePath(library, baseName);
    const std::string base = chosen.stem().string();
    temporaryMovieName_ = (current / base).string();
    movieName_ = (library / base).string();
    if (Status stored = s_.defaults->set(app_defaults::lastRecordingName, chosen.string()); !stored)
        logMessage("The recording's name cannot be kept: " + stored.error());
}

// Gives the recording limit in seconds, or 0 when the limit is off or the stored value is missing
// or unusable. The limit is kept as a date of which only the time of day counts: 01:30:15 local
// time gives 3600 + 1800 + 15 = 5415. armHintTimer relies on the 0 to set no timer.
double AppController::maximumDurationSeconds() const {
    const UserDefaults& d = *s_.defaults;
    if (!d.boolForKey(app_defaults::enableRecordDuration)) return 0;
    std::optional<PropertyList> stored = d.objectForKey(app_defaults::recordDuration);
    if (!stored) return 0;
    std::optional<PlistDate> date = stored->dateValue();
    if (!date || !std::isfinite(date->secondsSince2001)) return 0;
    // The hour, minute and second of the stored date in the user's time zone.
    const std::time_t unixTime = static_cast<std::time_t>(std::floor(date->secondsSince2001)) + 978307200;
    std::tm parts{};
    if (!localtime_r(&unixTime, &parts)) return 0;
    return parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec;
}

// Builds the settings from the defaults and from the state that the start methods left behind:
// state_, captureRect_, recordedWindowNumber_ and showRecordAreaWhileRecording_. The caller keeps
// the result in sentSettings_, which later tells which package to remove after a cancel.
RecordingSettings AppController::recordingSettings(int screenIndex) {
    const UserDefaults& d = *s_.defaults;
    RecordingSettings r;
    r.recordMouse = flag(d, "captureMousePointer");
    r.showISightOnSecondaryMonitor = flag(d, "displayISightOnSecondaryScreen");
    const std::string camera = d.stringForKey("captureDeviceUniqueID").value_or(std::string());
    // Without a stored camera ID the camera is left out, even when its option is on.
    r.recordISight = flag(d, "iSightCapture") && !camera.empty();
    if (r.recordISight) r.cameraDeviceUniqueID = camera;
    r.hideDesktop = flag(d, "hideDesktopBackground");
    r.hideDesktopIcons = flag(d, "hideDesktopIcons");
    r.suppressScreensaver = flag(d, "suppressIdling");

    const std::vector<Rect> screens = s_.shell->screenFrames();
    // An index beyond the attached screens gives an empty rectangle instead of a read past the end
    // of the list.
    const Rect screen = static_cast<std::size_t>(screenIndex) < screens.size()
                            ? screens[static_cast<std::size_t>(screenIndex)]
                            : Rect{};
    if (state_ == VistrelState::FullScreen) {
        r.recordRect = screen;
    } else {
        r.recordRect = captureRect_;
        // captureRect_ measures y from the top of the screen, recordRect from the bottom. On a
        // screen 1080 high, an area 300 high at y 100 ends up at 1080 - 100 - 300 = 680.
        r.recordRect.origin.y = screen.size.height - captureRect_.origin.y - captureRect_.size.height;
        // The rectangle is relative to its own screen until here. For a screen other than the
        // first, that screen's origin moves it into the space shared by all screens.
        if (screenIndex != 0) {
            r.recordRect.origin.x += screen.origin.x;
            r.recordRect.origin.y += screen.origin.y;
        }
    }
    const double frameRate = d.doubleForKey("maximumRecordingFrameRate");
    // NaN and infinity must be caught before the cast to int, so they give 60. Finite values are
    // clamped: 0 becomes 1 and 500 becomes 240.
    r.frameRate = std::isfinite(frameRate) ? static_cast<int>(std::clamp(frameRate, 1.0, 240.0)) : 60;
    switch (state_) {
    case VistrelState::FixedArea:
        r.recordMode = RecordMode::Area;
        break;
    case VistrelState::IOSDevice:
        r.recordMode = RecordMode::IOSDevice;
        break;
    case VistrelState::SingleWindow:
        r.recordMode = RecordMode::Window;
        break;
    default:
        r.recordMode = RecordMode::FullScreen;
        break;
    }
    r.recordTimeoutSeconds = maximumDurationSeconds();
    r.restartGUIApp = stealthRecording();
    // With restartGUIApp set, the app quits as soon as the recorder has accepted the start, so
    // nobody is left here to move the package. It is then written straight into the library.
    r.path = r.restartGUIApp ? movieName_ : temporaryMovieName_;

    // The fallback serves both a missing entry and one whose data cannot be decoded.
    auto color = [&d](const char* key, ArchivedColor fallback) {
        std::optional<PlistBytes> data = d.dataForKey(key);
        return data ? colorFromDefaultData(*data).value_or(fallback) : fallback;
    };
    MouseVisualization mouse;
    mouse.setDuration(d.doubleForKey("mouseClickDuration"));
    mouse.setSize(static_cast<float>(d.doubleForKey("mouseClickSize")));
    mouse.setStrength(static_cast<std::int32_t>(std::clamp(d.doubleForKey("mouseClickStrength"), -1e6, 1e6)));
    mouse.setLeftClickColor(color("mouseColorLeft", ArchivedColor{0, 0, 1, 1}));
    mouse.setRightClickColor(color("mouseColorRight", ArchivedColor{1, 0, 0, 1}));
    mouse.setFilled(flag(d, "mouseClickFilled"));
    std::optional<PlistBytes> font = d.dataForKey("mouseFont");
    mouse.setClickFont(font ? fontFromDefaultData(*font).value_or(ArchivedFont{"Helvetica", 14})
                            : ArchivedFont{"Helvetica", 14});
    mouse.setClickFontColor(color("mouseLabelColor", ArchivedColor{0, 0, 0, 1}));
    mouse.setShowButtonName(flag(d, "visualizeButtonLabels"));
    mouse.setShowClickCount(flag(d, "showClickCount"));
    mouse.setShowMouseWheel(flag(d, "showMouseWheel"));
    mouse.setVisualizesClicks(flag(d, "visualizeMouseClicks"));
    mouse.setVisualizeMouseCursor(flag(d, "captureMousePointer"));
    // A failed archive is only logged. The recording goes on with mouseVisualization left at its
    // default.
    if (Result<PlistBytes> archived = mouse.archivedData())
        r.mouseVisualization = std::move(archived.value());
    else
        logMessage("The mouse visualization cannot be archived: " + archived.error());

    r.desktopFillColor = d.dataForKey("desktopBackgroundColor").value_or(colorDefaultData(0, 0, 0, 1));
    r.windowNumber = state_ == VistrelState::SingleWindow ? static_cast<int>(recordedWindowNumber_) : 0;
    r.showRecordAreaWhileRecording = showRecordAreaWhileRecording_;
    r.recordScreenIndex = screenIndex;
    // Checked before the cast, so that a number without a matching mode, such as 3 or -1, becomes
    // Nothing.
    const std::int64_t displayMode = d.integerForKey("recorderDisplayMode");
    r.recorderDisplayMode = displayMode >= 0 && displayMode <= 2
                                ? static_cast<RecorderDisplayMode>(displayMode)
                                : RecorderDisplayMode::Nothing;
    r.showStatusItem = flag(d, "showStatusItem");
    r.recordQuality = static_cast<RecordQuality>(d.integerForKey("recordQuality"));
    // The default holds a name relative to the support folder. Without one, both the image path
    // and the stretch mode keep their initial values.
    if (std::optional<std::string> image = d.stringForKey("desktopBackgroundImage");
        image && !image->empty()) {
        r.desktopBackgroundImage = (s_.supportFolder / "DesktopBackgound" / *image).string();
        r.desktopImageStretchMode = static_cast<int>(d.integerForKey("desktopImageStretchMode"));
    }
    if (std::optional<PlistArray> devices = d.arrayForKey("persistentIDDictionatiesOfAudioDevicesToRecord")) {
        for (const PropertyList& device : *devices) {
            const PropertyList* uid = device.get(settings_keys::persistentUIDKey);
            const PropertyList* stream = device.get(settings_keys::audioStreamIDKey);
            // A device without a textual UID cannot be identified and is skipped, while the others
            // are still recorded. A missing stream ID counts as 0.
            if (!uid || !uid->stringValue()) continue;
            const std::int64_t streamID = stream && stream->integerValue() ? *stream->integerValue() : 0;
            r.audioDevicesToRecord.push_back(
                {*uid->stringValue(),
                 static_cast<std::uint32_t>(std::clamp<std::int64_t>(streamID, 0, 0xffffffff))});
        }
    }
    r.buttonNames = PropertyList::dictionary(
        {{"Left", localized("Left")}, {"Right", localized("Right")}, {"Middle", localized("Middle")}});
    r.compressedRecording = flag(d, "recordUsingCompression");
    r.hotkeys = s_.shell->recordingHotKeys();
    // Needed only when the recorder has to start the app again at the end.
    if (r.restartGUIApp) r.GUIAppPath = s_.shell->applicationPath();
    return r;
}

} // namespace vtl
