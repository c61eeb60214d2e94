#pragma once
// The area a fixed-area recording captures, as the area selection edits it: position and size in
// whole points on one screen (origin at its lower-left corner), the aspect ratio and its lock, the
// built-in or user preset in force, the safe-area mode, and the user's presets and ratios. Every
// change ends with the area inside the screen and no smaller than the minimum the change allows,
// so the recorder is never handed an area it refuses. Owned by the area selection window; main
// thread. Observers are told once per change, after it is complete.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

// A size the user saved, with or without a position (x = y = -1: size only).
struct RecordingPreset {
    std::string name;
    Rect rect;
    bool hasPosition() const { return !(rect.minX() == -1 && rect.minY() == -1); }
};

// A ratio of width to height the user added; both sides are finite and positive.
struct CustomAspectRatio {
    double width = 1;
    double height = 1;
};

// The percentages of the area's width and height that the safe-area bands take.
struct SafeAreaPercentages {
    Size actionSafe;
    Size titleSafe;
};

enum class RecordAreaField { X, Y, Width, Height };

// One item of the preset or ratio popup, as data; the views make menu items of them.
struct AreaMenuItem {
    bool isSeparator = false;
    std::string title; // empty for the built-in items, whose titles are localized by tag
    std::int64_t tag = 0;
    bool enabled = true;
    int customIndex = -1; // the user preset or ratio an item stands for
};

namespace record_area {

constexpr int minimumSide = 40;
constexpr int minimumDragSide = 32;
constexpr int maximumTypedValue = 4000;
constexpr std::int64_t ratio4to3 = 0;
constexpr std::int64_t ratio16to9 = 1;
constexpr std::int64_t manageRatiosTag = -2;
constexpr std::int64_t customPresetTag = 1000;
constexpr const char* unnamedPresetName = "Unnamed Preset";
constexpr const char* customPresetsKey = "CustomRecordingPresets";
constexpr const char* customAspectRatiosKey = "CustomAspectRatios";
constexpr const char* showRecordAreaWhileRecordingKey = "showRecordAreaWhileRecording";

struct BuiltInPreset {
    std::int64_t tag;
    int width;
    int height;
};
extern const BuiltInPreset builtInPresets[11];

// What a number field shows while the user types: the absolute value, at most 4000.
std::int64_t typedFieldValue(std::int64_t typed);

std::optional<SafeAreaPercentages> safeAreaPercentages(std::int64_t mode);

// "2.35:1", "16:10": each side with at most two fraction digits and no trailing zeros.
std::string displayNameOfCustomAspectRatio(const CustomAspectRatio& ratio);
float ratioOfCustomAspectRatio(const CustomAspectRatio& ratio);

// "<name> (<description>)", or the description alone for a display without a product name.
std::string displayChooserTitle(const std::string& displayName, const std::string& description);
// Fills the "%d" of `format` in order with the display's width, height, bits per pixel, x and y.
std::string monitorDescription(const std::string& format, const std::int64_t (&values)[5]);
// The statistics key of a start from the record window (1), the status menu (2) or a hot key
// (3); none for an unknown source.
std::optional<std::string> startStatisticsKey(int sourceIdentifier);

// The stored lists are outside data: entries that are not well-formed are skipped.
std::vector<RecordingPreset> presetsFromPlist(const PropertyList* stored);
std::vector<CustomAspectRatio> aspectRatiosFromPlist(const PropertyList* stored);
PropertyList plistFromPresets(const std::vector<RecordingPreset>& presets);
PropertyList plistFromAspectRatios(const std::vector<CustomAspectRatio>& ratios);

} // namespace record_area

class RecordAreaAttributes {
public:
    // `screenSize` in whole points; the area starts at 640 x 480 in the lower-left corner.
    explicit RecordAreaAttributes(Size screenSize);

    void setChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

    Size screenSize() const { return Size{double(screenWidth_), double(screenHeight_)}; }
    std::int64_t recordXPosition() const { return x_; }
    std::int64_t recordYPosition() const { return y_; }
    std::int64_t recordWidth() const { return width_; }
    std::int64_t recordHeight() const { return height_; }
    std::int64_t recordInverseXPosition() const { return screenWidth_ - (x_ + width_); }
    std::int64_t recordInverseYPosition() const { return screenHeight_ - (y_ + height_); }
    Rect recordRect() const { return Rect(double(x_), double(y_), double(width_), double(height_)); }
    std::int64_t aspectRatio() const { return aspectRatio_; }
    bool lockAspectRatio() const { return lockAspectRatio_; }
    bool allowsUserDefinedSize() const { return allowsUserDefinedSize_; }
    std::int64_t actionTitleSafeDisplayMode() const { return safeMode_; }
    bool showRecordAreaWhileRecording() const { return showRecordAreaWhileRecording_; }

    // Each side truncated to whole points, then fitted: a rectangle from the mouse may be as small
    // as the drag minimum, one from elsewhere no smaller than 40 x 40.
    void setRecordRect(const Rect& rect, int minimumSide = record_area::minimumSide);
    // The end of an edit in a number field.
    void endEditing(RecordAreaField field, std::int64_t value);
    // The ratio menu's choice. Answers true when the choice is the ratio manager, which the window
    // opens; the area then keeps its ratio.
    bool setAspectRatio(std::int64_t type);
    void setLockAspectRatio(bool lock);
    void setActionTitleSafeDisplayMode(std::int64_t mode);
    void setShowRecordAreaWhileRecording(bool show);

    // width / height of the chosen ratio, in single precision.
    float ratioOfSelectedAspectRatio() const;
    std::string currentAspectRatioName() const;

    // Presets: tag 0 allows any size again; tags 1 to 11 fix a built-in size.
    void setPreset(std::int64_t tag);
    void setCustomPreset(const RecordingPreset& preset);
    // The preset the save sheet makes of the current area.
    RecordingPreset presetForSaving(const std::string& name, bool savePosition) const;
    std::vector<AreaMenuItem> presetMenu() const;

    const std::vector<RecordingPreset>& customSettings() const { return customSettings_; }
    void setCustomSettings(std::vector<RecordingPreset> presets) { customSettings_ = std::move(presets); }
    void addCustomSetting(RecordingPreset preset) { customSettings_.push_back(std::move(preset)); }
    bool removeCustomSetting(int row);
    // The preset table: "name", "size" and "position" cells; the name is the only editable one and
    // may not be empty.
    std::string presetCell(int row, const std::string& column) const;
    bool setPresetName(int row, const std::string& name);

    const std::vector<CustomAspectRatio>& customAspectRatios() const { return customAspectRatios_; }
    void setCustomAspectRatios(std::vector<CustomAspectRatio> ratios) {
        customAspectRatios_ = std::move(ratios);
    }
    std::vector<AreaMenuItem> aspectRatioMenu() const;
    void addNewAspectRatio() { customAspectRatios_.push_back(CustomAspectRatio{}); }
    bool removeAspectRatio(int row);
    // The ratio table: "width" and "height" cells. A side that is not a finite positive number is
    // refused (it would make infinite sizes).
    std::optional<double> aspectRatioCell(int row, const std::string& column) const;
    bool setAspectRatioCell(int row, const std::string& column, double value);
    // Closing the manager selects the first user ratio, or 4:3 when there is none.
    void aspectRatiosManaged();

private:
    void setWidthKeepingRatio(std::int64_t width);
    void setHeightKeepingRatio(std::int64_t height);
    // Into the screen, at least `minimumSide` on each side; a locked ratio is kept while shrinking.
    void fit(int minimumSide);
    bool ratioApplies() const;
    double heightPerWidth() const;
    void notify();

    std::int64_t screenWidth_;
    std::int64_t screenHeight_;
    std::int64_t x_ = 0, y_ = 0, width_ = 640, height_ = 480;
    std::int64_t aspectRatio_ = record_area::ratio4to3;
    bool lockAspectRatio_ = false;
    bool allowsUserDefinedSize_ = true;
    std::int64_t safeMode_ = 0;
    bool showRecordAreaWhileRecording_ = false;
    std::vector<RecordingPreset> customSettings_;
    std::vector<CustomAspectRatio> customAspectRatios_;
    std::function<void()> changed_;
};

} // namespace vtl
