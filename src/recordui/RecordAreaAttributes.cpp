/*
 * Keeps the recording area of one screen, with its aspect ratio, presets and the menus and table
 * cells that show them. The record_area functions check and convert stored or typed values; the
 * class holds the state. A change of the area is stored first, then brought onto the screen by
 * fit, and announced through the change handler last, so a listener reads finished values. Custom
 * ratios are known by tag, which is their row plus 2, and this numbering ties the menu, the
 * selection and the list together.
 */
#include "recordui/RecordAreaAttributes.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vtl {

namespace record_area {

const BuiltInPreset builtInPresets[11] = {
    {1, 320, 240},  {2, 640, 480}, {3, 1280, 800}, {4, 1680, 1050}, {5, 1920, 1200},  {6, 768, 576},
    {7, 1024, 576}, {8, 654, 480}, {9, 872, 480},  {10, 1280, 720}, {11, 1920, 1080},
};

std::int64_t typedFieldValue(std::int64_t typed) {
    // The smallest 64-bit value has no positive counterpart, so negating it would overflow; the
    // largest value stands in. A typed -640 is taken as 640, as far as the maximum allows.
    const std::int64_t magnitude = typed < 0 ? (typed == INT64_MIN ? INT64_MAX : -typed) : typed;
    return std::min<std::int64_t>(magnitude, maximumTypedValue);
}

// Modes other than 1 and 2, including 0, give no percentages.
std::optional<SafeAreaPercentages> safeAreaPercentages(std::int64_t mode) {
    if (mode == 1) return SafeAreaPercentages{Size{3.3, 3.5}, Size{6.7, 5.0}};
    if (mode == 2) return SafeAreaPercentages{Size{3.5, 3.5}, Size{10.0, 5.0}};
    return std::nullopt;
}

namespace {

std::string formattedRatioSide(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string result = text;
    // Zeros are stripped only after a point: 2.50 becomes 2.5 and 16.00 becomes 16. A huge number
    // cut off at 63 characters has no point, and its zeros must stay.
    if (result.find('.') != std::string::npos) {
        while (!result.empty() && result.back() == '0')
            result.pop_back();
        if (!result.empty() && result.back() == '.') result.pop_back();
    }
    // A tiny negative value such as -0.001 prints as -0.00 and is reduced to -0 by the stripping.
    if (result == "-0") result = "0";
    return result;
}

bool isUsableSide(double value) {
    return std::isfinite(value) && value > 0;
}

// Areas beyond any screen we could meet are as malformed as negative ones.
constexpr double largestStoredSide = 1e6;

} // namespace

std::string displayNameOfCustomAspectRatio(const CustomAspectRatio& ratio) {
    return formattedRatioSide(ratio.width) + ":" + formattedRatioSide(ratio.height);
}

// Both sides are narrowed to float before dividing, so two valid doubles can still give zero or
// infinity: 1 to 1e-60 divides by zero. Code that accepts a ratio must therefore test this result
// and not just the sides.
float ratioOfCustomAspectRatio(const CustomAspectRatio& ratio) {
    return static_cast<float>(ratio.width) / static_cast<float>(ratio.height);
}

std::string displayChooserTitle(const std::string& displayName, const std::string& description) {
    if (displayName.empty()) return description;
    return displayName + " (" + description + ")";
}

// Fills in the numbers by hand, so the format text cannot make a print function read arguments
// that were not passed. "%d x %d" with 1920 and 1200 gives "1920 x 1200". A sixth %d and other
// percent signs are copied as they are.
std::string monitorDescription(const std::string& format, const std::int64_t (&values)[5]) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && next < 5) {
            result += std::to_string(values[next++]);
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

std::optional<std::string> startStatisticsKey(int sourceIdentifier) {
    static const char* const sources[] = {"RecordWindow", "MenuItem", "HotKey"};
    // Checked before the subtraction below indexes the table: 1 to 3 map to entries 0 to 2, so 2
    // gives "Record_FixedArea_MenuItem".
    if (sourceIdentifier < 1 || sourceIdentifier > 3) return std::nullopt;
    return std::string("Record_FixedArea_") + sources[sourceIdentifier - 1];
}

// Reads stored presets in their order. An entry with a missing name, an unreadable rect or
// unusable numbers is dropped without losing the others; a missing list gives an empty one.
std::vector<RecordingPreset> presetsFromPlist(const PropertyList* stored) {
    std::vector<RecordingPreset> presets;
    const PlistArray* array = stored ? stored->arrayValue() : nullptr;
    if (!array) return presets;
    for (const PropertyList& entry : *array) {
        const std::string* name = entry.stringForKey("name");
        const std::string* rectText = entry.stringForKey("rect");
        if (!name || !rectText) continue;
        const std::optional<Rect> rect = parseRect(*rectText);
        if (!rect) continue;
        const Rect r = *rect;
        // The origin may be negative, because a preset saved without a position has -1, -1 there.
        // Width and height must be positive.
        if (!std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !isUsableSide(r.width()) ||
            !isUsableSide(r.height()) || r.width() > largestStoredSide || r.height() > largestStoredSide ||
            std::fabs(r.minX()) > largestStoredSide || std::fabs(r.minY()) > largestStoredSide)
            continue;
        presets.push_back(RecordingPreset{*name, r});
    }
    return presets;
}

std::vector<CustomAspectRatio> aspectRatiosFromPlist(const PropertyList* stored) {
    std::vector<CustomAspectRatio> ratios;
    const PlistArray* array = stored ? stored->arrayValue() : nullptr;
    if (!array) return ratios;
    for (const PropertyList& entry : *array) {
        const std::optional<double> width = entry.numberForKey("width");
        const std::optional<double> height = entry.numberForKey("height");
        if (!width || !height || !isUsableSide(*width) || !isUsableSide(*height)) continue;
        // A ratio whose float is not finite and positive would still give infinite sizes.
        const float ratio = ratioOfCustomAspectRatio(CustomAspectRatio{*width, *height});
        if (!std::isfinite(ratio) || !(ratio > 0)) continue;
        ratios.push_back(CustomAspectRatio{*width, *height});
    }
    return ratios;
}

// The rect is written with its origin even when that is -1, -1, so a preset without a position is
// still one after reading back.
PropertyList plistFromPresets(const std::vector<RecordingPreset>& presets) {
    PlistArray array;
    for (const RecordingPreset& preset : presets)
        array.push_back(PropertyList::dictionary(
            {{"name", PropertyList(preset.name)}, {"rect", PropertyList(stringFromRect(preset.rect))}}));
    return PropertyList(std::move(array));
}

PropertyList plistFromAspectRatios(const std::vector<CustomAspectRatio>& ratios) {
    PlistArray array;
    for (const CustomAspectRatio& ratio : ratios)
        array.push_back(PropertyList::dictionary(
            {{"width", PropertyList(ratio.width)}, {"height", PropertyList(ratio.height)}}));
    return PropertyList(std::move(array));
}

} // namespace record_area

namespace ra = record_area;

// Each screen side counts as at least 1, which keeps the upper bounds in fit positive.
RecordAreaAttributes::RecordAreaAttributes(Size screenSize)
    : screenWidth_(std::max<std::int64_t>(1, static_cast<std::int64_t>(screenSize.width)))
    , screenHeight_(std::max<std::int64_t>(1, static_cast<std::int64_t>(screenSize.height))) {
    fit(ra::minimumSide);
}

void RecordAreaAttributes::notify() {
    if (changed_) changed_();
}

bool RecordAreaAttributes::ratioApplies() const {
    return lockAspectRatio_ && aspectRatio_ != ra::manageRatiosTag;
}

// Tag 2 means row 0 of the custom ratios. A tag whose row does not exist falls back to 4:3, so the
// callers still get a usable ratio.
float RecordAreaAttributes::ratioOfSelectedAspectRatio() const {
    if (aspectRatio_ == ra::ratio16to9) return 16.0f / 9.0f;
    if (aspectRatio_ >= 2 && static_cast<std::size_t>(aspectRatio_ - 2) < customAspectRatios_.size())
        return ra::ratioOfCustomAspectRatio(customAspectRatios_[static_cast<std::size_t>(aspectRatio_ - 2)]);
    return 4.0f / 3.0f;
}

std::string RecordAreaAttributes::currentAspectRatioName() const {
    if (aspectRatio_ == ra::ratio16to9) return "16:9";
    if (aspectRatio_ >= 2 && static_cast<std::size_t>(aspectRatio_ - 2) < customAspectRatios_.size())
        return ra::displayNameOfCustomAspectRatio(
            customAspectRatios_[static_cast<std::size_t>(aspectRatio_ - 2)]);
    return "4:3";
}

// The two built-in ratios use exact fractions; a custom ratio is inverted in float arithmetic.
double RecordAreaAttributes::heightPerWidth() const {
    if (aspectRatio_ == ra::ratio16to9) return 0.5625;
    if (aspectRatio_ == ra::ratio4to3) return 0.75;
    return 1.0f / ratioOfSelectedAspectRatio();
}

// The width leads and the height follows, cut to whole points: 1000 at 16:9 gives 562.5 and so
// 562. The result may exceed the screen, so callers run fit afterwards.
void RecordAreaAttributes::setWidthKeepingRatio(std::int64_t width) {
    width_ = width;
    if (ratioApplies())
        height_ = static_cast<std::int64_t>(std::trunc(singlePrecision(double(width_) * heightPerWidth())));
}

// The counterpart with the height leading: 900 at 4:3 sets the width to 1200. Without a lock the
// width stays as it is.
void RecordAreaAttributes::setHeightKeepingRatio(std::int64_t height) {
    height_ = height;
    if (!ratioApplies()) return;
    double widthPerHeight = 1.3333333333333333;
    if (aspectRatio_ == ra::ratio16to9)
        widthPerHeight = 1.7777777777777777;
    else if (aspectRatio_ != ra::ratio4to3)
        widthPerHeight = ratioOfSelectedAspectRatio();
    width_ = static_cast<std::int64_t>(std::trunc(double(height_) * widthPerHeight));
}

// Shrinks a locked area by its ratio first, then limits the sides one by one. On a 1440 x 900
// screen a 4:3 area of 2000 x 1500 becomes 1440 x 1080 and then 1200 x 900.
void RecordAreaAttributes::fit(int minimumSide) {
    if (ratioApplies()) {
        if (width_ > screenWidth_) setWidthKeepingRatio(screenWidth_);
        if (height_ > screenHeight_) setHeightKeepingRatio(screenHeight_);
    }
    // On a screen smaller than the minimum the screen side becomes the lower bound; std::clamp
    // requires that the lower bound does not exceed the upper.
    const std::int64_t smallestWidth = std::min<std::int64_t>(minimumSide, screenWidth_);
    const std::int64_t smallestHeight = std::min<std::int64_t>(minimumSide, screenHeight_);
    width_ = std::clamp(width_, smallestWidth, screenWidth_);
    height_ = std::clamp(height_, smallestHeight, screenHeight_);
    // Position comes after size, because its upper bound needs a width and height that already fit
    // the screen.
    x_ = std::clamp<std::int64_t>(x_, 0, screenWidth_ - width_);
    y_ = std::clamp<std::int64_t>(y_, 0, screenHeight_ - height_);
}

namespace {

std::int64_t wholePoints(double value) {
    if (!std::isfinite(value)) return 0;
    // Limited before the cast, which is undefined for values outside the integer's range, and
    // small enough that later sums cannot overflow. Fractions are cut towards zero: 640.9 gives
    // 640.
    return static_cast<std::int64_t>(std::trunc(std::clamp(value, -1e9, 1e9)));
}

} // namespace

// Takes the rect as given. A locked ratio is not imposed on it here, except where fit has to
// shrink the area.
void RecordAreaAttributes::setRecordRect(const Rect& rect, int minimumSide) {
    x_ = wholePoints(rect.minX());
    y_ = wholePoints(rect.minY());
    width_ = wholePoints(rect.width());
    height_ = wholePoints(rect.height());
    fit(minimumSide);
    notify();
}

// Limits the edited value against the other, unchanged values: with x at 100 on a 1440 wide
// screen, a typed width of 2000 becomes 1340. A locked ratio may then push the other side off the
// screen, which the closing fit corrects.
void RecordAreaAttributes::endEditing(RecordAreaField field, std::int64_t value) {
    switch (field) {
    case RecordAreaField::Width:
        if (value < ra::minimumSide)
            value = ra::minimumSide;
        else if (x_ + value > screenWidth_)
            value = screenWidth_ - x_;
        setWidthKeepingRatio(value);
        break;
    case RecordAreaField::Height:
        if (value < ra::minimumSide)
            value = ra::minimumSide;
        else if (y_ + value > screenHeight_)
            value = screenHeight_ - y_;
        setHeightKeepingRatio(value);
        break;
    case RecordAreaField::X:
        if (value < 0)
            value = 0;
        else if (value + width_ > screenWidth_)
            value = screenWidth_ - width_;
        x_ = value;
        break;
    case RecordAreaField::Y:
        if (value < 0)
            value = 0;
        else if (value + height_ > screenHeight_)
            value = screenHeight_ - height_;
        y_ = value;
        break;
    }
    fit(ra::minimumSide);
    notify();
}

// True means that the entry for managing ratios was picked and nothing changed, so the caller has
// to act on it. An unknown tag is logged and also answers false.
bool RecordAreaAttributes::setAspectRatio(std::int64_t type) {
    if (type == ra::manageRatiosTag) return true;
    if (type < 0 || (type >= 2 && static_cast<std::size_t>(type - 2) >= customAspectRatios_.size())) {
        logMessage("The area selection has no aspect ratio " + std::to_string(type) + ".");
        return false;
    }
    aspectRatio_ = type;
    // Setting the same lock again recomputes the height for the new ratio and sends the
    // notification.
    setLockAspectRatio(lockAspectRatio_);
    return false;
}

void RecordAreaAttributes::setLockAspectRatio(bool lock) {
    lockAspectRatio_ = lock;
    if (ratioApplies()) {
        std::int64_t newHeight =
            static_cast<std::int64_t>(std::trunc(singlePrecision(double(width_) * heightPerWidth())));
        // If the new height leaves the screen, a growing area is halved, while one that does not
        // grow moves to y = 0. On a 1440 x 900 screen, 1000 x 400 at y = 300 and 4:3 would need a
        // height of 750, so it becomes 500 x 375.
        if (x_ < 0 || y_ < 0 || x_ + width_ > screenWidth_ || y_ + newHeight > screenHeight_) {
            if (newHeight > height_) {
                width_ /= 2;
                newHeight /= 2;
            } else {
                y_ = 0;
            }
        }
        height_ = newHeight;
        // Halving may not be enough on a flat screen: the fit shrinks further keeping the ratio.
        fit(ra::minimumSide);
    }
    notify();
}

void RecordAreaAttributes::setActionTitleSafeDisplayMode(std::int64_t mode) {
    // An unknown mode is ignored, and without a change there is no notification.
    if (mode < 0 || mode > 2) return;
    safeMode_ = mode;
    notify();
}

void RecordAreaAttributes::setShowRecordAreaWhileRecording(bool show) {
    showRecordAreaWhileRecording_ = show;
    notify();
}

void RecordAreaAttributes::setPreset(std::int64_t tag) {
    // Tag 0 only frees the size for editing; the area itself stays.
    if (tag == 0) {
        allowsUserDefinedSize_ = true;
        notify();
        return;
    }
    for (const ra::BuiltInPreset& preset : ra::builtInPresets) {
        if (preset.tag != tag) continue;
        allowsUserDefinedSize_ = false;
        // Moves the area back just far enough for the preset: at x = 1000 on a 1440 wide screen,
        // 640 x 480 goes to x = 800. For a preset larger than the screen this turns negative, and
        // fit brings it back to 0.
        if (x_ + preset.width > screenWidth_) x_ = screenWidth_ - preset.width;
        if (y_ + preset.height > screenHeight_) y_ = screenHeight_ - preset.height;
        setWidthKeepingRatio(preset.width);
        // With a locked ratio the height has the last word: 1280 x 800 at 4:3 becomes 1066 x 800.
        setHeightKeepingRatio(preset.height);
        fit(ra::minimumSide);
        notify();
        return;
    }
    logMessage("The area selection has no preset " + std::to_string(tag) + ".");
}

void RecordAreaAttributes::setCustomPreset(const RecordingPreset& preset) {
    allowsUserDefinedSize_ = true;
    setWidthKeepingRatio(wholePoints(preset.rect.width()));
    setHeightKeepingRatio(wholePoints(preset.rect.height()));
    // Without a stored position the area stays where it is and moves only if the new size would
    // leave the screen.
    if (!preset.hasPosition()) {
        if (x_ + width_ > screenWidth_) x_ = screenWidth_ - width_;
        if (y_ + height_ > screenHeight_) y_ = screenHeight_ - height_;
    } else {
        if (preset.rect.minX() >= 0) x_ = wholePoints(preset.rect.minX());
        if (preset.rect.minY() >= 0) y_ = wholePoints(preset.rect.minY());
    }
    fit(ra::minimumSide);
    notify();
}

RecordingPreset RecordAreaAttributes::presetForSaving(const std::string& name, bool savePosition) const {
    RecordingPreset preset;
    preset.name = name.empty() ? ra::unnamedPresetName : name;
    // An origin of -1, -1 marks a preset without a position; setCustomPreset and presetCell rely
    // on the negative values.
    preset.rect = savePosition ? recordRect() : Rect(-1, -1, double(width_), double(height_));
    return preset;
}

std::vector<AreaMenuItem> RecordAreaAttributes::presetMenu() const {
    std::vector<AreaMenuItem> items;
    items.push_back(AreaMenuItem{false, {}, 0, true, -1});
    for (const ra::BuiltInPreset& preset : ra::builtInPresets) {
        // Strictly smaller on both sides: 1920 x 1200 is disabled on a screen of exactly that
        // size.
        const bool fits = screenWidth_ > preset.width && screenHeight_ > preset.height;
        items.push_back(AreaMenuItem{false,
                                     std::to_string(preset.width) + " x " + std::to_string(preset.height),
                                     preset.tag, fits, -1});
    }
    if (customSettings_.empty()) return items;
    items.push_back(AreaMenuItem{true, {}, 0, false, -1});
    const float width = roundedToFloat(double(screenWidth_));
    const float height = roundedToFloat(double(screenHeight_));
    for (std::size_t i = 0; i < customSettings_.size(); ++i) {
        const RecordingPreset& preset = customSettings_[i];
        double right = preset.rect.width(), top = preset.rect.height();
        // A positioned preset has to fit with its offset: x = 1000 and width 640 need a screen
        // wider than 1640.
        if (preset.hasPosition()) {
            right += preset.rect.minX();
            top += preset.rect.minY();
        }
        const bool fits = roundedToFloat(right) < width && roundedToFloat(top) < height;
        // Custom presets share one tag, so the last value, the row, tells them apart; other
        // entries carry -1.
        items.push_back(AreaMenuItem{false, preset.name, ra::customPresetTag, fits, static_cast<int>(i)});
    }
    return items;
}

// Like the other list edits below, this does not call the change handler; the result tells the
// caller whether the list changed.
bool RecordAreaAttributes::removeCustomSetting(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= customSettings_.size()) return false;
    customSettings_.erase(customSettings_.begin() + row);
    return true;
}

std::string RecordAreaAttributes::presetCell(int row, const std::string& column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= customSettings_.size()) return {};
    const RecordingPreset& preset = customSettings_[static_cast<std::size_t>(row)];
    char text[96];
    if (column == "name") return preset.name;
    if (column == "size") {
        std::snprintf(text, sizeof text, "%.0f x %.0f", preset.rect.width(), preset.rect.height());
        return text;
    }
    if (column == "position") {
        // A negative x stands for a preset saved without a position, which shows as an empty cell.
        if (preset.rect.minX() < 0) return {};
        std::snprintf(text, sizeof text, "%.0f, %.0f", preset.rect.minX(), preset.rect.minY());
        return text;
    }
    logMessage("unknown identifier");
    return {};
}

bool RecordAreaAttributes::setPresetName(int row, const std::string& name) {
    if (name.empty() || row < 0 || static_cast<std::size_t>(row) >= customSettings_.size()) return false;
    customSettings_[static_cast<std::size_t>(row)].name = name;
    return true;
}

std::vector<AreaMenuItem> RecordAreaAttributes::aspectRatioMenu() const {
    std::vector<AreaMenuItem> items = {
        AreaMenuItem{false, "4:3", ra::ratio4to3, true, -1},
        AreaMenuItem{false, "16:9", ra::ratio16to9, true, -1},
        AreaMenuItem{true, {}, 0, false, -1},
        AreaMenuItem{false, {}, ra::manageRatiosTag, true, -1},
    };
    // The tag is the row plus 2, the same numbering that setAspectRatio and
    // ratioOfSelectedAspectRatio use.
    for (std::size_t i = 0; i < customAspectRatios_.size(); ++i)
        items.push_back(AreaMenuItem{false, ra::displayNameOfCustomAspectRatio(customAspectRatios_[i]),
                                     static_cast<std::int64_t>(i) + 2, true, static_cast<int>(i)});
    return items;
}

bool RecordAreaAttributes::removeAspectRatio(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= customAspectRatios_.size()) return false;
    customAspectRatios_.erase(customAspectRatios_.begin() + row);
    // The chosen ratio may have been this one or moved up a row.
    if (aspectRatio_ >= 2 && static_cast<std::size_t>(aspectRatio_ - 2) >= customAspectRatios_.size())
        aspectRatio_ = ra::ratio4to3;
    return true;
}

std::optional<double> RecordAreaAttributes::aspectRatioCell(int row, const std::string& column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= customAspectRatios_.size()) return std::nullopt;
    const CustomAspectRatio& ratio = customAspectRatios_[static_cast<std::size_t>(row)];
    if (column == "width") return ratio.width;
    if (column == "height") return ratio.height;
    return std::nullopt;
}

bool RecordAreaAttributes::setAspectRatioCell(int row, const std::string& column, double value) {
    if (row < 0 || static_cast<std::size_t>(row) >= customAspectRatios_.size()) return false;
    if (!std::isfinite(value) || !(value > 0)) return false;
    // Edits a copy, so a refused value or an unknown column leaves the list untouched.
    CustomAspectRatio edited = customAspectRatios_[static_cast<std::size_t>(row)];
    if (column == "width")
        edited.width = value;
    else if (column == "height")
        edited.height = value;
    else
        return false;
    // Each side may be valid while their quotient in float is not, so the pair is tested before it
    // is stored.
    const float ratio = ra::ratioOfCustomAspectRatio(edited);
    if (!std::isfinite(ratio) || !(ratio > 0)) return false;
    customAspectRatios_[static_cast<std::size_t>(row)] = edited;
    return true;
}

// To be called once the list of ratios was edited: it selects the first custom ratio, or 4:3 when
// there is none, and applies it through the lock, which also notifies.
void RecordAreaAttributes::aspectRatiosManaged() {
    aspectRatio_ = customAspectRatios_.empty() ? ra::ratio4to3 : 2;
    setLockAspectRatio(lockAspectRatio_);
}

} // namespace vtl
