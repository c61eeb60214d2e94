#include "audio/AudioLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vtl {

namespace {

// Eight lanes of the generic vector extension: plain SIMD on every target without intrinsics (two
// registers where the target's are narrower).
using MeterLanes = float __attribute__((vector_size(32)));
using MeterMask = std::int32_t __attribute__((vector_size(32)));

// On x86-64 the loop is also built for AVX2 and picked at load time when the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VTL_METER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VTL_METER_CLONES
#endif

// The magnitude, with NaN and infinity as 0: a device that hands out a NaN must not freeze the meter.
inline float finiteMagnitude(float sample) {
    const float magnitude = std::fabs(sample);
    return magnitude < INFINITY ? magnitude : 0.0f;
}

// The largest finite magnitude of the samples; the capture callback's hottest loop, so four lanes
// at a time. A NaN compares false and drops out; an infinity, which no device should deliver,
// sends the buffer to the careful loop.
VTL_METER_CLONES float largestMagnitude(const float* samples, std::size_t count) {
    MeterMask absMask;
    for (int lane = 0; lane < 8; ++lane)
        absMask[lane] = 0x7fffffff;
    MeterLanes a = {}, b = a, c = a, d = a;
    const auto fold = [&](MeterLanes& largest, const float* from) {
        MeterLanes v;
        std::memcpy(&v, from, sizeof v);
        v = MeterLanes(MeterMask(v) & absMask);
        largest = v > largest ? v : largest;
    };
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        fold(a, samples + i);
        fold(b, samples + i + 8);
        fold(c, samples + i + 16);
        fold(d, samples + i + 24);
    }
    float largest = 0;
    for (int lane = 0; lane < 8; ++lane)
        largest = std::max({largest, a[lane], b[lane], c[lane], d[lane]});
    if (largest == INFINITY) {
        largest = 0;
        i = 0;
    }
    for (; i < count; ++i)
        largest = std::max(largest, finiteMagnitude(samples[i]));
    return largest;
}

} // namespace

AudioLevels AudioLevelMeter::measure(const float* samples, std::size_t sampleCount, double nowSeconds) {
    const float peak = samples ? largestMagnitude(samples, sampleCount) : 0.0f;
    if (peak > lastHold_) {
        lastHold_ = peak;
        lastHoldTime_ = nowSeconds;
    } else if (nowSeconds - lastHoldTime_ > holdTimeSeconds && lastHold_ > peak) {
        lastHold_ = lastHold_ <= holdDecayPerBuffer ? 0.0f : lastHold_ - holdDecayPerBuffer;
    }
    return {peak, lastHold_};
}

} // namespace vtl
