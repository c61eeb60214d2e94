/*
 * Sorts the chapter marks once and then moves an index forward through them. The owner calls
 * advance as time passes; nextMark and countdownSeconds only read the position.
 */
#include "audio/VoiceOverChapterCountdown.h"

#include <algorithm>
#include <cmath>

namespace vtl {

VoiceOverChapterCountdown::VoiceOverChapterCountdown(std::vector<VoiceOverChapterMark> marks,
                                                     double insertTimeSeconds)
    : marks_(std::move(marks)) {
    // A mark without a usable time can never come.
    std::erase_if(marks_, [](const VoiceOverChapterMark& m) { return !std::isfinite(m.timeSeconds); });
    std::stable_sort(marks_.begin(), marks_.end(),
                     [](const auto& a, const auto& b) { return a.timeSeconds < b.timeSeconds; });
    // A mark exactly at the insert time is skipped. If the insert time is NaN, the negated test
    // passes every mark and none is left.
    while (next_ < marks_.size() && !(marks_[next_].timeSeconds > insertTimeSeconds))
        ++next_;
}

// A mark exactly at now stays next, with countdown 0. The index never moves back.
void VoiceOverChapterCountdown::advance(double nowSeconds) {
    while (next_ < marks_.size() && marks_[next_].timeSeconds < nowSeconds)
        ++next_;
}

const VoiceOverChapterMark* VoiceOverChapterCountdown::nextMark() const {
    return next_ < marks_.size() ? &marks_[next_] : nullptr;
}

std::optional<double> VoiceOverChapterCountdown::countdownSeconds(double nowSeconds) const {
    const VoiceOverChapterMark* mark = nextMark();
    if (!mark) return std::nullopt;
    // With a mark at 12 and now at 9.5, this gives -2.5.
    return nowSeconds - mark->timeSeconds;
}

} // namespace vtl
