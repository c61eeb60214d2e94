#pragma once
// A series of numbers reported as average, minimum, maximum and count; the summary is worked out
// again only after a value was added. Plain value.

#include <cstdint>
#include <vector>

namespace vtl {

class MorluneStatsAvgCounter {
public:
    void addDoubleValue(double value);

    double avg() const;
    double min() const;
    double max() const;
    std::uint64_t count() const;

private:
    void recompute() const;

    std::vector<double> valuesArray_;
    mutable bool isCached_ = false;
    mutable double avg_ = 0, min_ = 0, max_ = 0;
    mutable std::uint64_t count_ = 0;
};

} // namespace vtl
