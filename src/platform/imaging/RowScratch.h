#pragma once
// Scratch rows for InputView::row, one per input, owned by a transition kernel's compute call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vtl::detail {

// One row's worth of scratch for InputView::row, per input.
class RowScratch {
public:
    explicit RowScratch(int width, int rows = 2);
    std::uint8_t* operator[](int i) { return buffers_.data() + std::size_t(i) * rowBytes_; }

private:
    std::size_t rowBytes_;
    std::vector<std::uint8_t> buffers_;
};

} // namespace vtl::detail
