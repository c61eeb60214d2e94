#pragma once
// Breaks attributed text into lines. A value; the holder owns it.

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/TextLine.h"

#include <cstddef>

namespace vtl {

// Breaks an attributed string into lines.
class Typesetter {
public:
    explicit Typesetter(AttributedString text);
    // How many units from `start` fit on a line of the width (at least one unit while any remain).
    size_t suggestLineBreak(size_t start, double width) const;
    TextLine createLine(size_t start, size_t length) const;
    const AttributedString& string() const { return text_; }

private:
    AttributedString text_;
};

} // namespace vtl
