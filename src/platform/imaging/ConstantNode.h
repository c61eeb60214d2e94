#pragma once
// An image recipe's node of one colour everywhere. Made by the image value; shared, immutable.

#include "platform/imaging/ImageNode.h"

#include <cstdint>

namespace vtl::detail {

// One premultiplied pixel everywhere (infinite extent).
class ConstantNode final : public ImageNode {
public:
    explicit ConstantNode(std::uint32_t pixel);
    std::uint32_t pixel() const { return pixel_; }

private:
    std::uint32_t pixel_;
};

} // namespace vtl::detail
