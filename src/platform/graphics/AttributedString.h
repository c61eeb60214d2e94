#pragma once
// Text with attributes over runs of it, as the text drawing and line layout take it. A value; the
// holder owns it. Positions and lengths count UTF-16 code units, as the original's strings do.

#include "platform/graphics/TextAttributes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vtl {

class AttributedString {
public:
    struct Run {
        size_t start = 0; // UTF-16 units
        size_t length = 0;
        TextAttributes attributes;
    };

    AttributedString() = default;
    AttributedString(const std::string& utf8, const TextAttributes& attributes);
    void append(const std::string& utf8, const TextAttributes& attributes);

    const std::string& string() const { return text_; }
    size_t length() const { return length_; }
    const std::vector<Run>& runs() const { return runs_; }
    // The attributes at a position (those of the first run for an empty string).
    TextAttributes attributesAt(size_t index) const;

private:
    std::string text_;
    size_t length_ = 0;
    std::vector<Run> runs_;
};

} // namespace vtl
