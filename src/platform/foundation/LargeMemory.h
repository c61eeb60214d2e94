#pragma once
// Large memory (megabytes) mapped from the system on its own, zeroed, with transparent huge pages
// asked for where the system gives them on request. Its first use then faults in a few large pages
// rather than thousands of small ones, which costs several times the writing itself, most of all
// on virtual machines. With AddressSanitizer, what lies past the end stays mapped and reported when
// touched. Any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace vtl {

struct LargeMemoryRelease {
    std::size_t mappedBytes = 0; // 0: from the heap
    void operator()(std::uint8_t* bytes) const;
};
using LargeMemory = std::unique_ptr<std::uint8_t[], LargeMemoryRelease>;

// `bytes` zeroed bytes in large pages; null when memory is short or `bytes` is 0.
LargeMemory allocateLargePageMemory(std::size_t bytes);
// The same mapped on its own in small pages, for memory written from the front a little at a time
// while the rest is faulted in beside: a large page would be cleared whole at the first write.
LargeMemory allocateSmallPageMemory(std::size_t bytes);

// Faults the pages in as a write would, without writing: whatever they hold stays. False where the
// system cannot (or the range is not writable memory).
bool populateForWriting(void* at, std::size_t bytes);
// Whether the system faults pages in that way (asked once).
bool pagesFaultInAhead();

// A table of `count` values, each starting as all zero bytes, for the passes over a whole file
// (hundreds of thousands of entries): from about a quarter of a large page on, one large page
// faults in faster than the small ones it replaces, and the kernel clears it, so nothing is
// written twice. T must be a type whose zero bytes are its default.
template <class T> class LargeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> &&
                  alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

public:
    LargeArray() = default;
    // Empty when memory is short.
    static LargeArray zeroed(std::size_t count) {
        LargeArray array;
        if (count == 0 || count > SIZE_MAX / sizeof(T)) return array;
        const std::size_t bytes = count * sizeof(T);
        array.memory_ = bytes >= mappedFromBytes
                            ? allocateLargePageMemory(bytes)
                            : LargeMemory(new (std::nothrow) std::uint8_t[bytes](), LargeMemoryRelease{});
        if (array.memory_) array.count_ = count;
        return array;
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T* data() { return reinterpret_cast<T*>(memory_.get()); }
    const T* data() const { return reinterpret_cast<const T*>(memory_.get()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    // Forgets all past `count` (no larger than the size); the memory stays until the array goes.
    void shrink(std::size_t count) {
        if (count < count_) count_ = count;
    }

private:
    static constexpr std::size_t mappedFromBytes = std::size_t(512) << 10;
    LargeMemory memory_;
    std::size_t count_ = 0;
};

} // namespace vtl
