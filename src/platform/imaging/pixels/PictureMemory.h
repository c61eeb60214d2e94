#pragma once
// Memory for the pictures that come and go by the thousand (a shape's outline filled, a picture
// decoded or drawn into a bitmap): a block is handed back here when the last holder of the picture
// lets go, and the next picture of about that size takes it, so that making pictures frame after
// frame neither asks the system for memory nor faults in fresh pages. Blocks are not cleared: who
// takes one writes it whole (or clears it). What is kept for reuse stays within a limit; larger
// blocks than a picture needs are never kept. Process-wide; any thread takes and lets go.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>

namespace vtl {

class PictureMemory {
public:
    // Blocks this large and larger (a frame, a canvas) are mapped from the system on their own, in
    // large pages where the system gives them, a fault for each 2 MiB instead of each 4 KiB.
    static constexpr std::size_t largestKeptBlockBytes = (std::size_t(2) << 20) - 1;
    // What the blocks kept for reuse take at most, all together.
    static constexpr std::size_t keptLimitBytes = std::size_t(32) << 20;
    // A few of the mapped ones are kept as well, this much at most (counted as made, of which only
    // what was written takes memory): pictures of a frame's size made frame after frame (a shape
    // over the whole canvas, as it moves) then reuse theirs instead of faulting in and clearing
    // fresh pages each time.
    static constexpr std::size_t keptLargeLimitBytes = std::size_t(64) << 20;
    // Up to this size the mapped blocks are made a power of two large, of which only what is
    // written takes memory: a picture that grows a little from frame to frame (a shape growing)
    // then fits the block the one before let go of. Larger ones are made as large as asked for.
    static constexpr std::size_t largestRoundedBlockBytes = std::size_t(64) << 20;

    // At least `bytes` bytes, as the memory held them; null for 0 bytes or when memory is short.
    // A kept block up to a quarter larger than asked for serves, and a mapped one of the size a
    // new one would be made.
    static std::shared_ptr<std::uint8_t[]> take(std::size_t bytes);

    // The bytes of the blocks kept for reuse now; how many blocks were taken from them so far.
    static std::size_t keptBytes();
    static std::uint64_t reuseCount();

    // Pools for the small values planned frames hold by the thousand (an object's values, the draw
    // standing for its pictures), made and let go of each frame on the model's thread and on the
    // threads that draw: the general heap would search among what a large document left for each,
    // and fault in fresh small pages one by one. Their memory is carved from regions mapped in large
    // pages and kept. Never goes away; any thread.
    static std::pmr::memory_resource& valuePools();
};

} // namespace vtl
