#pragma once
// The published inputs of a composition: what each one is (from the file) and the values a user
// gives them. Plain values; the composition owns its descriptions, every holder its own values.

#include <map>
#include <string>
#include <variant>

namespace vtl::quartz {

enum class InputType { Number, Boolean, Color };

// Components 0 to 1, not premultiplied.
struct InputColor {
    double red = 1, green = 1, blue = 1, alpha = 1;
    friend bool operator==(const InputColor&, const InputColor&) = default;
};

using InputValue = std::variant<double, bool, InputColor>;

struct InputDescription {
    std::string key;
    std::string name;
    InputType type = InputType::Number;
    InputValue defaultValue = 0.0;
    // Numbers only.
    double minimum = 0;
    double maximum = 0;
};

// By input key.
using InputValues = std::map<std::string, InputValue>;

} // namespace vtl::quartz
