/*
 * Reads a composition file, a property list that names a generator, its inputs and its resources,
 * into a Composition, and converts input values to and from property lists. Loading goes from the
 * size-limited file bytes through loadFromBytes, which checks the format marker, generator, inputs
 * and resource names in turn and fails with a readable message at the first fault. Only a missing
 * sprite is tolerated. The input descriptions read there then govern values: whatever passes
 * through checkedValue comes out with the input's type and within its range.
 */
#include "platform/quartz/QuartzComposition.h"

#include "platform/foundation/FileHandle.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace vtl::quartz {

namespace {

constexpr const char* cometGenerator = "comet";
constexpr std::size_t maximumNameBytes = 255;
constexpr std::size_t maximumResources = 16;

// A name that stays inside the folder it is looked up in.
bool isPlainFileName(const std::string& name) {
    // The limit counts bytes, not characters, so a name with accented letters reaches it sooner.
    if (name.empty() || name.size() > maximumNameBytes) return false;
    if (name == "." || name == "..") return false;
    // Either kind of slash could lead to another folder, and a null byte would cut the path short
    // in system calls: "comet.png" passes, "../comet.png" does not.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// Reads red, green, blue and an optional alpha. Any other count, or an entry that is not a finite
// number, gives nullopt; the range is left to clampedColor.
std::optional<InputColor> colorFromList(const PropertyList& list) {
    const PlistArray* items = list.arrayValue();
    if (!items || (items->size() != 3 && items->size() != 4)) return std::nullopt;
    // Alpha keeps this 1 when the list has three entries, so [1, 0, 0] is opaque red.
    double components[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < items->size(); ++i) {
        const std::optional<double> number = (*items)[i].numberValue();
        if (!number || !std::isfinite(*number)) return std::nullopt;
        components[i] = *number;
    }
    return InputColor{components[0], components[1], components[2], components[3]};
}

// Brings each component into 0 to 1. The callers have already refused NaN, which std::clamp would
// let through.
InputColor clampedColor(InputColor color) {
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return InputColor{unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha)};
}

std::optional<InputType> inputTypeNamed(const std::string& name) {
    if (name == "number") return InputType::Number;
    if (name == "boolean") return InputType::Boolean;
    if (name == "color") return InputType::Color;
    return std::nullopt;
}

// Turns one entry of the inputs list into a description, or fails with a message that counts
// entries from 1, so index 0 is reported as "Input 1". Once it succeeds, the default value has the
// alternative that matches the type, and for numbers minimum <= default <= maximum; checkedValue
// relies on both.
Result<InputDescription> readInput(const PropertyList& item, std::size_t index) {
    const std::string where = "Input " + std::to_string(index + 1) + " of the composition ";
    if (!item.isDictionary()) return fail(where + "is not a dictionary.");
    InputDescription input;
    const std::string* key = item.stringForKey("key");
    if (!key || key->empty() || key->size() > maximumNameBytes) return fail(where + "has no key.");
    input.key = *key;
    const std::string* name = item.stringForKey("name");
    // The name is only for display, so a missing or overlong one falls back to the key instead of
    // failing the load.
    input.name = name && name->size() <= maximumNameBytes ? *name : *key;
    const std::string* typeName = item.stringForKey("type");
    const std::optional<InputType> type = typeName ? inputTypeNamed(*typeName) : std::nullopt;
    if (!type) return fail(where + "has a type other than number, boolean or color.");
    input.type = *type;
    const PropertyList* defaultValue = item.get("default");
    if (!defaultValue) return fail(where + "has no default value.");
    switch (input.type) {
    case InputType::Number: {
        const std::optional<double> value = defaultValue->numberValue();
        const std::optional<double> minimum = item.numberForKey("min");
        const std::optional<double> maximum = item.numberForKey("max");
        // Checked for being finite before the comparisons below: each comparison with NaN is
        // false, so a NaN would pass the range test.
        if (!value || !minimum || !maximum || !std::isfinite(*value) || !std::isfinite(*minimum) ||
            !std::isfinite(*maximum))
            return fail(where + "needs finite numbers for its default, minimum and maximum.");
        // Also makes sure that minimum <= maximum, which std::clamp in checkedValue requires.
        // Equal bounds are allowed and fix the input to one value.
        if (*minimum > *maximum || *value < *minimum || *value > *maximum)
            return fail(where + "has a default outside its range.");
        input.defaultValue = *value;
        input.minimum = *minimum;
        input.maximum = *maximum;
        break;
    }
    case InputType::Boolean: {
        const std::optional<bool> value = defaultValue->boolValue();
        if (!value) return fail(where + "needs a true or false default.");
        input.defaultValue = *value;
        break;
    }
    case InputType::Color: {
        const std::optional<InputColor> value = colorFromList(*defaultValue);
        if (!value) return fail(where + "needs three or four numbers for its default colour.");
        // Unlike a number outside its range, a colour component outside 0 to 1 is pulled in and
        // not refused: 1.5 becomes 1.
        input.defaultValue = clampedColor(*value);
        break;
    }
    }
    return input;
}

// The sprite is optional: a comet without one is drawn as dots.
BitmapRef loadSprite(const std::filesystem::path& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    // The size is checked before the buffer is allocated, so a huge file costs no memory. Pictures
    // may be eight times as large as a composition file.
    if (error || bytes > Composition::maximumFileBytes * 8) return nullptr;
    std::ifstream stream(path, std::ios::binary);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    // A file that has shrunk since its size was taken gives a short read, which counts as a
    // failure.
    if (!stream.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        return nullptr;
    std::shared_ptr<Bitmap> bitmap = Bitmap::fromDataWithFormat(data, "PNG");
    // Checked apart from the file size, because a small PNG can unpack to a very large picture.
    if (!bitmap || bitmap->width() > Composition::maximumSpritePixels ||
        bitmap->height() > Composition::maximumSpritePixels)
        return nullptr;
    return bitmap;
}

} // namespace

namespace {

Result<std::vector<std::uint8_t>> compositionFileBytes(const std::filesystem::path& path) {
    std::error_code error;
    // Asking for the size first lets a file that is too large get its own message and not the
    // general one about reading.
    const auto bytes = std::filesystem::file_size(path, error);
    if (error) return fail("The composition file " + path.filename().string() + " cannot be read.");
    if (bytes > Composition::maximumFileBytes) return fail("The composition file is larger than 1 MiB.");
    // Through the file handle: a file another program holds (a save reads the one in its package)
    // is waited for as any read of it is, and the wait can be given up.
    Result<std::vector<std::uint8_t>> data =
        FileHandle::readWholeFile(path.string(), Composition::maximumFileBytes);
    if (!data) return fail("The composition file " + path.filename().string() + " cannot be read.");
    return data;
}

} // namespace

// The file's own folder is passed on, as resources are looked up beside the composition.
Result<CompositionRef> Composition::load(const std::filesystem::path& path) {
    Result<std::vector<std::uint8_t>> data = compositionFileBytes(path);
    if (!data) return data.asFailure();
    return loadFromBytes(data.value(), path.parent_path());
}

// Lists the resource names through the same checks as a full load, so a file that load refuses for
// its content is refused here too.
Result<std::vector<std::string>> Composition::resourcesOfFile(const std::filesystem::path& path) {
    Result<std::vector<std::uint8_t>> data = compositionFileBytes(path);
    if (!data) return data.asFailure();
    // No folder: the names alone, nothing beside the file is read.
    Result<CompositionRef> read = loadFromBytes(data.value(), {});
    if (!read) return read.asFailure();
    return read.value()->resources();
}

// Parses and checks a composition held in memory. An empty folder means that no sprite is looked
// for, while the resource names are still checked and kept. Each failure returns before a
// CompositionRef exists, so callers never see a half-read composition.
Result<CompositionRef> Composition::loadFromBytes(std::span<const std::uint8_t> bytes,
                                                  const std::filesystem::path& folder) {
    // Repeated here because bytes can also arrive without passing through compositionFileBytes.
    if (bytes.size() > maximumFileBytes) return fail("The composition file is larger than 1 MiB.");
    static constexpr std::string_view binaryMagic = "bplist";
    // The length test comes first, since std::equal would otherwise read past the end of a shorter
    // input. Binary property lists begin with these six letters, so they are turned away before
    // any parsing.
    if (bytes.size() >= binaryMagic.size() &&
        std::equal(binaryMagic.begin(), binaryMagic.end(), bytes.begin()))
        return fail("The file is a composition of another program; only Vistrel compositions can be played.");
    Result<PropertyList> read = PropertyList::fromBytes(bytes);
    if (!read) return fail("The file is not a Vistrel composition.");
    const PropertyList& root = *read;
    const std::optional<std::int64_t> version = root.integerForKey("VistrelComposition");
    if (!root.isDictionary() || !version || *version < 1)
        return fail("The file is not a Vistrel composition.");
    // Tested before the generator and inputs, so a file in a later format is reported as such and
    // not as having an unknown generator.
    if (*version > currentVersion)
        return fail("The composition was made by a newer version of Vistrel (format " +
                    std::to_string(*version) + ").");
    const std::string* generator = root.stringForKey("generator");
    if (!generator) return fail("The composition names no generator.");
    if (*generator != cometGenerator) {
        // Keeps the message short: a generator name of 200 bytes is shown whole, one of 300 bytes
        // is cut to its first 40.
        const std::string shown =
            generator->size() <= maximumNameBytes ? *generator : generator->substr(0, 40);
        return fail("The composition's generator \"" + shown + "\" is unknown.");
    }

    std::shared_ptr<Composition> composition(new Composition());
    composition->generator_ = *generator;
    if (const PropertyList* inputs = root.get("inputs")) {
        const PlistArray* items = inputs->arrayValue();
        if (!items) return fail("The composition's inputs are not a list.");
        if (items->size() > maximumInputs) return fail("The composition has too many inputs.");
        std::set<std::string> keys;
        for (std::size_t i = 0; i < items->size(); ++i) {
            Result<InputDescription> input = readInput((*items)[i], i);
            if (!input) return input.asFailure();
            // insert reports false when the key is already present. Values are stored by key, so
            // two inputs with one key would share a single value.
            if (!keys.insert(input->key).second)
                return fail("The composition has two inputs with the key \"" + input->key + "\".");
            composition->inputs_.push_back(std::move(input).value());
        }
    }
    if (const PropertyList* resources = root.get("resources")) {
        const PlistArray* items = resources->arrayValue();
        if (!items) return fail("The composition's resources are not a list.");
        if (items->size() > maximumResources) return fail("The composition lists too many resources.");
        for (const PropertyList& item : *items) {
            const std::string* name = item.stringValue();
            // The name is joined to the folder below, so it must not be able to lead out of it.
            // One bad name fails the whole load, even when no folder was given.
            if (!name || !isPlainFileName(*name))
                return fail("The composition names a resource that is not a plain file name.");
            composition->resources_.push_back(*name);
        }
    }
    // Only the first resource serves as the sprite; the others are kept as names.
    if (!composition->resources_.empty() && !folder.empty()) {
        const std::filesystem::path spritePath = folder / composition->resources_.front();
        composition->sprite_ = loadSprite(spritePath);
        // A missing picture does not fail the load: sprite_ stays null and a message is logged
        // under a key made from the path, so each picture has its own.
        if (!composition->sprite_)
            logOnce("quartz-sprite:" + spritePath.string(),
                    "The picture " + composition->resources_.front() +
                        " of a composition is missing or unreadable; the comet is drawn as dots.");
    }
    return CompositionRef(std::move(composition));
}

// The pointer refers into inputs_, so it must not outlive the composition. An unknown key gives
// null.
const InputDescription* Composition::inputForKey(const std::string& key) const {
    for (const InputDescription& input : inputs_)
        if (input.key == key) return &input;
    return nullptr;
}

InputValues Composition::defaultValues() const {
    InputValues values;
    for (const InputDescription& input : inputs_)
        values[input.key] = input.defaultValue;
    return values;
}

// Makes any value fit its input. With a range of 0 to 10, 12 becomes 10 and -3 becomes 0; NaN,
// infinity or a value of another type gives the input's default.
InputValue Composition::checkedValue(const InputDescription& input, const InputValue& value) const {
    switch (input.type) {
    case InputType::Number:
        if (const double* number = std::get_if<double>(&value); number && std::isfinite(*number))
            return std::clamp(*number, input.minimum, input.maximum);
        break;
    case InputType::Boolean:
        if (std::holds_alternative<bool>(value)) return value;
        break;
    case InputType::Color:
        if (const InputColor* color = std::get_if<InputColor>(&value);
            color && std::isfinite(color->red) && std::isfinite(color->green) && std::isfinite(color->blue) &&
            std::isfinite(color->alpha))
            return clampedColor(*color);
        break;
    }
    return input.defaultValue;
}

// Lays stored values over the ones passed in and returns the result. Keys the composition doesn't
// declare are ignored, and an input whose stored value is absent or of the wrong type keeps what
// `over` held, not the default.
InputValues Composition::valuesFromPropertyList(const PropertyList& list, InputValues over) const {
    if (!list.isDictionary()) return over;
    for (const InputDescription& input : inputs_) {
        const PropertyList* stored = list.get(input.key);
        if (!stored) continue;
        std::optional<InputValue> value;
        switch (input.type) {
        case InputType::Number:
            if (std::optional<double> number = stored->numberValue(); number && std::isfinite(*number))
                value = *number;
            break;
        case InputType::Boolean:
            if (std::optional<bool> flag = stored->boolValue()) value = *flag;
            break;
        case InputType::Color:
            if (std::optional<InputColor> color = colorFromList(*stored)) value = *color;
            break;
        }
        // value stays empty when the stored item didn't convert. Converted numbers and colours are
        // still clamped here, as the list may come from a composition with other ranges.
        if (value) over[input.key] = checkedValue(input, *value);
    }
    return over;
}

// The counterpart of valuesFromPropertyList. Each declared input is written, with its default when
// `values` lacks it, and entries for undeclared keys are dropped.
PropertyList Composition::propertyListFromValues(const InputValues& values) const {
    PropertyList list = PropertyList::dictionary();
    for (const InputDescription& input : inputs_) {
        auto found = values.find(input.key);
        const InputValue value =
            checkedValue(input, found == values.end() ? input.defaultValue : found->second);
        if (const double* number = std::get_if<double>(&value)) {
            list.set(input.key, PropertyList(*number));
        } else if (const bool* flag = std::get_if<bool>(&value)) {
            list.set(input.key, PropertyList(*flag));
        } else if (const InputColor* color = std::get_if<InputColor>(&value)) {
            // Alpha is written even when it is 1; colorFromList reads the four numbers back in the
            // same order.
            list.set(input.key, PropertyList::array({PropertyList(color->red), PropertyList(color->green),
                                                     PropertyList(color->blue), PropertyList(color->alpha)}));
        }
    }
    return list;
}

} // namespace vtl::quartz
