/*
 * Turns recording settings into a property list dictionary and reads such a dictionary back.
 * Writing goes through small put helpers. Reading starts from default settings and lets a Reader
 * overwrite one field at a time, so a field without a usable value stays as it was. A bad value
 * does not end the reading: complaints gather in the caller's list, in reading order, and the
 * remaining keys are still read. Both directions name their keys through the same constants, so a
 * new setting needs a line in toDictionary and one in fromDictionary.
 */
#include "recorder/RecordingSettings.h"

#include "recorder/format/RecordingFormat.h"

#include <cmath>
#include <limits>

namespace vtl {

namespace recording_keys = settings_keys;

namespace {

// Reads typed values from the dictionary, noting every value of the wrong type.
class Reader {
public:
    // Both arguments are kept as references, so the dictionary and the list must outlive the
    // reader; fromDictionary sees to that by keeping the reader local.
    Reader(const PropertyList& dictionary, std::vector<std::string>& problems)
        : dictionary_(dictionary)
        , problems_(problems) {}

    // Takes a finite number within the range of int and cuts its fraction off toward zero, so
    // 29.97 becomes 29. On a missing key or a refused value `out` is left untouched, which is how
    // the defaults survive; the other read methods follow the same rule.
    void readInt(std::string_view key, int& out) {
        const PropertyList* value = dictionary_.get(key);
        if (!value) return;
        std::optional<double> number = value->numberValue();
        if (!number) {
            // A stored boolean serves as an integer too: true reads as 1 and false as 0.
            if (auto flag = value->boolValue()) number = *flag ? 1.0 : 0.0;
        }
        // The range is tested on the double, because converting one outside the range of int is
        // undefined. NaN needs the isfinite test, since it compares false with both limits.
        if (!number || !std::isfinite(*number) || *number < std::numeric_limits<int>::min() ||
            *number > std::numeric_limits<int>::max()) {
            wrongType(key, "an integer");
            return;
        }
        out = static_cast<int>(*number);
    }

    // An enumeration keeps the number as stored; whoever uses it judges it.
    template <class Enum> void readEnum(std::string_view key, Enum& out) {
        // Seeded with the present value, so that a missing key or a refused number casts back to
        // the same enumerator. A number that names no enumerator, such as 7 for the record mode,
        // passes through.
        int number = static_cast<int>(out);
        readInt(key, number);
        out = static_cast<Enum>(number);
    }

    // The dictionary is a parameter here because the audio stream ID sits in a nested device
    // entry, not in the dictionary the reader was made for.
    void readUInt32(std::string_view key, std::uint32_t& out, const PropertyList& from) {
        const PropertyList* value = from.get(key);
        if (!value) return;
        std::optional<std::int64_t> number = value->integerValue();
        // Compared as a signed 64-bit number before narrowing: 4294967295 is the largest value
        // taken, and 4294967296 would otherwise wrap to 0.
        if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) {
            wrongType(key, "an unsigned 32-bit integer");
            return;
        }
        out = static_cast<std::uint32_t>(*number);
    }

    // Has no boolean fallback as readInt has, and refuses infinity and NaN.
    void readDouble(std::string_view key, double& out) {
        const PropertyList* value = dictionary_.get(key);
        if (!value) return;
        std::optional<double> number = value->numberValue();
        if (!number || !std::isfinite(*number)) {
            wrongType(key, "a number");
            return;
        }
        out = *number;
    }

    // A real boolean is tried first, then a number, where anything but zero means true: 2 reads as
    // true and 0 as false.
    void readBool(std::string_view key, bool& out) {
        const PropertyList* value = dictionary_.get(key);
        if (!value) return;
        if (auto flag = value->boolValue()) {
            out = *flag;
        } else if (auto number = value->numberValue()) {
            out = *number != 0;
        } else {
            wrongType(key, "a boolean");
        }
    }

    void readString(std::string_view key, std::string& out) {
        const PropertyList* value = dictionary_.get(key);
        if (!value) return;
        if (const std::string* text = value->stringValue())
            out = *text;
        else
            wrongType(key, "a string");
    }

    void readData(std::string_view key, PlistBytes& out) {
        const PropertyList* value = dictionary_.get(key);
        if (!value) return;
        if (const PlistBytes* bytes = value->dataValue())
            out = *bytes;
        else
            wrongType(key, "data");
    }

    // The rectangle is stored as text. Besides parsing, its origin and size must be finite, so no
    // NaN or infinity reaches the settings this way; a refused text leaves the whole rectangle as
    // it was, not just the bad part.
    void readRect(std::string_view key, Rect& out) {
        const PropertyList* value = dictionary_.get(key);
        if (!value) return;
        const std::string* text = value->stringValue();
        std::optional<Rect> rect = text ? parseRect(*text) : std::nullopt;
        if (!rect || !std::isfinite(rect->minX()) || !std::isfinite(rect->minY()) ||
            !std::isfinite(rect->width()) || !std::isfinite(rect->height())) {
            wrongType(key, "a rectangle \"{{x, y}, {w, h}}\"");
            return;
        }
        out = *rect;
    }

    // Public because fromDictionary reports the nested dictionaries and the device array through
    // it, which keeps the wording of all type complaints alike.
    void wrongType(std::string_view key, const char* expected) {
        problems_.push_back("The recording setting \"" + std::string(key) + "\" is not " + expected + ".");
    }

    const PropertyList& dictionary() const { return dictionary_; }

private:
    const PropertyList& dictionary_;
    std::vector<std::string>& problems_;
};

// A hot key needs both numbers: an entry with a key code but no modifiers gives nothing, not a key
// with modifiers 0.
std::optional<HotKeyRecord> hotKeyFrom(const PropertyList* entry) {
    if (!entry || !entry->isDictionary()) return std::nullopt;
    std::optional<std::int64_t> keyCode = entry->integerForKey(recording_keys::keyCodeKey);
    std::optional<std::int64_t> modifiers = entry->integerForKey(recording_keys::modifiersKey);
    // Both numbers must fit in 32 unsigned bits before the casts below, which would otherwise turn
    // a negative or larger number into some other key.
    if (!keyCode || !modifiers || *keyCode < 0 || *modifiers < 0 || *keyCode > 0xffffffffLL ||
        *modifiers > 0xffffffffLL)
        return std::nullopt;
    return HotKeyRecord{static_cast<std::uint32_t>(*keyCode), static_cast<std::uint32_t>(*modifiers)};
}

PropertyList hotKeyEntry(const HotKeyRecord& key) {
    return PropertyList::dictionary(
        {{std::string(recording_keys::keyCodeKey), PropertyList(key.keyCode)},
         {std::string(recording_keys::modifiersKey), PropertyList(key.modifiers)}});
}

} // namespace

// An unset key gets no entry, which fromPropertyList reads back as unset; with neither key set the
// result is an empty dictionary.
PropertyList RecordingHotKeys::toPropertyList() const {
    PropertyList dictionary = PropertyList::dictionary();
    if (stop) dictionary.set(std::string(recording_keys::hotkeyStop), hotKeyEntry(*stop));
    if (pauseResume)
        dictionary.set(std::string(recording_keys::hotkeyPauseResume), hotKeyEntry(*pauseResume));
    return dictionary;
}

// The two keys are judged separately, so a malformed stop entry does not cost the pause/resume
// key. There is no problem list here: a malformed entry is dropped without a message.
RecordingHotKeys RecordingHotKeys::fromPropertyList(const PropertyList& dictionary) {
    RecordingHotKeys hotKeys;
    hotKeys.stop = hotKeyFrom(dictionary.get(recording_keys::hotkeyStop));
    hotKeys.pauseResume = hotKeyFrom(dictionary.get(recording_keys::hotkeyPauseResume));
    return hotKeys;
}

PropertyList RecordingSettings::toDictionary() const {
    PropertyList d = PropertyList::dictionary();
    auto put = [&d](std::string_view key, PropertyList value) { d.set(std::string(key), std::move(value)); };
    // Leaving an empty string out loses nothing, because the reader keeps the default for a
    // missing key and that default is empty as well. The same holds for data.
    auto putString = [&put](std::string_view key, const std::string& value) {
        if (!value.empty()) put(key, PropertyList(value));
    };
    auto putData = [&put](std::string_view key, const PlistBytes& value) {
        if (!value.empty()) put(key, PropertyList(value));
    };
    // Enumerations go out as plain numbers, so one that names no mode makes the round trip
    // unchanged.
    put(recording_keys::recordModeKey, static_cast<int>(recordMode));
    put(recording_keys::recordScreenIndexKey, recordScreenIndex);
    put(recording_keys::recordRectKey, stringFromRect(recordRect));
    put(recording_keys::recordMouseKey, recordMouse);
    put(recording_keys::frameRateKey, frameRate);
    putData(recording_keys::desktopFillColorKey, desktopFillColor);
    put(recording_keys::recordTimeout, recordTimeoutSeconds);
    put(recording_keys::recordQualityKey, static_cast<int>(recordQuality));
    put(recording_keys::showRecordAreaWhileRecordingKey, showRecordAreaWhileRecording);
    put(recording_keys::windowNumberKey, windowNumber);
    putString(recording_keys::pathKey, path);
    putData(recording_keys::mouseVisualizationKey, mouseVisualization);
    // By default this is not a dictionary, and then the key is left out; written anyway, it would
    // come back as a wrong type.
    if (buttonNames.isDictionary()) put(recording_keys::buttonNamesKey, buttonNames);
    putString(recording_keys::iosDeviceID, iOSDeviceID);
    put(recording_keys::iosPreviewAudioKey, iosPreviewAudio);
    put(recording_keys::iosPreviewVideoKey, iosPreviewVideo);
    put(recording_keys::recordISightKey, recordISight);
    putString(recording_keys::cameraDeviceUniqueIDKey, cameraDeviceUniqueID);
    put(recording_keys::showISightOnSecondaryMonitorKey, showISightOnSecondaryMonitor);
    put(recording_keys::hideDesktopKey, hideDesktop);
    put(recording_keys::hideDesktopIconsKey, hideDesktopIcons);
    putString(recording_keys::desktopBackgroundImageKey, desktopBackgroundImage);
    put(recording_keys::desktopImageStretchModeKey, desktopImageStretchMode);
    put(recording_keys::suppressScreensaverKey, suppressScreensaver);
    put(recording_keys::recorderDisplayModeKey, static_cast<int>(recorderDisplayMode));
    put(recording_keys::showStatusItemKey, showStatusItem);
    // Unlike empty strings, an empty device list is still written, as an empty array.
    PropertyList devices = PropertyList::array();
    for (const AudioDeviceToRecord& device : audioDevicesToRecord)
        devices.append(PropertyList::dictionary(
            {{std::string(recording_keys::persistentUIDKey), PropertyList(device.persistentUID)},
             {std::string(recording_keys::audioStreamIDKey), PropertyList(device.audioStreamID)}}));
    put(recording_keys::audioDevicesToRecordKey, std::move(devices));
    put(recording_keys::compressedRecordingKey, compressedRecording);
    put(recording_keys::hotkeysKey, hotkeys.toPropertyList());
    put(recording_keys::restartGUIAppKey, restartGUIApp);
    putString(recording_keys::guiAppPath, GUIAppPath);
    return d;
}

RecordingSettings RecordingSettings::fromDictionary(const PropertyList& dictionary,
                                                    std::vector<std::string>& problems) {
    RecordingSettings s;
    if (!dictionary.isDictionary()) {
        problems.push_back("The recording settings are not a dictionary.");
        return s;
    }
    // From here on each missing or refused key leaves the member's default in `s`.
    Reader r(dictionary, problems);
    r.readEnum(recording_keys::recordModeKey, s.recordMode);
    r.readInt(recording_keys::recordScreenIndexKey, s.recordScreenIndex);
    r.readRect(recording_keys::recordRectKey, s.recordRect);
    r.readBool(recording_keys::recordMouseKey, s.recordMouse);
    r.readInt(recording_keys::frameRateKey, s.frameRate);
    r.readData(recording_keys::desktopFillColorKey, s.desktopFillColor);
    r.readDouble(recording_keys::recordTimeout, s.recordTimeoutSeconds);
    r.readEnum(recording_keys::recordQualityKey, s.recordQuality);
    r.readBool(recording_keys::showRecordAreaWhileRecordingKey, s.showRecordAreaWhileRecording);
    r.readInt(recording_keys::windowNumberKey, s.windowNumber);
    r.readString(recording_keys::pathKey, s.path);
    r.readData(recording_keys::mouseVisualizationKey, s.mouseVisualization);
    if (const PropertyList* names = dictionary.get(recording_keys::buttonNamesKey)) {
        // Taken over whole: the entries inside are not examined here.
        if (names->isDictionary())
            s.buttonNames = *names;
        else
            r.wrongType(recording_keys::buttonNamesKey, "a dictionary");
    }
    r.readString(recording_keys::iosDeviceID, s.iOSDeviceID);
    r.readBool(recording_keys::iosPreviewAudioKey, s.iosPreviewAudio);
    r.readBool(recording_keys::iosPreviewVideoKey, s.iosPreviewVideo);
    r.readBool(recording_keys::recordISightKey, s.recordISight);
    r.readString(recording_keys::cameraDeviceUniqueIDKey, s.cameraDeviceUniqueID);
    r.readBool(recording_keys::showISightOnSecondaryMonitorKey, s.showISightOnSecondaryMonitor);
    r.readBool(recording_keys::hideDesktopKey, s.hideDesktop);
    r.readBool(recording_keys::hideDesktopIconsKey, s.hideDesktopIcons);
    r.readString(recording_keys::desktopBackgroundImageKey, s.desktopBackgroundImage);
    r.readInt(recording_keys::desktopImageStretchModeKey, s.desktopImageStretchMode);
    r.readBool(recording_keys::suppressScreensaverKey, s.suppressScreensaver);
    r.readEnum(recording_keys::recorderDisplayModeKey, s.recorderDisplayMode);
    r.readBool(recording_keys::showStatusItemKey, s.showStatusItem);
    if (const PropertyList* devices = dictionary.get(recording_keys::audioDevicesToRecordKey)) {
        const PlistArray* list = devices->arrayValue();
        if (!list) r.wrongType(recording_keys::audioDevicesToRecordKey, "an array");
        // The test of `list` skips the loop when the value was no array; the complaint is already
        // noted and the device list stays empty.
        for (std::size_t i = 0; list && i < list->size(); ++i) {
            const PropertyList& entry = (*list)[i];
            const std::string* uid = entry.stringForKey(recording_keys::persistentUIDKey);
            if (!uid) {
                problems.push_back("Audio device entry " + std::to_string(i) + " has no \"persistentUID\".");
                // An entry without an identifier is skipped alone. The index in the message is the
                // position in the stored array, so it still fits after earlier entries were
                // skipped.
                continue;
            }
            // The stream ID starts at 0 and stays so if its key is missing or refused; the device
            // is recorded in the list all the same.
            AudioDeviceToRecord device{*uid, 0};
            r.readUInt32(recording_keys::audioStreamIDKey, device.audioStreamID, entry);
            s.audioDevicesToRecord.push_back(std::move(device));
        }
    }
    r.readBool(recording_keys::compressedRecordingKey, s.compressedRecording);
    if (const PropertyList* hotkeys = dictionary.get(recording_keys::hotkeysKey)) {
        // Only the outer shape is reported as a problem; fromPropertyList passes over bad entries
        // inside.
        if (hotkeys->isDictionary())
            s.hotkeys = RecordingHotKeys::fromPropertyList(*hotkeys);
        else
            r.wrongType(recording_keys::hotkeysKey, "a dictionary");
    }
    r.readBool(recording_keys::restartGUIAppKey, s.restartGUIApp);
    r.readString(recording_keys::guiAppPath, s.GUIAppPath);
    return s;
}

// The dot is added here, so `path` must come without one: "/tmp/demo" gives "/tmp/demo." followed
// by the extension.
std::string RecordingSettings::recordPath() const {
    return path + "." + std::string(packageExtension);
}

} // namespace vtl
