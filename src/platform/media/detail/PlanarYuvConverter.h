#pragma once
// Converts B, G, R, A pictures (the alpha byte ignored) to 8-bit 4:2:0 planes of the same size,
// BT.709 video range, chroma the mean of each 2 × 2 block: the H.264 encoder's input, one pass
// over the picture with no scaling. Plain functions; any thread.

#include <cstddef>
#include <cstdint>

namespace vtl::detail {

struct PlanarYuvTarget {
    std::uint8_t* planes[3] = {nullptr, nullptr, nullptr}; // Y, Cb, Cr
    std::ptrdiff_t bytesPerRow[3] = {0, 0, 0};
};

// Rows [firstRow, endRow) of a width × height picture; firstRow is even so that rows convert in
// independent bands. Odd sizes take the last column or row alone for their chroma.
void convertBgraToYuv420Rows(const std::uint8_t* pixels, std::size_t bytesPerRow, int width, int height,
                             const PlanarYuvTarget& target, int firstRow, int endRow);

// The part of the picture from column x (even) for `columns` columns, rows [firstRow, endRow): the
// same samples a conversion of the whole picture gives there.
inline void convertBgraToYuv420Region(const std::uint8_t* pixels, std::size_t bytesPerRow, int height,
                                      const PlanarYuvTarget& target, int x, int columns, int firstRow,
                                      int endRow) {
    x &= ~1;
    PlanarYuvTarget shifted = target;
    shifted.planes[0] += x;
    shifted.planes[1] += x / 2;
    shifted.planes[2] += x / 2;
    convertBgraToYuv420Rows(pixels + std::size_t(x) * 4, bytesPerRow, columns, height, shifted, firstRow,
                            endRow);
}

inline void convertBgraToYuv420(const std::uint8_t* pixels, std::size_t bytesPerRow, int width, int height,
                                const PlanarYuvTarget& target) {
    convertBgraToYuv420Rows(pixels, bytesPerRow, width, height, target, 0, height);
}

} // namespace vtl::detail
