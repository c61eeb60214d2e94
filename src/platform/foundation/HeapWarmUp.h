#pragma once
// Readies the calling thread's heap for a stretch that will allocate about `bytes` in small pieces
// (the objects of a large document being read): the heap is grown once and its pages faulted in
// together, rather than grown a page at a time and each page faulted in on its first use, which
// on a virtual machine costs several times the allocation. What is not used is given back when the
// stretch ends. Nothing is done for small stretches, or under a sanitizer's own allocator.

#include <cstddef>

namespace vtl {

class HeapWarmUp {
public:
    explicit HeapWarmUp(std::size_t bytes);
    ~HeapWarmUp();
    HeapWarmUp(const HeapWarmUp&) = delete;
    HeapWarmUp& operator=(const HeapWarmUp&) = delete;

    // Whether a stretch is readied here: not under a sanitizer's allocator, nor where the system
    // cannot fault pages in ahead of their use.
    static bool readies();

private:
    // Held until the end, above the memory freed for the stretch, so that memory stays with the
    // heap rather than being handed back to the system at once.
    void* keeper_ = nullptr;
};

} // namespace vtl
