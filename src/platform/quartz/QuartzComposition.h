#pragma once
// A composition loaded from a file of our own format: an XML property list naming a generator,
// its published inputs and the plain files beside it that it draws with. Immutable once loaded and
// shared (std::shared_ptr<const Composition>) by every renderer of it, on any thread.
//
// Files are untrusted: anything but our format (a binary property list, another root, an unknown
// generator, a newer version, an oversized file, a resource that is not a plain name) fails with a
// sentence.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/Bitmap.h"
#include "platform/quartz/QuartzInput.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vtl::quartz {

class Composition {
public:
    static constexpr std::size_t maximumFileBytes = std::size_t(1) << 20;
    static constexpr int currentVersion = 1;
    static constexpr std::size_t maximumInputs = 64;
    static constexpr int maximumSpritePixels = 1024;

    // Reads the file and the sprite beside it.
    static Result<std::shared_ptr<const Composition>> load(const std::filesystem::path& path);
    // The file's bytes; resources are looked up in the folder (none when it is empty).
    static Result<std::shared_ptr<const Composition>> loadFromBytes(std::span<const std::uint8_t> bytes,
                                                                    const std::filesystem::path& folder);
    // The plain names of the files the composition file lists beside it, read without them.
    static Result<std::vector<std::string>> resourcesOfFile(const std::filesystem::path& path);

    const std::string& generator() const { return generator_; }
    const std::vector<InputDescription>& inputs() const { return inputs_; }
    const std::vector<std::string>& resources() const { return resources_; }
    const InputDescription* inputForKey(const std::string& key) const;
    bool hasSettableInputs() const { return !inputs_.empty(); }

    // The generator's sprite, or null when the file lists none or it could not be read.
    const BitmapRef& sprite() const { return sprite_; }

    InputValues defaultValues() const;
    // The values of the list laid over the given ones: only known keys with the input's type and
    // finite numbers count, numbers clamped to the input's range, colour components to 0...1.
    InputValues valuesFromPropertyList(const PropertyList& list, InputValues over) const;
    // A dictionary in the order of the inputs; numbers as reals, colours as arrays of four reals.
    PropertyList propertyListFromValues(const InputValues& values) const;
    // The value made fit for the input (clamped, or the default for a value of another type).
    InputValue checkedValue(const InputDescription& input, const InputValue& value) const;

private:
    Composition() = default;

    std::string generator_;
    std::vector<InputDescription> inputs_;
    std::vector<std::string> resources_;
    BitmapRef sprite_;
};

using CompositionRef = std::shared_ptr<const Composition>;

} // namespace vtl::quartz
