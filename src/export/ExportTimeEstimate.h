#pragma once
// The remaining time of an export, estimated from its progress: each step estimates the whole
// export's length from the time spent and the share done, the last twelve estimates are averaged,
// and a new remaining time is shown every twelfth step from the twenty-fourth on (so it does not
// flicker). Times come from the monotonic clock. Used by the export progress sheet and the upload.
// Owned by its sheet; one thread at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vtl {

class ExportTimeEstimate {
public:
    static constexpr int sampleCount = 12;

    // movieLengthSeconds: the progress that means done. The clock answers seconds (monotonic).
    explicit ExportTimeEstimate(double movieLengthSeconds, std::function<double()> clock = {});

    // Takes one progress step (seconds of movie written); answers the remaining seconds when a new
    // value is to be shown. A step at or below zero progress estimates nothing.
    std::optional<double> advance(double progressSeconds);
    // The share done, 0 … 1.
    double fraction() const { return fraction_; }
    int numberOfSamples() const { return numberOfSamples_; }

    // "MM:SS", or "HH:MM:SS" from one hour on; hours are not wrapped.
    static std::string formatRemaining(double seconds);

private:
    double movieLength_;
    std::function<double()> clock_;
    double start_;
    std::array<double, sampleCount> estimatedTotals_{};
    int numberOfSamples_ = 0;
    double fraction_ = 0;
};

} // namespace vtl
