#pragma once
// Converts decoded pictures of any pixel format to B, G, R, A images from a pool, with the
// picture's own colour matrix and range (unspecified: BT.709 from 720 lines up, else BT.601).
// Owned by one reader; not thread-safe.

#include "platform/foundation/Result.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

namespace vtl {
class PixelBufferPool;
}

namespace vtl::detail {

class FrameConverter {
public:
    // outputWidth/Height 0: each picture's own size. threadCount ≥ 1.
    FrameConverter(int threadCount, int outputWidth, int outputHeight);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    Result<BitmapImage> convert(const AVFrame* frame);

private:
    struct Key {
        int width = 0, height = 0, format = -1, matrix = -1, fullRange = -1, outWidth = 0, outHeight = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    int threadCount_;
    int outputWidth_;
    int outputHeight_;
    Key key_;
    SwsContext* scaler_ = nullptr;
    std::shared_ptr<PixelBufferPool> pool_;
    // Where pictures whose rows are no multiple of 64 bytes are scaled first: the scaler writes
    // whole vector blocks past a row's end, which packed rows cannot take.
    struct ScratchFree {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, ScratchFree> scratch_;
    std::size_t scratchBytes_ = 0;
};

} // namespace vtl::detail
