#pragma once
// The next chapter mark to come while a voice-over runs from its insert time, and the countdown to
// it. Owned by the voice-over session; plain value.

#include <optional>
#include <string>
#include <vector>

namespace vtl {

struct VoiceOverChapterMark {
    double timeSeconds = 0;
    std::string name;
};

class VoiceOverChapterCountdown {
public:
    VoiceOverChapterCountdown() = default;
    // Marks in any order; the first one after `insertTimeSeconds` comes next.
    VoiceOverChapterCountdown(std::vector<VoiceOverChapterMark> marks, double insertTimeSeconds);

    // Moves past the marks that lie before the composition time `nowSeconds`.
    void advance(double nowSeconds);
    // The mark to come, or none once the last has passed.
    const VoiceOverChapterMark* nextMark() const;
    // Composition time minus the next mark's time: negative before it; none without a mark.
    std::optional<double> countdownSeconds(double nowSeconds) const;

private:
    std::vector<VoiceOverChapterMark> marks_;
    std::size_t next_ = 0;
};

} // namespace vtl
