/*
 * Builds the small property lists that accompany a recording and writes them as XML. PauseTimes
 * keeps pauses and size changes in one list in order of arrival; an entry with a size is a size
 * change, and one with neither size nor duration is an open pause. The done info is only built
 * here, and the caller decides whether it goes to a file.
 */
#include "recorder/format/PackageSideFiles.h"

#include "recorder/format/RecordingFormat.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace vtl {

namespace {

// Cuts off the fraction, so 1919.9 gives 1919. Large values are capped because converting a double
// beyond the range of long long is undefined.
long long truncatedDimension(double value) {
    if (!(value > 0)) return 0; // negative, zero, NaN
    if (value > 9.0e18) return 9000000000000000000ll;
    return static_cast<long long>(value);
}

} // namespace

void PauseTimes::beginPause(double recordingTimeSeconds) {
    entries_.push_back({recordingTimeSeconds, {}, {}});
}

void PauseTimes::endPause(double durationSeconds) {
    // Searches from the newest entry and steps over size changes: after a pause at 5 s and a size
    // change, endPause(2) still closes the pause at 5 s. Without an open pause nothing changes.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (!it->sizePixels && !it->durationSeconds) {
            it->durationSeconds = durationSeconds;
            return;
        }
}

void PauseTimes::addSizeChange(double recordingTimeSeconds, Size sizePixels) {
    // The duration of 0 keeps the entry from being taken for an open pause.
    entries_.push_back({recordingTimeSeconds, 0.0, sizePixels});
}

bool PauseTimes::hasOpenPause() const {
    for (const Entry& entry : entries_)
        if (!entry.sizePixels && !entry.durationSeconds) return true;
    return false;
}

PropertyList PauseTimes::propertyList() const {
    PropertyList list = PropertyList::array();
    for (const Entry& entry : entries_) {
        if (!entry.sizePixels && !entry.durationSeconds) continue; // still open
        PropertyList item = PropertyList::dictionary();
        item.set(std::string(pauseTimeKey), entry.timeSeconds);
        item.set(std::string(pauseDurationKey), entry.durationSeconds.value_or(0.0));
        if (entry.sizePixels) item.set(std::string(pauseSizeKey), stringFromSize(*entry.sizePixels));
        list.append(std::move(item));
    }
    return list;
}

Status PauseTimes::writeToPackage(const std::string& packagePath) const {
    const PropertyList list = propertyList();
    // With no finished entry, no file is written and the call succeeds.
    if (list.count() == 0) return {};
    return list.writeToFile(std::filesystem::path(packagePath) / std::string(pauseTimesFileName),
                            PropertyListFormat::Xml);
}

Status writeIOSDeviceMeta(const std::string& packagePath, std::string_view deviceName) {
    PropertyList meta = PropertyList::dictionary();
    meta.set(std::string(deviceNameKey), std::string(deviceName));
    return meta.writeToFile(std::filesystem::path(packagePath) / std::string(iosDeviceMetaFileName),
                            PropertyListFormat::Xml);
}

// No size gives an empty text; 1920.7 by 1080 gives "RecordingSize_1920x1080".
std::string recordingSizeText(std::optional<Size> sizePixels) {
    if (!sizePixels) return {};
    return "RecordingSize_" + std::to_string(truncatedDimension(sizePixels->width)) + "x" +
           std::to_string(truncatedDimension(sizePixels->height));
}

PropertyList doneInfoDictionary(double durationSeconds, unsigned recordMode, std::optional<Size> sizePixels) {
    PropertyList info = PropertyList::dictionary();
    // An infinite or NaN duration is stored as 0.
    info.set(std::string(recordingDurationKey), std::isfinite(durationSeconds) ? durationSeconds : 0.0);
    info.set(std::string(recordingTypeKey), recordMode);
    info.set(std::string(recordingSizeKey), recordingSizeText(sizePixels));
    return info;
}

Status writeStealthRecordingInfo(const std::string& packagePath, const PropertyList& doneInfo) {
    std::filesystem::path package(packagePath);
    // "folder/take.vistrelRecord/" names the same package as without the slash.
    if (!package.has_filename()) package = package.parent_path();
    // The file lies beside the package, not in it: "folder/take.vistrelRecord" puts it in
    // "folder".
    const std::filesystem::path target = package.parent_path() / std::string(stealthRecordingInfoFileName);
    std::error_code ignored;
    // Removed first so that a failed write does not leave an earlier recording's result behind; a
    // file that was not there is no error.
    std::filesystem::remove(target, ignored);
    return doneInfo.writeToFile(target, PropertyListFormat::Xml);
}

} // namespace vtl
