#include "recorder/RecordingSettings.h"

#include "recorder/format/RecordingFormat.h"

#include <cmath>
#include <limits>

namespace vtl {

namespace keys = settings_keys;

namespace {

// Reads typed values from the dictionary, noting every value of the wrong type.
class Reader {
public:
    Reader(const PropertyList& dictionary, std::vector<std::string>& problems)
        : dictionary_(dictionary)
        , problems_(problems) {}

    void readInt(std::string_view key, int& out) {
        const PropertyList* value = dictionary_.get(key);
        if (!value) return;
        std::optional<double> number = value->numberValue();
        if (!number) {
            if (auto flag = value->boolValue()) number = *flag ? 1.0 : 0.0;
        }
        if (!number || !std::isfinite(*number) || *number < std::numeric_limits<int>::min() ||
            *number > std::numeric_limits<int>::max()) {
            wrongType(key, "an integer");
            return;
        }
        out = static_cast<int>(*number);
    }

    // An enumeration keeps the number as stored; whoever uses it judges it.
    template <class Enum> void readEnum(std::string_view key, Enum& out) {
        int number = static_cast<int>(out);
        readInt(key, number);
        out = static_cast<Enum>(number);
    }

    void readUInt32(std::string_view key, std::uint32_t& out, const PropertyList& from) {
        const PropertyList* value = from.get(key);
        if (!value) return;
        std::optional<std::int64_t> number = value->integerValue();
        if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) {
            wrongType(key, "an unsigned 32-bit integer");
            return;
        }
        out = static_cast<std::uint32_t>(*number);
    }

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

    void wrongType(std::string_view key, const char* expected) {
        problems_.push_back("The recording setting \"" + std::string(key) + "\" is not " + expected + ".");
    }

    const PropertyList& dictionary() const { return dictionary_; }

private:
    const PropertyList& dictionary_;
    std::vector<std::string>& problems_;
};

std::optional<HotKeyRecord> hotKeyFrom(const PropertyList* entry) {
    if (!entry || !entry->isDictionary()) return std::nullopt;
    std::optional<std::int64_t> keyCode = entry->integerForKey(keys::keyCodeKey);
    std::optional<std::int64_t> modifiers = entry->integerForKey(keys::modifiersKey);
    if (!keyCode || !modifiers || *keyCode < 0 || *modifiers < 0 || *keyCode > 0xffffffffLL ||
        *modifiers > 0xffffffffLL)
        return std::nullopt;
    return HotKeyRecord{static_cast<std::uint32_t>(*keyCode), static_cast<std::uint32_t>(*modifiers)};
}

PropertyList hotKeyEntry(const HotKeyRecord& key) {
    return PropertyList::dictionary({{std::string(keys::keyCodeKey), PropertyList(key.keyCode)},
                                     {std::string(keys::modifiersKey), PropertyList(key.modifiers)}});
}

} // namespace

PropertyList RecordingHotKeys::toPropertyList() const {
    PropertyList dictionary = PropertyList::dictionary();
    if (stop) dictionary.set(std::string(keys::hotkeyStop), hotKeyEntry(*stop));
    if (pauseResume) dictionary.set(std::string(keys::hotkeyPauseResume), hotKeyEntry(*pauseResume));
    return dictionary;
}

RecordingHotKeys RecordingHotKeys::fromPropertyList(const PropertyList& dictionary) {
    RecordingHotKeys hotKeys;
    hotKeys.stop = hotKeyFrom(dictionary.get(keys::hotkeyStop));
    hotKeys.pauseResume = hotKeyFrom(dictionary.get(keys::hotkeyPauseResume));
    return hotKeys;
}

PropertyList RecordingSettings::toDictionary() const {
    PropertyList d = PropertyList::dictionary();
    auto put = [&d](std::string_view key, PropertyList value) { d.set(std::string(key), std::move(value)); };
    auto putString = [&put](std::string_view key, const std::string& value) {
        if (!value.empty()) put(key, PropertyList(value));
    };
    auto putData = [&put](std::string_view key, const PlistBytes& value) {
        if (!value.empty()) put(key, PropertyList(value));
    };
    put(keys::recordModeKey, static_cast<int>(recordMode));
    put(keys::recordScreenIndexKey, recordScreenIndex);
    put(keys::recordRectKey, stringFromRect(recordRect));
    put(keys::recordMouseKey, recordMouse);
    put(keys::frameRateKey, frameRate);
    putData(keys::desktopFillColorKey, desktopFillColor);
    put(keys::recordTimeout, recordTimeoutSeconds);
    put(keys::recordQualityKey, static_cast<int>(recordQuality));
    put(keys::showRecordAreaWhileRecordingKey, showRecordAreaWhileRecording);
    put(keys::windowNumberKey, windowNumber);
    putString(keys::pathKey, path);
    putData(keys::mouseVisualizationKey, mouseVisualization);
    if (buttonNames.isDictionary()) put(keys::buttonNamesKey, buttonNames);
    putString(keys::iosDeviceID, iOSDeviceID);
    put(keys::iosPreviewAudioKey, iosPreviewAudio);
    put(keys::iosPreviewVideoKey, iosPreviewVideo);
    put(keys::recordISightKey, recordISight);
    putString(keys::cameraDeviceUniqueIDKey, cameraDeviceUniqueID);
    put(keys::showISightOnSecondaryMonitorKey, showISightOnSecondaryMonitor);
    put(keys::hideDesktopKey, hideDesktop);
    put(keys::hideDesktopIconsKey, hideDesktopIcons);
    putString(keys::desktopBackgroundImageKey, desktopBackgroundImage);
    put(keys::desktopImageStretchModeKey, desktopImageStretchMode);
    put(keys::suppressScreensaverKey, suppressScreensaver);
    put(keys::recorderDisplayModeKey, static_cast<int>(recorderDisplayMode));
    put(keys::showStatusItemKey, showStatusItem);
    PropertyList devices = PropertyList::array();
    for (const AudioDeviceToRecord& device : audioDevicesToRecord)
        devices.append(PropertyList::dictionary(
            {{std::string(keys::persistentUIDKey), PropertyList(device.persistentUID)},
             {std::string(keys::audioStreamIDKey), PropertyList(device.audioStreamID)}}));
    put(keys::audioDevicesToRecordKey, std::move(devices));
    put(keys::compressedRecordingKey, compressedRecording);
    put(keys::hotkeysKey, hotkeys.toPropertyList());
    put(keys::restartGUIAppKey, restartGUIApp);
    putString(keys::guiAppPath, GUIAppPath);
    return d;
}

RecordingSettings RecordingSettings::fromDictionary(const PropertyList& dictionary,
                                                    std::vector<std::string>& problems) {
    RecordingSettings s;
    if (!dictionary.isDictionary()) {
        problems.push_back("The recording settings are not a dictionary.");
        return s;
    }
    Reader r(dictionary, problems);
    r.readEnum(keys::recordModeKey, s.recordMode);
    r.readInt(keys::recordScreenIndexKey, s.recordScreenIndex);
    r.readRect(keys::recordRectKey, s.recordRect);
    r.readBool(keys::recordMouseKey, s.recordMouse);
    r.readInt(keys::frameRateKey, s.frameRate);
    r.readData(keys::desktopFillColorKey, s.desktopFillColor);
    r.readDouble(keys::recordTimeout, s.recordTimeoutSeconds);
    r.readEnum(keys::recordQualityKey, s.recordQuality);
    r.readBool(keys::showRecordAreaWhileRecordingKey, s.showRecordAreaWhileRecording);
    r.readInt(keys::windowNumberKey, s.windowNumber);
    r.readString(keys::pathKey, s.path);
    r.readData(keys::mouseVisualizationKey, s.mouseVisualization);
    if (const PropertyList* names = dictionary.get(keys::buttonNamesKey)) {
        if (names->isDictionary())
            s.buttonNames = *names;
        else
            r.wrongType(keys::buttonNamesKey, "a dictionary");
    }
    r.readString(keys::iosDeviceID, s.iOSDeviceID);
    r.readBool(keys::iosPreviewAudioKey, s.iosPreviewAudio);
    r.readBool(keys::iosPreviewVideoKey, s.iosPreviewVideo);
    r.readBool(keys::recordISightKey, s.recordISight);
    r.readString(keys::cameraDeviceUniqueIDKey, s.cameraDeviceUniqueID);
    r.readBool(keys::showISightOnSecondaryMonitorKey, s.showISightOnSecondaryMonitor);
    r.readBool(keys::hideDesktopKey, s.hideDesktop);
    r.readBool(keys::hideDesktopIconsKey, s.hideDesktopIcons);
    r.readString(keys::desktopBackgroundImageKey, s.desktopBackgroundImage);
    r.readInt(keys::desktopImageStretchModeKey, s.desktopImageStretchMode);
    r.readBool(keys::suppressScreensaverKey, s.suppressScreensaver);
    r.readEnum(keys::recorderDisplayModeKey, s.recorderDisplayMode);
    r.readBool(keys::showStatusItemKey, s.showStatusItem);
    if (const PropertyList* devices = dictionary.get(keys::audioDevicesToRecordKey)) {
        const PlistArray* list = devices->arrayValue();
        if (!list) r.wrongType(keys::audioDevicesToRecordKey, "an array");
        for (std::size_t i = 0; list && i < list->size(); ++i) {
            const PropertyList& entry = (*list)[i];
            const std::string* uid = entry.stringForKey(keys::persistentUIDKey);
            if (!uid) {
                problems.push_back("Audio device entry " + std::to_string(i) + " has no \"persistentUID\".");
                continue;
            }
            AudioDeviceToRecord device{*uid, 0};
            r.readUInt32(keys::audioStreamIDKey, device.audioStreamID, entry);
            s.audioDevicesToRecord.push_back(std::move(device));
        }
    }
    r.readBool(keys::compressedRecordingKey, s.compressedRecording);
    if (const PropertyList* hotkeys = dictionary.get(keys::hotkeysKey)) {
        if (hotkeys->isDictionary())
            s.hotkeys = RecordingHotKeys::fromPropertyList(*hotkeys);
        else
            r.wrongType(keys::hotkeysKey, "a dictionary");
    }
    r.readBool(keys::restartGUIAppKey, s.restartGUIApp);
    r.readString(keys::guiAppPath, s.GUIAppPath);
    return s;
}

std::string RecordingSettings::recordPath() const {
    return path + "." + std::string(packageExtension);
}

} // namespace vtl
