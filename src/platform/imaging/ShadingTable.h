#pragma once
// The light of a transition's shading image, read once per tile along its middle. Owned by the
// transition kernel's compute call.

#include "platform/imaging/InputView.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vtl::detail {

// A shading image read along the middle of its extent, left to right, in 256 steps.
class ShadingTable {
public:
    static constexpr int steps = 256;
    ShadingTable() = default;
    // The row of the view that the shading extent's middle falls in.
    ShadingTable(const InputView& view, double minX, double width, double midY);
    bool isPresent() const { return present_; }
    // The light at u in 0…1 (clamped); none when the table is not present.
    const std::uint8_t* at(double u) const {
        int i = u > 0 ? (u < 1 ? int(u * steps + 0.5) : steps) : 0;
        return light_[std::size_t(i)].data();
    }

private:
    bool present_ = false;
    std::array<std::array<std::uint8_t, 4>, steps + 1> light_{};
};

} // namespace vtl::detail
