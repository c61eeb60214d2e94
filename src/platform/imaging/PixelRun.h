#pragma once
// A run of pixels of one row, as the transition kernels' row helpers return it. A plain value.

namespace vtl::detail {

// Pixels [begin, end) of a row.
struct PixelRun {
    int begin = 0, end = 0;
    bool isEmpty() const { return end <= begin; }
};

} // namespace vtl::detail
