/*
 * Grows the heap ahead of a large load by allocating many 64 KiB pieces, faulting in the pages
 * under them and freeing all but the one at the highest address. The constructor does all the
 * work; the destructor frees the piece kept.
 */
#include "platform/foundation/HeapWarmUp.h"

#include "platform/foundation/LargeMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace vtl {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ownAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool ownAllocator = true;
#else
constexpr bool ownAllocator = false;
#endif
#else
constexpr bool ownAllocator = false;
#endif

// Below the heap's threshold for mapping a piece on its own, so each comes from the heap itself.
constexpr std::size_t pieceBytes = std::size_t(64) << 10;
constexpr std::size_t smallestStretch = std::size_t(4) << 20;
constexpr std::size_t largestStretch = std::size_t(48) << 20;

void faultIn(std::uintptr_t from, std::uintptr_t to) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds inward to whole pages, so memory beyond the pieces is left alone: with 4096-byte
    // pages, 4100 to 20000 becomes 8192 to 16384.
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (to <= from) return;
    populateForWriting(reinterpret_cast<void*>(from), to - from);
}

} // namespace

bool HeapWarmUp::readies() {
    return !ownAllocator && pagesFaultInAhead();
}

HeapWarmUp::HeapWarmUp(std::size_t bytes) {
    if (bytes < smallestStretch || !readies()) return;
    // A 4 MiB stretch takes 64 pieces; from 48 MiB up the count stays at 768.
    const std::size_t count = std::min(bytes, largestStretch) / pieceBytes;
    std::vector<std::uintptr_t> pieces;
    pieces.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        void* piece = std::malloc(pieceBytes);
        if (!piece) break;
        pieces.push_back(reinterpret_cast<std::uintptr_t>(piece));
    }
    // A single piece would have to be the keeper, leaving nothing to hand back to the heap.
    if (pieces.size() < 2) {
        for (std::uintptr_t piece : pieces)
            std::free(reinterpret_cast<void*>(piece));
        return;
    }
    // malloc promises no address order, which the run search and the choice of keeper need.
    std::sort(pieces.begin(), pieces.end());
    // Pieces that follow one another (a header apart) are faulted in as one run.
    std::uintptr_t runStart = pieces.front();
    // Goes one past the last piece so that the final run is faulted in too.
    for (std::size_t i = 1; i <= pieces.size(); ++i) {
        const std::uintptr_t previousEnd = pieces[i - 1] + pieceBytes;
        if (i < pieces.size() && pieces[i] - previousEnd <= 64) continue;
        faultIn(runStart, previousEnd);
        if (i < pieces.size()) runStart = pieces[i];
    }
    keeper_ = reinterpret_cast<void*>(pieces.back());
    pieces.pop_back();
    for (std::uintptr_t piece : pieces)
        std::free(reinterpret_cast<void*>(piece));
}

HeapWarmUp::~HeapWarmUp() {
    std::free(keeper_);
}

} // namespace vtl
