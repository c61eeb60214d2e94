#pragma once
// What the processor offers beyond the baseline the build targets, asked once per process.

namespace vtl {

// 256-bit integer vectors.
inline bool processorHasAvx2() {
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

// 512-bit integer vectors with byte and word operations.
inline bool processorHasAvx512() {
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return supported;
#else
    return false;
#endif
}

} // namespace vtl
